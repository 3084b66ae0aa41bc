#pragma once

#include "Dictionary/DictionaryDiagnosticRecording.h"

namespace vantro {

class LogCategory;

// Writes each dictionary event as one error-level line to the dictionary log channel:
// "stage=<stage> category=<category> skipped=<n|none> schema=<n|none>". Every value is an
// enumeration text or a number, so no user content can reach the log.
class SystemDictionaryDiagnosticRecorder final : public DictionaryDiagnosticRecording {
public:
    // The channel of subsystem "com.halvorane.macos", category "dictionary".
    SystemDictionaryDiagnosticRecorder();
    explicit SystemDictionaryDiagnosticRecorder(const LogCategory& logger);

    QCoro::Task<> record(DictionaryDiagnosticEvent event) override;

private:
    const LogCategory& m_logger;
};

} // namespace vantro
