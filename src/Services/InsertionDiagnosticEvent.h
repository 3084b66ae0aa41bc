#pragma once

#include <QLatin1StringView>

#include <array>
#include <optional>

namespace vantro {

// What happened while capturing a text target or inserting into it. The vocabulary is
// closed and content-free: no text, application name or element description ever goes
// with an event.
enum class InsertionDiagnosticEvent {
    captureAuthorizationFailed,
    captureSecureInput,
    captureFrontmostInvalid,
    captureOwnProcess,
    captureFocusedProcessChanged,
    captureFocusedElementUnavailable,
    captureTargetUnsupported,
    captureSystemPasteCapabilityAccepted,
    captureSucceeded,
    captureWindowFallbackSucceeded,
    accessibilityPreparationStarted,
    insertionEmptyText,
    insertionTargetMissing,
    insertionTargetIdentityMismatch,
    insertionSecureInput,
    insertionFrontmostChanged,
    insertionFocusedProcessChanged,
    insertionCurrentTargetUnsupported,
    insertionTransactionBusy,
    directAxSucceeded,
    pasteFallbackStarted,
    pasteboardSnapshotFailed,
    pasteboardWriteFailed,
    pasteEventFailed,
    pasteAccepted,
};

// The step of capture or insertion an event belongs to.
enum class InsertionDiagnosticStage {
    securityGate,
    focusedTargetCapture,
    targetContinuity,
    clipboardTransaction,
    eventDelivery,
};

// Every event, in declaration order.
const std::array<InsertionDiagnosticEvent, 25>& allInsertionDiagnosticEvents();

// "capture_succeeded" for captureSucceeded, and so on.
QLatin1StringView rawValue(InsertionDiagnosticEvent event);
std::optional<InsertionDiagnosticEvent> insertionDiagnosticEventFromRawValue(QLatin1StringView raw);

InsertionDiagnosticStage stage(InsertionDiagnosticEvent event);

// "security_gate", "focused_target_capture", "target_continuity", "clipboard_transaction",
// "event_delivery".
QLatin1StringView rawValue(InsertionDiagnosticStage stage);

} // namespace vantro
