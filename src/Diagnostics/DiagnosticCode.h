#pragma once

#include <QString>
#include <QStringView>
#include <array>
#include <optional>

namespace vantro {

// What went wrong in a diagnostic incident. Wire values, shared with the cloud service's report
// schema in the same order.
enum class DiagnosticCode {
    abnormalExit,
    localStateReadFailed,
    localStateWriteFailed,
    localStateDeleteFailed,
    protocolViolation,
    audioConversionFailed,
    audioBufferOverflow,
    captureInternalFailure,
    insertionTransactionBusy,
    pasteboardSnapshotFailed,
    pasteboardWriteFailed,
    pasteEventFailed,
    updateMetadataInvalid,
    updateSignatureInvalid,
    updateInstallFailed,
    providerConfigurationInvalid,
    providerProtocolViolation,
    internalError,
};

// Every value, in the order of the declaration; the order is part of the wire contract.
inline constexpr std::array<DiagnosticCode, 18> allDiagnosticCodeCases = {
    DiagnosticCode::abnormalExit,
    DiagnosticCode::localStateReadFailed,
    DiagnosticCode::localStateWriteFailed,
    DiagnosticCode::localStateDeleteFailed,
    DiagnosticCode::protocolViolation,
    DiagnosticCode::audioConversionFailed,
    DiagnosticCode::audioBufferOverflow,
    DiagnosticCode::captureInternalFailure,
    DiagnosticCode::insertionTransactionBusy,
    DiagnosticCode::pasteboardSnapshotFailed,
    DiagnosticCode::pasteboardWriteFailed,
    DiagnosticCode::pasteEventFailed,
    DiagnosticCode::updateMetadataInvalid,
    DiagnosticCode::updateSignatureInvalid,
    DiagnosticCode::updateInstallFailed,
    DiagnosticCode::providerConfigurationInvalid,
    DiagnosticCode::providerProtocolViolation,
    DiagnosticCode::internalError,
};

QString rawValue(DiagnosticCode value);

// The value whose raw value is exactly the text (case-sensitive, no surrounding blanks);
// nothing for any other text.
std::optional<DiagnosticCode> diagnosticCodeFromRawValue(QStringView raw);

} // namespace vantro
