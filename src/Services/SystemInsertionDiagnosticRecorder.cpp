/*
 * Turns insertion events and paste notices into key and value log lines, through one category
 * fixed at construction.
 */
#include "Services/SystemInsertionDiagnosticRecorder.h"

#include "Support/LogCategories.h"
#include "Support/LogLine.h"

namespace vantro {

SystemInsertionDiagnosticRecorder::SystemInsertionDiagnosticRecorder()
    : m_logger(textInsertionLog())
{
}

// Only a reference to the category is kept, so it must outlive the recorder.
SystemInsertionDiagnosticRecorder::SystemInsertionDiagnosticRecorder(const LogCategory& logger)
    : m_logger(logger)
{
}

void SystemInsertionDiagnosticRecorder::record(InsertionDiagnosticEvent event)
{
    writeLogLine(m_logger, LogLevel::notice, { { "stage", stage(event) }, { "event", event } });
}

void SystemInsertionDiagnosticRecorder::note(InsertionNotice notice)
{
    writeLogLine(m_logger, LogLevel::notice, { { "paste", notice } });
}

} // namespace vantro
