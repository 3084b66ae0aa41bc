#pragma once

#include "Audio/MicrophoneCalibrationPhase.h"
#include "Authentication/AccountSummary.h"
#include "Authentication/AuthenticatedSession.h"
#include "Authentication/AuthenticationDiagnosticLogger.h"
#include "Authentication/AuthenticationServiceError.h"
#include "Authentication/MainlandPhone.h"
#include "Authentication/SMSChallenge.h"
#include "Authentication/SMSVerificationCode.h"
#include "Diagnostics/DiagnosticCode.h"
#include "Diagnostics/DiagnosticStage.h"
#include "Domain/ProductShortcut.h"
#include "Permissions/ProductPermissionSnapshot.h"
#include "Product/HomePresentation.h"
#include "Product/LoginFeedback.h"
#include "Product/LoginPresentation.h"
#include "Product/OnboardingActionKind.h"
#include "Product/ProductMessage.h"
#include "Product/ProductPhase.h"
#include "Product/SMSSignInForm.h"
#include "Product/SessionRestoreRetry.h"
#include "Support/Clock.h"
#include "Support/Task.h"
#include "Support/VantroLanguage.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace vantro {

class AuthenticationServing;
class CloudDisclosureAcceptanceStoring;
class ContinuousClock;
class DiagnosticIncidentRecording;
class MicrophoneCalibrationServing;
class NetworkReachability;
class OnboardingCompletionStoring;
class ProductDictationControlling;
class ProductPermissionServing;
class ProductSessionManaging;
class WallClock;

