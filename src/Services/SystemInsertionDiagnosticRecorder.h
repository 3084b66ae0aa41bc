#pragma once

#include "Services/InsertionDiagnosticRecording.h"

namespace vantro {

class LogCategory;

// Writes each event as one line "stage=<stage> event=<event>" at the log's default level to
// the text-insertion channel, which the application keeps in its log file (and prints only
// when started with --verbose; Support/DiagnosticOutput). Keeps no state.
class SystemInsertionDiagnosticRecorder final : public InsertionDiagnosticRecording {
public:
    SystemInsertionDiagnosticRecorder();
    explicit SystemInsertionDiagnosticRecorder(const LogCategory& logger);

    void record(InsertionDiagnosticEvent event) override;
    // Writes "paste=<notice>" to the same channel.
    void note(InsertionNotice notice) override;

private:
    const LogCategory& m_logger;
};

} // namespace vantro
