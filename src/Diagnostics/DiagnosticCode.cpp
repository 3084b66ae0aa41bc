#include "Diagnostics/DiagnosticCode.h"

namespace vantro {

QString rawValue(DiagnosticCode value)
{
    switch (value) {
    case DiagnosticCode::abnormalExit:
        return QStringLiteral("ABNORMAL_EXIT");
    case DiagnosticCode::localStateReadFailed:
        return QStringLiteral("LOCAL_STATE_READ_FAILED");
    case DiagnosticCode::localStateWriteFailed:
        return QStringLiteral("LOCAL_STATE_WRITE_FAILED");
    case DiagnosticCode::localStateDeleteFailed:
        return QStringLiteral("LOCAL_STATE_DELETE_FAILED");
    case DiagnosticCode::protocolViolation:
        return QStringLiteral("PROTOCOL_VIOLATION");
    case DiagnosticCode::audioConversionFailed:
        return QStringLiteral("AUDIO_CONVERSION_FAILED");
    case DiagnosticCode::audioBufferOverflow:
        return QStringLiteral("AUDIO_BUFFER_OVERFLOW");
    case DiagnosticCode::captureInternalFailure:
        return QStringLiteral("CAPTURE_INTERNAL_FAILURE");
    case DiagnosticCode::insertionTransactionBusy:
        return QStringLiteral("INSERTION_TRANSACTION_BUSY");
    case DiagnosticCode::pasteboardSnapshotFailed:
        return QStringLiteral("PASTEBOARD_SNAPSHOT_FAILED");
    case DiagnosticCode::pasteboardWriteFailed:
        return QStringLiteral("PASTEBOARD_WRITE_FAILED");
    case DiagnosticCode::pasteEventFailed:
        return QStringLiteral("PASTE_EVENT_FAILED");
    case DiagnosticCode::updateMetadataInvalid:
        return QStringLiteral("UPDATE_METADATA_INVALID");
    case DiagnosticCode::updateSignatureInvalid:
        return QStringLiteral("UPDATE_SIGNATURE_INVALID");
    case DiagnosticCode::updateInstallFailed:
        return QStringLiteral("UPDATE_INSTALL_FAILED");
    case DiagnosticCode::providerConfigurationInvalid:
        return QStringLiteral("PROVIDER_CONFIGURATION_INVALID");
    case DiagnosticCode::providerProtocolViolation:
        return QStringLiteral("PROVIDER_PROTOCOL_VIOLATION");
    case DiagnosticCode::internalError:
        return QStringLiteral("INTERNAL_ERROR");
    }
    return {};
}

std::optional<DiagnosticCode> diagnosticCodeFromRawValue(QStringView raw)
{
    for (DiagnosticCode value : allDiagnosticCodeValues) {
        if (raw == rawValue(value))
            return value;
    }
    return std::nullopt;
}

} // namespace vantro
