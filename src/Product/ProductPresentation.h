#pragma once

#include "Audio/MicrophoneCalibrationPhase.h"
#include "Domain/DictationMode.h"
#include "Domain/DictationState.h"
#include "Domain/ProductShortcut.h"
#include "Permissions/ProductPermissionSnapshot.h"
#include "Product/HomePresentation.h"
#include "Product/LoginFeedback.h"
#include "Product/LoginPresentation.h"
#include "Product/OnboardingPresentation.h"
#include "Product/OverlayPresentation.h"
#include "Product/PermissionRepairPresentation.h"
#include "Product/PermissionSettingsGuidance.h"
#include "Product/ProductMenuPresentation.h"
#include "Product/ProductMessage.h"
#include "Product/ProductPhase.h"
#include "Product/ProductScreenTexts.h"
#include "Product/ProductShortcutEditorState.h"
#include "Product/SessionInterruptionPresentation.h"
#include "Support/VantroLanguage.h"

#include <QString>
#include <QtGlobal>

#include <optional>

namespace vantro {

// Every text the product flow shows (HUD, status centre, onboarding, permission repair,
// session interruption, sign-in form, tray panel), in Simplified Chinese and English, built
// by pure functions of state and language. No input or output, no cache; main thread.
class ProductPresentation {
public:
    ProductPresentation() = delete;

    // The longest wait a deadline is armed for: a century, far inside the clock's range, so
    // that adding a server's number to a date cannot overflow. Texts are never cut to it.
    static constexpr qint64 maximumWaitSeconds = 100LL * 365 * 24 * 60 * 60;
    // A wait the server sent, for deadline arithmetic: negative → 0, beyond a century → a century.
    static qint64 saturatedWaitSeconds(qint64 seconds);

    // What the HUD shows for an engine state. `shortcut` is used only by idle,
    // `usedVerbatimFallback` only by completed.
    static OverlayPresentation overlay(const DictationState& state, const ProductShortcut& shortcut,
        bool usedVerbatimFallback, VantroLanguage language);
    // The HUD after the user cancelled.
    // The HUD during the onboarding's voice test, which writes into no application: what
    // `overlay` shows, except that the result is the recognised text instead of a claim that
    // it was written.
    static OverlayPresentation voiceTestOverlay(const DictationState& state, const ProductShortcut& shortcut,
        const QString& recognisedText, VantroLanguage language);
    static OverlayPresentation cancellation(VantroLanguage language);

    // "45 秒" / "45s", "2 分 05 秒" / "2m 05s", "1 小时 02 分" / "1h 02m", "25 小时 01 分" /
    // "25h 01m": the wait as it is, however long (hours are not folded into days); a negative
    // one reads as 0.
    static QString retryDuration(qint64 seconds, VantroLanguage language);

    // The status-centre status line: ready only with all four prerequisites and an engine
    // that is not unavailable.
    static QString homeStatus(const ProductPermissionSnapshot& permissions, const DictationState& dictation,
        VantroLanguage language);
    // The whole status centre.
    static HomePresentation home(const ProductPermissionSnapshot& permissions,
        const DictationState& dictation, DictationMode mode, const QString& shortcutDisplayName,
        const QString& microphoneDeviceName, VantroLanguage language);
    // The input device named by a calibration phase; the generic "current input device"
    // when the phase names none (failed, or no device is known).
    static QString microphoneDeviceName(const MicrophoneCalibrationPhase& phase, VantroLanguage language);

    // The repair sheet for the first missing permission (microphone, then accessibility and
    // shortcut); none when nothing needs repair. The voice test is never looked at. Where the
    // repair found no settings panel to open for that permission (`…SettingsUnavailable`, as
    // for onboarding), the sheet says what the onboarding card says (settingsGuidance), and its
    // button checks again in place of the separate Recheck.
    static std::optional<PermissionRepairPresentation> permissionRepair(const ProductPermissionSnapshot& permissions,
        VantroLanguage language, bool accessibilitySettingsUnavailable = false,
        bool microphoneSettingsUnavailable = false);
    // What to do when asking for `kind` left it off and the desktop has no settings panel to
    // open for it: one text for the onboarding card and the repair sheet.
    static PermissionSettingsGuidance settingsGuidance(
        ProductPermissionKind kind, const ProductPermissionSnapshot& permissions, VantroLanguage language);

