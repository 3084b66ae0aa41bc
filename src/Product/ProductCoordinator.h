#pragma once

#include "Audio/MicrophoneCalibrationPhase.h"
#include "Authentication/AccountSummary.h"
#include "Authentication/AuthenticationServiceError.h"
#include "Authentication/SMSChallenge.h"
#include "Domain/ProductShortcut.h"
#include "Permissions/ProductPermissionSnapshot.h"
#include "Product/AuthenticationIncidentReporter.h"
#include "Product/HomePresentation.h"
#include "Product/LoginFeedback.h"
#include "Product/LoginPresentation.h"
#include "Product/MicrophoneCalibrationFlow.h"
#include "Product/OnboardingActionKind.h"
#include "Product/ProductDependencies.h"
#include "Product/ProductDictationFlow.h"
#include "Product/ProductFlowState.h"
#include "Product/ProductOnboardingFlow.h"
#include "Product/ProductPermissionFlow.h"
#include "Product/ProductPhase.h"
#include "Product/ProductSessionFlow.h"
#include "Product/SMSSignInFlow.h"
#include "Product/SMSSignInForm.h"
#include "Product/SessionRestoreRetry.h"
#include "Support/VantroLanguage.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>

namespace vantro {

// Decides where the user stands in the product (starting up, signed out, an onboarding
// step, an ended session, ready, or running without a service configuration) and runs
// what the screens and the shortcut ask of it: sign-in by SMS, onboarding, permission
// repair and the dictation toggle. Owns the state every screen reads and announces each
// change through changed(), after the value changed (also for equal values).
//
// The work is its parts': the session's life (launch, restore, installation, sign-out) is
// ProductSessionFlow's, the SMS sign-in SMSSignInFlow's over the SMSSignInForm, onboarding
// ProductOnboardingFlow's, permissions ProductPermissionFlow's, calibration
// MicrophoneCalibrationFlow's and dictation ProductDictationFlow's. They share one
// ProductFlowState (the phase, the snapshot and the next-phase rule); the coordinator
// composes them and keeps the face the screens read.
//
// Main thread. Every asynchronous operation re-checks, after each await, that the world
// it started in still holds (account generation, phase, phone and challenge), so late
// results never land in a newer account or form. The coordinator must outlive the
// operations started on it; the background restore retry it starts itself is cancelled
// by its destructor.
class ProductCoordinator final : public QObject {
    Q_OBJECT

public:
    using Date = std::chrono::system_clock::time_point;
    using LoginSleep = ProductDependencies::LoginSleep;
    using Dependencies = ProductDependencies;

    // After a transient restore failure the restore runs again after this back-off (then
    // twice as long each time, at most maximumRestoreRetryDelay), or at once when the
    // network comes back.
    static constexpr std::chrono::seconds firstRestoreRetryDelay = SessionRestoreRetry::firstDelay;
    static constexpr std::chrono::seconds maximumRestoreRetryDelay = SessionRestoreRetry::maximumDelay;

    explicit ProductCoordinator(Dependencies dependencies, QObject* parent = nullptr);
    ~ProductCoordinator() override;

    // --- published state ---
    const ProductPhase& phase() const { return m_state.phase(); }
    const QString& phone() const { return m_form.phone(); }
    // A different number forgets the sign-in state of the old one.
    void setPhone(const QString& phone);
    const QString& verificationCode() const { return m_form.verificationCode(); }
    void setVerificationCode(const QString& code) { m_form.setVerificationCode(code); }
    bool termsAccepted() const { return m_form.termsAccepted(); }
    void setTermsAccepted(bool accepted) { m_form.setTermsAccepted(accepted); }
    const std::optional<AccountSummary>& account() const { return m_state.account(); }
    const ProductPermissionSnapshot& permissionSnapshot() const { return m_state.permissionSnapshot(); }
    const MicrophoneCalibrationPhase& microphoneCalibrationPhase() const
    {
        return m_state.microphoneCalibrationPhase();
    }
    // The message in the interface language as it is now.
    std::optional<QString> formMessage() const { return m_state.formMessage(); }
    bool isVerifyingSMSCode() const { return m_form.isVerifying(); }
    bool isRequestingSMSCode() const { return m_form.isRequesting(); }
    const std::optional<SMSChallenge>& activeSMSChallenge() const { return m_form.activeChallenge(); }
    qint64 resendSecondsRemaining() const { return m_form.resendSecondsRemaining(); }
    qint64 verificationRetrySecondsRemaining() const { return m_form.verificationRetrySecondsRemaining(); }
    bool isSMSRequestLocked() const { return m_form.isRequestLocked(); }
    qint64 verificationCodeFocusGeneration() const { return m_form.verificationCodeFocusGeneration(); }
    const LoginFeedback& loginFeedback() const { return m_form.feedback(); }
    bool isPermissionRepairPresented() const { return m_state.isPermissionRepairPresented(); }
    // The repair sheet's own dismissal.
    void setPermissionRepairPresented(bool presented) { m_state.setPermissionRepairPresented(presented); }
    VantroLanguage language() const { return m_state.language(); }
    // The onboarding's accessibility request left accessibility off and the desktop had no
    // settings panel to open: the step then says what to do itself. Cleared once
    // accessibility is on.
    bool accessibilitySettingsUnavailable() const { return m_state.accessibilitySettingsUnavailable(); }
    // Likewise for the microphone: its request left no usable input and the desktop had no sound
    // panel to open. Cleared once the microphone is ready.
    bool microphoneSettingsUnavailable() const { return m_state.microphoneSettingsUnavailable(); }

