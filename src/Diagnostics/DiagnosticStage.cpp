#include "Diagnostics/DiagnosticStage.h"

namespace vantro {

QString rawValue(DiagnosticStage value)
{
    switch (value) {
    case DiagnosticStage::lifecycle:
        return QStringLiteral("lifecycle");
    case DiagnosticStage::sessionRestore:
        return QStringLiteral("session_restore");
    case DiagnosticStage::sessionInstall:
        return QStringLiteral("session_install");
    case DiagnosticStage::sessionDelete:
        return QStringLiteral("session_delete");
    case DiagnosticStage::capturePreflight:
        return QStringLiteral("capture_preflight");
    case DiagnosticStage::captureStart:
        return QStringLiteral("capture_start");
    case DiagnosticStage::streamStart:
        return QStringLiteral("stream_start");
    case DiagnosticStage::audioPump:
        return QStringLiteral("audio_pump");
    case DiagnosticStage::streamFinish:
        return QStringLiteral("stream_finish");
    case DiagnosticStage::finalPreparation:
        return QStringLiteral("final_preparation");
    case DiagnosticStage::targetCapture:
        return QStringLiteral("target_capture");
    case DiagnosticStage::clipboardTransaction:
        return QStringLiteral("clipboard_transaction");
    case DiagnosticStage::eventDelivery:
        return QStringLiteral("event_delivery");
    case DiagnosticStage::updateCheck:
        return QStringLiteral("update_check");
    case DiagnosticStage::updateDownload:
        return QStringLiteral("update_download");
    case DiagnosticStage::updateInstall:
        return QStringLiteral("update_install");
    case DiagnosticStage::providerConfiguration:
        return QStringLiteral("provider_configuration");
    case DiagnosticStage::providerTest:
        return QStringLiteral("provider_test");
    case DiagnosticStage::providerRequest:
        return QStringLiteral("provider_request");
    case DiagnosticStage::providerResponse:
        return QStringLiteral("provider_response");
    }
    return {};
}

std::optional<DiagnosticStage> diagnosticStageFromRawValue(QStringView raw)
{
    for (DiagnosticStage value : allDiagnosticStageValues) {
        if (raw == rawValue(value))
            return value;
    }
    return std::nullopt;
}

} // namespace vantro
