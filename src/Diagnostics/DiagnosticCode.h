/*
 * Defines the set of diagnostic codes, an array for walking through them and the conversions to
 * and from report text. An enumerator, its array entry and its string in the source file's table
 * share one position, so adding or moving a code means changing all three together.
 */
#pragma once

#include <QString>
#include <QStringView>
#include <array>
#include <optional>

namespace vantro {

// What went wrong, in a diagnostic incident.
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
    // Has the value 17, as the last of 18; one more code raises both array sizes to 19.
    internalError,
};

// Every value, in the order of the vocabulary (shared with the report schema).
inline constexpr std::array<DiagnosticCode, 18> allDiagnosticCodeValues {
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

// Gives upper-case text with underscores, such as "PASTE_EVENT_FAILED" for pasteEventFailed; the
// function below turns it back into the same code.
QString rawValue(DiagnosticCode value);
// Exact, case-sensitive match of a raw value, or nothing.
std::optional<DiagnosticCode> diagnosticCodeFromRawValue(QStringView raw);

} // namespace vantro