// Decides where the user stands in the product (starting up, signed out, an onboarding
// step, an ended session, ready, or running without a service configuration) and runs
// what the screens and the shortcut ask of it: sign-in by SMS, onboarding, permission
// repair and the dictation toggle. Owns the state every screen reads and announces each
// change through changed(), after the value changed (also for equal values). The SMS form
// and its deadlines are an SMSSignInForm's, the restore's retries a SessionRestoreRetry's;
// the coordinator drives both and keeps the face the screens read.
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
    // One tick of the sign-in countdown.
    using LoginSleep = std::function<QCoro::Task<>(std::stop_token)>;

    struct Dependencies {
        std::shared_ptr<AuthenticationServing> authentication;
        std::shared_ptr<ProductSessionManaging> session;
        std::shared_ptr<ProductPermissionServing> permissions;
        std::shared_ptr<MicrophoneCalibrationServing> microphoneCalibration;
        // Not owned; outlives the coordinator.
        ProductDictationControlling* dictation = nullptr;
        // Reads the shortcut and the dictation mode again from their stores.
        std::function<void()> reloadDictationPreferences;
        // The dictation shortcut in force; the Fn key when absent.
        std::function<ProductShortcut()> currentShortcut;
        AuthenticationDiagnosticLogger diagnosticLog = AuthenticationDiagnosticLogger::disabled();
        std::shared_ptr<DiagnosticIncidentRecording> diagnosticRecorder;
        std::shared_ptr<OnboardingCompletionStoring> onboardingCompletionStore;
        // Where accepting the cloud-processing disclosure is recorded on this computer. A
        // sign-in or a restored session accepts the disclosure itself, so the step is never
        // shown after one and nothing reads the record back. Absent: nothing is recorded.
        std::shared_ptr<CloudDisclosureAcceptanceStoring> cloudDisclosureStore;
        VantroLanguage language = VantroLanguage::simplifiedChinese;
        // Whether a new dictation may start (false while a required update is shown).
        std::function<bool()> allowsNewDictation;
        // The date every deadline is measured on.
        std::shared_ptr<WallClock> wallClock;
        // The clock the countdown ticks and the restore back-off sleep on.
        std::shared_ptr<ContinuousClock> clock;
        // Tells when the network comes back; optional.
        std::shared_ptr<NetworkReachability> network;
        // One second on `clock` when absent.
        LoginSleep loginSleep;
    };

    // After a transient restore failure the restore runs again after this back-off (then
    // twice as long each time, at most maximumRestoreRetryDelay), or at once when the
    // network comes back.
    static constexpr std::chrono::seconds firstRestoreRetryDelay = SessionRestoreRetry::firstDelay;
    static constexpr std::chrono::seconds maximumRestoreRetryDelay = SessionRestoreRetry::maximumDelay;

    explicit ProductCoordinator(Dependencies dependencies, QObject* parent = nullptr);
    ~ProductCoordinator() override;

    // --- published state ---
    const ProductPhase& phase() const { return m_phase; }
    const QString& phone() const { return m_form.phone(); }
    // A different number forgets the sign-in state of the old one.
    void setPhone(const QString& phone);
    const QString& verificationCode() const { return m_form.verificationCode(); }
    void setVerificationCode(const QString& code);
    bool termsAccepted() const { return m_form.termsAccepted(); }
    void setTermsAccepted(bool accepted);
    const std::optional<AccountSummary>& account() const { return m_account; }
    const ProductPermissionSnapshot& permissionSnapshot() const { return m_permissionSnapshot; }
    const MicrophoneCalibrationPhase& microphoneCalibrationPhase() const
    {
        return m_microphoneCalibrationPhase;
    }
    // The message in the interface language as it is now.
    std::optional<QString> formMessage() const;
    bool isVerifyingSMSCode() const { return m_form.isVerifying(); }
    bool isRequestingSMSCode() const { return m_form.isRequesting(); }
    const std::optional<SMSChallenge>& activeSMSChallenge() const { return m_form.activeChallenge(); }
    qint64 resendSecondsRemaining() const { return m_form.resendSecondsRemaining(); }
    qint64 verificationRetrySecondsRemaining() const { return m_form.verificationRetrySecondsRemaining(); }
    bool isSMSRequestLocked() const { return m_form.isRequestLocked(); }
    qint64 verificationCodeFocusGeneration() const { return m_form.verificationCodeFocusGeneration(); }
    const LoginFeedback& loginFeedback() const { return m_form.feedback(); }
    bool isPermissionRepairPresented() const { return m_isPermissionRepairPresented; }
    // The repair sheet's own dismissal.
    void setPermissionRepairPresented(bool presented);
    VantroLanguage language() const { return m_language; }
    // The onboarding's accessibility request left accessibility off and the desktop had no
    // settings panel to open: the step then says what to do itself. Cleared once
    // accessibility is on.
    bool accessibilitySettingsUnavailable() const { return m_accessibilitySettingsUnavailable; }

    // --- computed ---
    HomePresentation homePresentation() const;
    QString currentMicrophoneDeviceName() const;
    LoginPresentation loginPresentation() const { return m_form.presentation(m_language); }
    bool verificationCanRetry() const { return m_form.verificationCanRetry(); }
    qint64 requestCodeWaitSecondsRemaining() const { return m_form.requestCodeWaitSecondsRemaining(); }
    // The dictation shortcut in force.
    ProductShortcut currentShortcut() const { return shortcut(); }
    // The engine as the screens read it (state, mode, voice-test result) and change its mode.
    ProductDictationControlling& dictation() const { return *m_d.dictation; }
    // The account generation, for tests of the guards.
    std::uint64_t accountGeneration() const { return m_accountGeneration; }

    // --- phase machine ---
    // Start-up: restores the stored session and chooses the first phase. Once.
    QCoro::Task<> launch();
    // The next-phase rule.
    void advancePastPermissions();
    void resetSignedOut();
    void showSetupUnavailable();
    QCoro::Task<> logout();
    QCoro::Task<> sessionInvalidated(AuthenticationServiceError error);
    void toggleLanguage();
    // Leaves a session interruption for the sign-in screen, without a form message; in any
    // other phase it does nothing.
    void beginReauthentication();
    void invalidateSMSLoginState();
    QCoro::Task<bool> resolveAccountIdentityIfNeeded();

    // --- sign-in ---
    QCoro::Task<> requestSMSCode();
    QCoro::Task<> verifySMSCode();
    void refreshLoginTiming() { m_form.refreshTiming(); }
    QCoro::Task<> runLoginCountdown(std::stop_token token = {});

    // --- onboarding, permissions, dictation ---
    QCoro::Task<> performOnboardingAction(OnboardingActionKind kind);
    QCoro::Task<> acceptCloudDisclosure();
    QCoro::Task<> requestMicrophone();
    QCoro::Task<> calibrateMicrophone();
    QCoro::Task<> recalibrateMicrophone();
    QCoro::Task<> repairPermission(ProductPermissionKind kind);
    void presentPermissionRepair();
    QCoro::Task<> refreshPermissions();
    QCoro::Task<> toggleDictation();
    QCoro::Task<> finishVoiceTest();
    QCoro::Task<> completeOnboarding();
    QCoro::Task<bool> retryInsertion();
    // Stops a dictation that is under way, as when the monitor must be disarmed (lost
    // accessibility or shortcut, the shortcut editor opened).
    QCoro::Task<> stopActiveDictation();