    // --- computed ---
    HomePresentation homePresentation() const;
    QString currentMicrophoneDeviceName() const;
    LoginPresentation loginPresentation() const { return m_form.presentation(m_state.language()); }
    bool verificationCanRetry() const { return m_form.verificationCanRetry(); }
    qint64 requestCodeWaitSecondsRemaining() const { return m_form.requestCodeWaitSecondsRemaining(); }
    // The dictation shortcut in force.
    ProductShortcut currentShortcut() const { return m_d.currentShortcut(); }
    // The engine as the screens read it (state, mode, voice-test result) and change its mode.
    ProductDictationControlling& dictation() const { return *m_d.dictation; }
    // The account generation, for tests of the guards.
    std::uint64_t accountGeneration() const { return m_state.accountGeneration(); }

    // --- phase machine ---
    // Start-up: restores the stored session and chooses the first phase. Once.
    QCoro::Task<> launch() { return m_session.launch(); }
    // The next-phase rule.
    void advancePastPermissions() { m_state.advancePastPermissions(); }
    void resetSignedOut() { m_session.resetSignedOut(); }
    void showSetupUnavailable() { m_session.showSetupUnavailable(); }
    QCoro::Task<> logout() { return m_session.logout(); }
    QCoro::Task<> sessionInvalidated(AuthenticationServiceError error)
    {
        return m_session.sessionInvalidated(std::move(error));
    }
    void toggleLanguage() { m_state.toggleLanguage(); }
    // Leaves a session interruption for the sign-in screen, without a form message; in any
    // other phase it does nothing.
    void beginReauthentication() { m_session.beginReauthentication(); }
    void invalidateSMSLoginState() { m_form.invalidate(); }
    QCoro::Task<bool> resolveAccountIdentityIfNeeded() { return m_session.resolveAccountIdentityIfNeeded(); }

    // --- sign-in ---
    QCoro::Task<> requestSMSCode() { return m_signIn.requestSMSCode(); }
    QCoro::Task<> verifySMSCode() { return m_signIn.verifySMSCode(); }
    void refreshLoginTiming() { m_form.refreshTiming(); }
    QCoro::Task<> runLoginCountdown(std::stop_token token = {}) { return m_signIn.runLoginCountdown(token); }

    // --- onboarding, permissions, dictation ---
    QCoro::Task<> performOnboardingAction(OnboardingActionKind kind)
    {
        return m_onboarding.performOnboardingAction(kind);
    }
    QCoro::Task<> acceptCloudDisclosure() { return m_onboarding.acceptCloudDisclosure(); }
    QCoro::Task<> requestMicrophone() { return m_permissions.requestMicrophone(); }
    QCoro::Task<> calibrateMicrophone() { return m_calibration.calibrateMicrophone(); }
    QCoro::Task<> recalibrateMicrophone() { return m_calibration.recalibrateMicrophone(); }
    QCoro::Task<> repairPermission(ProductPermissionKind kind)
    {
        return m_permissions.repairPermission(kind);
    }
    void presentPermissionRepair() { m_permissions.presentPermissionRepair(); }
    QCoro::Task<> refreshPermissions() { return m_permissions.refreshPermissions(); }
    QCoro::Task<> toggleDictation() { return m_dictation.toggleDictation(); }
    QCoro::Task<> finishVoiceTest() { return m_onboarding.finishVoiceTest(); }
    QCoro::Task<> completeOnboarding() { return m_onboarding.completeOnboarding(); }
    QCoro::Task<bool> retryInsertion() { return m_dictation.retryInsertion(); }
    // Stops a dictation that is under way, as when the monitor must be disarmed (lost
    // accessibility or shortcut, the shortcut editor opened).
    QCoro::Task<> stopActiveDictation() { return m_dictation.stopActiveDictation(); }

Q_SIGNALS:
    void changed();

private:
    // The optional hooks filled in: the shortcut, the dictation gate and the countdown tick.
    static Dependencies withDefaults(Dependencies dependencies);

    Dependencies m_d;
    ProductFlowState m_state;
    // The sign-in form, its deadlines and a verified session awaiting installation.
    SMSSignInForm m_form;
    AuthenticationIncidentReporter m_incidents;
    ProductSessionFlow m_session;
    SMSSignInFlow m_signIn;
    ProductPermissionFlow m_permissions;
    MicrophoneCalibrationFlow m_calibration;
    ProductDictationFlow m_dictation;
    ProductOnboardingFlow m_onboarding;
};

} // namespace vantro
