/*
 * Writes a diagnostic event as named fields on one log line, without suspending.
 */
#include "Dictionary/SystemDictionaryDiagnosticRecorder.h"

#include "Support/LogCategories.h"
#include "Support/LogLine.h"

namespace vantro {

SystemDictionaryDiagnosticRecorder::SystemDictionaryDiagnosticRecorder()
    : m_logger(dictionaryLog())
{
}

// Only a reference is kept, so the category must outlive the recorder.
SystemDictionaryDiagnosticRecorder::SystemDictionaryDiagnosticRecorder(const LogCategory& logger)
    : m_logger(logger)
{
}

QCoro::Task<> SystemDictionaryDiagnosticRecorder::record(DictionaryDiagnosticEvent event)
{
    writeLogLine(m_logger, LogLevel::error,
        { { "stage", event.stage }, { "category", event.category }, { "skipped", event.skippedLineCount },
            { "schema", event.schemaVersion } });
    // Makes this function a coroutine, as nothing is awaited.
    co_return;
}

} // namespace vantro
