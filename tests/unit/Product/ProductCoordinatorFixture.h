/*
 * Builds a product coordinator over fakes and fake clocks so that tests can drive sign-in without
 * a real service or real waiting. The fakes, counters and log belong to the fixture and the
 * coordinator is built from them, so a test scripts a fake, runs a coordinator task to its end,
 * then reads the same fixture for the effects. Handlers such as the one answering code requests
 * must be set before the call that uses them. Options consulted while wiring take effect only at
 * the next rebuild, whereas values read through callbacks can change at any time.
 */
#pragma once

#include "Authentication/AuthenticationServiceError.h"
#include "Platform/Defaults/InMemoryUserDefaults.h"
#include "Product/ProductCoordinator.h"
#include "Product/ProductReadyMicrophoneCalibrationService.h"
#include "Product/UserDefaultsCloudDisclosureAcceptanceStore.h"
#include "Support/FakeClock.h"
#include "Support/FakeWallClock.h"
#include "support/EventLoop.h"
#include "Authentication/FakeAuthenticationService.h"
#include "Diagnostics/FakeDiagnosticIncidentRecorder.h"
#include "Product/FakeNetworkReachability.h"
#include "Product/FakeOnboardingCompletionStore.h"
#include "Product/FakeProductDictationControl.h"
#include "Permissions/FakeProductPermissionService.h"
#include "Authentication/FakeProductSessionManager.h"
#include "support/Gate.h"

#include <gtest/gtest.h>

namespace vantro::test {

inline constexpr auto ready = ProductSetupState::ready;
inline constexpr auto missing = ProductSetupState::needsSetup;

// The fifth field is fixed at true, so callers vary only the four setup states.
inline ProductPermissionSnapshot permissionsOf(ProductSetupState microphone, ProductSetupState accessibility,
    ProductSetupState hotkey, ProductSetupState voiceTest)
{
    return { microphone, accessibility, hotkey, voiceTest, true };
}

inline const QString validPhone = QStringLiteral("13812345678");
inline const QString otherPhone = QStringLiteral("13987654321");
inline const QString challengeID = QStringLiteral("0123456789ABCDEFGHJKMNPQRSTVWXYZ");

// The identity is always set here, which is what lets the launch helper dereference it without a
// check.
inline AccountSummary accountWithIdentity()
{
    return { QStringLiteral("138****5678"), true,
        AccountIdentity { QStringLiteral("https://api.example.test"), QStringLiteral("ACCOUNT") } };
}

// Unlike the restored account, this one carries no identity. The access token's text matters:
// tests compare the tokens passed to logout with "access".
inline AuthenticatedSession verifiedSession()
{
    AuthenticatedSession session;
    session.account = { QStringLiteral("server-masked"), true, std::nullopt };
    session.accessToken = SecretString(QStringLiteral("access"));
    session.refreshToken = SecretString(QStringLiteral("refresh"));
    session.deviceID = QStringLiteral("device");
    session.sessionID = QStringLiteral("session");
    return session;
}

// A coordinator over fakes, on fake clocks: the wall clock for deadlines and the
// continuous clock for the restore back-off. Each countdown tick moves the wall clock by
// one second and records the seconds shown.
struct CoordinatorFixture {
    CoordinatorFixture() { recreate(); }

    // Rebuilds only the coordinator. The fakes, counters and log lines carry over, which lets a
    // test act out a restart over the same stored state. The callbacks capture this, so the
    // fixture must stay at one address while a coordinator exists.
    void recreate()
    {
        // The old coordinator is destroyed before the new one is wired, so two never act on the
        // shared fakes at once.
        coordinator.reset();
        ProductCoordinator::Dependencies d;
        d.authentication = authentication;
        d.session = session;
        d.permissions = realPermissions ? realPermissions : permissions;
        d.microphoneCalibration = calibration;
        d.dictation = &dictation;
        d.reloadDictationPreferences = [this] { ++preferenceReloads; };
        // Read at each call, so a test can change the shortcut without rebuilding.
        d.currentShortcut = [this] { return shortcut; };
        d.diagnosticRecorder = recorder;
        d.onboardingCompletionStore = onboarding;
        d.cloudDisclosureStore = disclosure;
        d.allowsNewDictation = [this] { return allowsNewDictation; };
        d.newDictationRefused = [this] { ++refusedPresses; };
        d.wallClock = wallClock;
        d.clock = clock;
        d.network = network;
        // The sink holds its own shared pointer to the lines rather than this, so the list lives
        // as long as the logger does. A sample line is "sms_challenge_verification presentation
        // keyring_needed".
        d.diagnosticLog = AuthenticationDiagnosticLogger(
            [lines = logLines](AuthenticationDiagnosticLogger::Operation operation, const QString& stage,
                const QString& failure) {
                lines->push_back(
                    AuthenticationDiagnosticLogger::rawValue(operation) + u' ' + stage + u' ' + failure);
            });
        d.loginSleep = loginSleep ? loginSleep : [this](std::stop_token) -> QCoro::Task<> {
            // Time moves only here or when a test advances it. Without this step a countdown would
            // tick while its deadlines came no nearer.
            wallClock->advance(std::chrono::seconds(1));
            co_return;
        };
        coordinator = std::make_unique<ProductCoordinator>(std::move(d));
    }

    ProductCoordinator& c() { return *coordinator; }