Q_SIGNALS:
    void changed();

private:
    void publish() { Q_EMIT changed(); }
    void setPhase(ProductPhase phase);
    void setFormMessage(std::optional<ProductMessage> message);
    void setAccount(std::optional<AccountSummary> account);
    void setPermissionSnapshot(const ProductPermissionSnapshot& snapshot);
    void setMicrophoneCalibrationPhase(MicrophoneCalibrationPhase phase);

    Date now() const;
    bool engineIsActive() const;
    bool gateAllowsPress() const;
    ProductShortcut shortcut() const;

    void recordAuthenticationProtocolViolationIfNeeded(
        const std::exception_ptr& error, DiagnosticStage stage);
    void recordLocalStateFailureIfNeeded(
        const std::exception_ptr& error, DiagnosticStage stage, DiagnosticCode code);

    // Runs the restore and applies its outcome. Answers whether it failed in a transient way
    // (worth another try).
    QCoro::Task<bool> restoreSession();
    // Whether the restore retry may run: only while the sign-in screen shows and the user has
    // not started a sign-in of their own.
    bool restoreRetryMayRun() const;

    // What one verification is about: the challenge, the code and the number it was sent for.
    struct SMSVerification {
        SMSChallenge challenge;
        SMSVerificationCode code;
        MainlandPhone phone;
    };

    QCoro::Task<> finishAuthenticationInstallation(AuthenticatedSession session);
    // The user signs in themselves: the stored session is not restored behind their back.
    void stopRestoreForOwnSignIn();
    // Retries only the installation of the session verified before; no code is sent.
    QCoro::Task<> retryPendingInstallation();
    // The verification the form asks for, or nothing (with the feedback that says why).
    std::optional<SMSVerification> readyVerification();
    QCoro::Task<> runVerification(SMSVerification verification);
    // Verifies the code and, while the form still asks for this verification, installs the
    // session it opens.
    QCoro::Task<> verifyAndInstall(SMSVerification verification);
    void presentVerificationFailure(const SMSVerification& verification, const std::exception_ptr& failure);
    // After the keyring refused the verified session: drops it, ends it at the service and
    // asks for a new code.
    void abandonUnstorableSession();

    Dependencies m_d;
    // The sign-in form, its deadlines and a verified session awaiting installation.
    SMSSignInForm m_form;

    ProductPhase m_phase = ProductPhase::launching();
    std::optional<AccountSummary> m_account;
    ProductPermissionSnapshot m_permissionSnapshot { ProductSetupState::needsSetup,
        ProductSetupState::needsSetup, ProductSetupState::needsSetup, ProductSetupState::ready, true };
    MicrophoneCalibrationPhase m_microphoneCalibrationPhase = MicrophoneCalibrationPhase::required(QString());
    std::optional<ProductMessage> m_formMessage;
    bool m_isPermissionRepairPresented = false;
    bool m_accessibilitySettingsUnavailable = false;
    // The permissions that were missing at the last refresh (bits of missingPermissionBits()):
    // the repair sheet rises by itself only when this set changes, so a sheet the user
    // cancelled stays closed while nothing changes.
    unsigned m_missingPermissionsSeen = 0;
    VantroLanguage m_language = VantroLanguage::simplifiedChinese;

    bool m_cloudDisclosureAccepted = false;
    bool m_onboardingCompleted = false;
    std::uint64_t m_accountGeneration = 0;
    bool m_isCompletingOnboarding = false;
    bool m_isEndingSession = false;

    bool m_launched = false;
    // The restore again after a transient failure; declared last, so it is cancelled first.
    SessionRestoreRetry m_restoreRetry;
};

} // namespace vantro