    // `sessionAwaitsInstallation`: a verified session waits to be kept (the keyring was not
    // ready); pressing Log In retries only its installation, so it needs the terms and nothing
    // of the code, whatever the code's age.
    static LoginPresentation login(const QString& phone, const QString& verificationCode, bool termsAccepted,
        bool challengeIsActive, const LoginFeedback& feedback, bool verificationCanRetry,
        VantroLanguage language, bool sessionAwaitsInstallation = false);

    // cloudDisclosure and microphoneCalibration are presented as microphone.
    // `accessibilitySettingsUnavailable`: the accessibility request left it off and the desktop
    // had no settings panel, so the step says what to do instead; likewise
    // `microphoneSettingsUnavailable` for the microphone and the desktop's sound panel.
    static OnboardingPresentation onboarding(ProductOnboardingStep step, const ProductShortcut& shortcut,
        const ProductPermissionSnapshot& permissions, VantroLanguage language,
        bool accessibilitySettingsUnavailable = false, bool microphoneSettingsUnavailable = false);

    static SessionInterruptionPresentation sessionInterruption(
        ProductSessionInterruption interruption, VantroLanguage language);

    // `readyStatus` is shown for the ready phase while the engine is idle or completed.
    static ProductMenuPresentation menu(const ProductPhase& phase, const QString& readyStatus,
        const DictationState& dictation, VantroLanguage language);

    // The most keys a shortcut may hold down at once: two modifiers and the main key.
    static constexpr int maximumShortcutKeys = 3;

    // What the screens show whatever the state.
    static ProductScreenTexts screenTexts(VantroLanguage language);
    // About's line naming the application's version and build ("版本 1.0.0（构建 1）",
    // "Version 1.0.0 (build 1)"); without a version, the build alone; empty without either.
    static QString aboutVersion(const QString& version, const QString& build, VantroLanguage language);
    // The sign-in form's code button: while a code is requested, while the resend delay runs,
    // and otherwise.
    static QString requestCodeTitle(bool requesting, qint64 resendSecondsRemaining, VantroLanguage language);
    // The voice-test card's detail line as the test goes: `cardDetail` while idle, the words so
    // far while listening, `resultText` (or a success line) once completed.
    static QString voiceTestStatus(const DictationState& state, const std::optional<QString>& resultText,
        const QString& cardDetail, VantroLanguage language);
    static QString dictationModeTitle(DictationMode mode, VantroLanguage language);

    // The message shown for a refused combination.
    static QString shortcutValidationMessage(ProductShortcut::ValidationError error, VantroLanguage language);
    // The capture field's main line where the state has one of its own (current, waiting); none
    // where it shows the recorded shortcut.
    static std::optional<QString> shortcutCapturePrompt(
        ProductShortcutEditorState state, VantroLanguage language);
    // The capture field's second line; for unavailable, the line when no refusal message is known.
    static QString shortcutCaptureHint(ProductShortcutEditorState state, VantroLanguage language);

    // The HUD while a kept result is written again: the first step waits for a click in a text
    // field, the second (`confirming`) for the press on Write.
    static OverlayPresentation reinsertion(bool confirming, VantroLanguage language);

    // What the product flow leaves on its screen when a step of its own fails, in both
    // languages: the account could not be confirmed after sign-in or restore; the session on
    // this computer could not be cleared; calibration did not finish; the voice test or the
    // end of onboarding could not be saved.
    static ProductMessage accountNotConfirmedMessage();
    static ProductMessage sessionNotClearedMessage();
    static ProductMessage calibrationUnfinishedMessage();
    static ProductMessage voiceTestNotSavedMessage();
    static ProductMessage onboardingNotSavedMessage();
    // A second start found the application running but not answering.
    static ProductMessage unresponsiveInstanceMessage();
};

} // namespace vantro