    // Restores `account` at launch with the given permissions.
    void launchSignedIn(ProductPermissionSnapshot snapshot, bool onboardingDone = false)
    {
        permissions->current = snapshot;
        session->onRestore
            = []() -> QCoro::Task<std::optional<AccountSummary>> { co_return accountWithIdentity(); };
        // Uses the same identity that the restore above reports, and is recorded before launch so
        // that it is already there when the coordinator starts.
        if (onboardingDone)
            onboarding->completed.push_back(*accountWithIdentity().identity);
        runUntilFinished(c().launch());
    }

    void launchSignedOut() { runUntilFinished(c().launch()); }

    // A code request answered with a challenge issued now.
    void answerRequestsWithChallenge(qint64 resendAfter = 60, qint64 expiresIn = 300)
    {
        // The parameters take the resend delay first, but the challenge takes the expiry first.
        // The issue time is read when the request arrives, not when the handler is set: with the
        // default 300 seconds, advancing the clock six minutes (360 seconds) afterwards passes the
        // expiry.
        authentication->onRequestSMSChallenge
            = [this, resendAfter, expiresIn](MainlandPhone, std::stop_token) -> QCoro::Task<SMSChallenge> {
            ++codeRequests;
            co_return SMSChallenge(challengeID, expiresIn, resendAfter, wallClock->now());
        };
    }

    void failRequestsWith(AuthenticationServiceError error)
    {
        authentication->onRequestSMSChallenge
            = [this, error](MainlandPhone, std::stop_token) -> QCoro::Task<SMSChallenge> {
            // Counted before the throw, so refused requests show in the total too.
            ++codeRequests;
            throw error;
            // Never reached, but a co_return must be present for the lambda to be a coroutine.
            // That way the error travels through the task instead of escaping from the call
            // itself.
            co_return SMSChallenge(challengeID, 1, 1, wallClock->now());
        };
    }

    void answerVerificationsWith(std::function<AuthenticatedSession()> answer)
    {
        // The answer runs inside the coroutine and after the count, so one that throws fails the
        // task and still counts as a verification.
        authentication->onVerify = [this, answer](SMSChallenge, SMSVerificationCode,
                                       std::stop_token) -> QCoro::Task<AuthenticatedSession> {
            ++verifications;
            co_return answer();
        };
    }

    // Signed out with a code sent for the valid phone and the terms accepted.
    void codeSent()
    {
        // Launch comes first and the handler is in place before the request. The phone and the
        // terms are set ahead of it as well, since the request is made from the form's current
        // state.
        launchSignedOut();
        answerRequestsWithChallenge();
        c().setPhone(validPhone);
        c().setTermsAccepted(true);
        runUntilFinished(c().requestSMSCode());
    }

    std::vector<DiagnosticIncident> incidents() const { return recorder->incidents; }

    std::shared_ptr<FakeAuthenticationService> authentication = std::make_shared<FakeAuthenticationService>();
    std::shared_ptr<FakeProductSessionManager> session = std::make_shared<FakeProductSessionManager>();
    std::shared_ptr<FakeProductPermissionService> permissions
        = std::make_shared<FakeProductPermissionService>();
    // Used instead of the fake when set before recreate(): the real service over real facilities.
    std::shared_ptr<ProductPermissionServing> realPermissions;
    std::shared_ptr<ProductReadyMicrophoneCalibrationService> calibration
        = std::make_shared<ProductReadyMicrophoneCalibrationService>();
    // Handed over as a raw pointer, so it must outlive the coordinator.
    FakeProductDictationControl dictation;
    std::shared_ptr<FakeDiagnosticIncidentRecorder> recorder
        = std::make_shared<FakeDiagnosticIncidentRecorder>();
    std::shared_ptr<FakeOnboardingCompletionStore> onboarding
        = std::make_shared<FakeOnboardingCompletionStore>();
    InMemoryUserDefaults defaults;
    // Initialised from the defaults, which must therefore stay declared above it. Acceptance is
    // marked at once, so tests start with the disclosure already accepted.
    std::shared_ptr<UserDefaultsCloudDisclosureAcceptanceStore> disclosure = [this] {
        auto store = std::make_shared<UserDefaultsCloudDisclosureAcceptanceStore>(defaults);
        store->markAccepted();
        return store;
    }();
    std::shared_ptr<FakeWallClock> wallClock = std::make_shared<FakeWallClock>();
    std::shared_ptr<FakeContinuousClock> clock = std::make_shared<FakeContinuousClock>();
    std::shared_ptr<FakeNetworkReachability> network = std::make_shared<FakeNetworkReachability>();
    bool allowsNewDictation = true;
    // Presses the update gate refused, as the update subsystem hears of them.
    int refusedPresses = 0;
    // The shortcut in force, as the dictation runtime tells it.
    ProductShortcut shortcut = ProductShortcut::defaultFn();
    // Replaces the instant countdown tick when set before recreate().
    ProductCoordinator::LoginSleep loginSleep;
    int preferenceReloads = 0;
    // What the flow wrote to the authentication log: "operation stage failure", one a line.
    std::shared_ptr<std::vector<QString>> logLines = std::make_shared<std::vector<QString>>();
    int codeRequests = 0;
    int verifications = 0;
    // Declared last so that it is destroyed first, while the dictation fake and the fields its
    // callbacks read are still alive.
    std::unique_ptr<ProductCoordinator> coordinator;
};

inline DiagnosticIncident authenticationIncident(DiagnosticStage stage, DiagnosticCode code)
{
    return { DiagnosticCategory::authentication, std::nullopt, stage, code };
}

} // namespace vantro::test
