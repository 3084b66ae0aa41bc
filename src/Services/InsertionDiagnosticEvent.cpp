/*
 * Maps the closed set of insertion events to stable text and back, and sorts each event into the
 * stage it belongs to. The event list, the text switch and the stage switch are separate tables
 * that must agree: the reverse lookup walks the list and compares against the text switch, so an
 * event absent from the list can be written out but not read back. Nothing here keeps changing
 * state; the list is a constant built once, and the functions may be called in any order.
 */
#include "Services/InsertionDiagnosticEvent.h"

namespace vantro {

using namespace Qt::StringLiterals;

// The size is part of the return type, so a new event means changing the 25 here, in the header
// and in the array below. Listing more than 25 fails to compile, but listing fewer compiles and
// fills the rest with the enumerator of value zero, captureAuthorizationFailed.
const std::array<InsertionDiagnosticEvent, 25>& allInsertionDiagnosticEvents()
{
    using E = InsertionDiagnosticEvent;
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // returned reference.
    static const std::array<E, 25> events {
        E::captureAuthorizationFailed,
        E::captureSecureInput,
        E::captureFrontmostInvalid,
        E::captureOwnProcess,
        E::captureFocusedProcessChanged,
        E::captureFocusedElementUnavailable,
        E::captureTargetUnsupported,
        E::captureSystemPasteCapabilityAccepted,
        E::captureSucceeded,
        E::captureWindowFallbackSucceeded,
        E::accessibilityPreparationStarted,
        E::insertionEmptyText,
        E::insertionTargetMissing,
        E::insertionTargetIdentityMismatch,
        E::insertionSecureInput,
        E::insertionFrontmostChanged,
        E::insertionFocusedProcessChanged,
        E::insertionCurrentTargetUnsupported,
        E::insertionTransactionBusy,
        E::directAxSucceeded,
        E::pasteFallbackStarted,
        E::pasteboardSnapshotFailed,
        E::pasteboardWriteFailed,
        E::pasteEventFailed,
        E::pasteAccepted,
    };
    return events;
}

QLatin1StringView rawValue(InsertionDiagnosticEvent event)
{
    using E = InsertionDiagnosticEvent;
    // There is no default label, so a compiler that checks enum switches can point out an event
    // added without its text.
    switch (event) {
    case E::captureAuthorizationFailed:
        return "capture_authorization_failed"_L1;
    case E::captureSecureInput:
        return "capture_secure_input"_L1;
    case E::captureFrontmostInvalid:
        return "capture_frontmost_invalid"_L1;
    case E::captureOwnProcess:
        return "capture_own_process"_L1;
    case E::captureFocusedProcessChanged:
        return "capture_focused_process_changed"_L1;
    case E::captureFocusedElementUnavailable:
        return "capture_focused_element_unavailable"_L1;
    case E::captureTargetUnsupported:
        return "capture_target_unsupported"_L1;
    case E::captureSystemPasteCapabilityAccepted:
        return "capture_system_paste_capability_accepted"_L1;
    case E::captureSucceeded:
        return "capture_succeeded"_L1;
    case E::captureWindowFallbackSucceeded:
        return "capture_window_fallback_succeeded"_L1;
    case E::accessibilityPreparationStarted:
        return "accessibility_preparation_started"_L1;
    case E::insertionEmptyText:
        return "insertion_empty_text"_L1;
    case E::insertionTargetMissing:
        return "insertion_target_missing"_L1;
    case E::insertionTargetIdentityMismatch:
        return "insertion_target_identity_mismatch"_L1;
    case E::insertionSecureInput:
        return "insertion_secure_input"_L1;
    case E::insertionFrontmostChanged:
        return "insertion_frontmost_changed"_L1;
    case E::insertionFocusedProcessChanged:
        return "insertion_focused_process_changed"_L1;
    case E::insertionCurrentTargetUnsupported:
        return "insertion_current_target_unsupported"_L1;
    case E::insertionTransactionBusy:
        return "insertion_transaction_busy"_L1;
    case E::directAxSucceeded:
        return "direct_ax_succeeded"_L1;
    case E::pasteFallbackStarted:
        return "paste_fallback_started"_L1;
    case E::pasteboardSnapshotFailed:
        return "pasteboard_snapshot_failed"_L1;
    case E::pasteboardWriteFailed:
        return "pasteboard_write_failed"_L1;
    case E::pasteEventFailed:
        return "paste_event_failed"_L1;
    case E::pasteAccepted:
        return "paste_accepted"_L1;
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer; the
    // result is then an empty view.
    return {};
}

// Inverts rawValue by trying the events in turn, so the two directions cannot drift apart. The
// match is exact and case-sensitive: "paste_accepted" is found at the 25th comparison, while
// "Paste_Accepted" or an empty view gives nullopt.
std::optional<InsertionDiagnosticEvent> insertionDiagnosticEventFromRawValue(QLatin1StringView raw)
{
    for (const InsertionDiagnosticEvent event : allInsertionDiagnosticEvents()) {
        if (rawValue(event) == raw)
            return event;
    }
    return std::nullopt;
}

InsertionDiagnosticStage stage(InsertionDiagnosticEvent event)
{
    using E = InsertionDiagnosticEvent;
    using S = InsertionDiagnosticStage;
    // The grouping follows the step that decided the outcome, not the prefix of the name:
    // insertionSecureInput joins the capture events in securityGate, and insertionTransactionBusy
    // counts as clipboardTransaction.
    switch (event) {
    case E::captureAuthorizationFailed:
    case E::captureSecureInput:
    case E::insertionSecureInput:
        return S::securityGate;
    case E::captureFrontmostInvalid:
    case E::captureOwnProcess:
    case E::captureFocusedProcessChanged:
    case E::captureFocusedElementUnavailable:
    case E::captureTargetUnsupported:
    case E::captureSystemPasteCapabilityAccepted:
    case E::captureSucceeded:
    case E::captureWindowFallbackSucceeded:
    case E::accessibilityPreparationStarted:
        return S::focusedTargetCapture;
    case E::insertionEmptyText:
    case E::insertionTargetMissing:
    case E::insertionTargetIdentityMismatch:
    case E::insertionFrontmostChanged:
    case E::insertionFocusedProcessChanged:
    case E::insertionCurrentTargetUnsupported:
        return S::targetContinuity;
    case E::insertionTransactionBusy:
    case E::pasteboardSnapshotFailed:
    case E::pasteboardWriteFailed:
        return S::clipboardTransaction;
    case E::directAxSucceeded:
    case E::pasteFallbackStarted:
    case E::pasteEventFailed:
    case E::pasteAccepted:
        return S::eventDelivery;
    }
    // Unlike the text lookups, this has no empty answer to give, so a value outside the
    // enumerators falls under eventDelivery.
    return S::eventDelivery;
}

// These texts have no reverse lookup here; a value outside the enumerators gives an empty view.
QLatin1StringView rawValue(InsertionDiagnosticStage stage)
{
    using S = InsertionDiagnosticStage;
    switch (stage) {
    case S::securityGate:
        return "security_gate"_L1;
    case S::focusedTargetCapture:
        return "focused_target_capture"_L1;
    case S::targetContinuity:
        return "target_continuity"_L1;
    case S::clipboardTransaction:
        return "clipboard_transaction"_L1;
    case S::eventDelivery:
        return "event_delivery"_L1;
    }
    return {};
}

} // namespace vantro
