// Launch with session restore, sign-out, logout, session invalidation, the guards against
// late results, and the restore that runs again after a transient failure.
#include "Product/SessionRestoreRetry.h"
#include "Support/CancellationError.h"
#include "unit/Product/ProductCoordinatorFixture.h"

namespace vantro::test {
namespace {

using namespace std::chrono_literals;
using Step = ProductOnboardingStep;

// One row of the restore table: the permissions and the onboarding record that are in place at
// launch, and the phase the coordinator must then settle in. The name only serves the failure
// trace.
struct RestoreBranch {
    const char* name;
    ProductPermissionSnapshot permissions;
    bool onboardingDone;
    ProductPhase expected;
};

// The rows after the first take away one permission at a time, in the order microphone,
// accessibility, shortcut, voice test, so each expected step can be put down to that one. The
// shortcut has no step of its own and lands on accessibility. The first row lacks all four and
// still expects ready, because the onboarding record is decisive.
TEST(ProductCoordinatorLaunchTest, RestoredAccountGoesToTheFirstUnfinishedStep)
{
    const RestoreBranch branches[] = {
        { "onboarding recorded wins over missing permissions",
            permissionsOf(missing, missing, missing, missing), true, ProductPhase::ready() },
        { "microphone missing", permissionsOf(missing, ready, ready, ready), false,
            ProductPhase::onboarding(Step::microphone) },
        { "accessibility missing", permissionsOf(ready, missing, ready, ready), false,
            ProductPhase::onboarding(Step::accessibility) },
        { "shortcut missing", permissionsOf(ready, ready, missing, ready), false,
            ProductPhase::onboarding(Step::accessibility) },
        { "voice test not done", permissionsOf(ready, ready, ready, missing), false,
            ProductPhase::onboarding(Step::voiceTest) },
        { "everything done, not recorded", permissionsOf(ready, ready, ready, ready), false,
            ProductPhase::onboarding(Step::getStarted) },
    };
    for (const RestoreBranch& branch : branches) {
        SCOPED_TRACE(branch.name);
        // Each row needs its own coordinator: launch restores only once, so a shared one would
        // stay in the phase of the first row.
        CoordinatorFixture f;
        f.launchSignedIn(branch.permissions, branch.onboardingDone);
        EXPECT_EQ(f.c().phase(), branch.expected);
        EXPECT_EQ(f.c().account(), accountWithIdentity());
        // The snapshot must be the whole set handed in, also in the row where the onboarding
        // record made the permissions irrelevant to the phase.
        EXPECT_EQ(f.c().permissionSnapshot(), branch.permissions);
        EXPECT_EQ(f.preferenceReloads, 1);
        EXPECT_FALSE(f.c().formMessage());
        EXPECT_TRUE(f.incidents().empty());
        // Only the product-ready calibration's status: ready with the current device.
        EXPECT_EQ(f.c().microphoneCalibrationPhase().kind(), MicrophoneCalibrationPhase::Kind::ready);
    }
}

// A launch that finds no session is still a finished launch: the form is shown without a message,
// and calling launch again must not ask the session store a second time.
TEST(ProductCoordinatorLaunchTest, NoStoredSessionShowsSignInAndLaunchRunsOnce)
{
    CoordinatorFixture f;
    int changes = 0;
    QObject::connect(f.coordinator.get(), &ProductCoordinator::changed, [&] { ++changes; });
    f.launchSignedOut();
    EXPECT_EQ(f.c().phase(), ProductPhase::signedOut());
    EXPECT_FALSE(f.c().account());
    EXPECT_FALSE(f.c().formMessage());
    EXPECT_EQ(f.preferenceReloads, 1);
    // Only a lower bound: how often the signal fires on the way is left open, but observers must
    // hear of the new phase at least once.
    EXPECT_GT(changes, 0);

    runUntilFinished(f.c().launch());
    // Still 1 after two launches, so the second call returned without a restore.
    EXPECT_EQ(f.session->restoreCount, 1);
    EXPECT_EQ(f.c().phase(), ProductPhase::signedOut());
}

// All four failures end on the sign-in form with a message, but only the first two leave an
// incident. An unavailable service and a rate limit are passing conditions, so the user is told
// and nothing is recorded.
TEST(ProductCoordinatorLaunchTest, FailedRestoreRecordsItsIncidentAndShowsItsMessage)
{
    struct Case {
        const char* name;
        std::function<void()> fail;
        // Compared as a whole list, so an empty one means that no incident may be recorded.
        std::vector<DiagnosticIncident> incidents;
        QString message;
        // The same message once the interface is switched to English.
        QString english;
    };
    // A plain exception counts as an unreadable local store, yet the user reads the same words as
    // for an unavailable service. Only the incident tells the two apart, which is why both rows
    // are needed.
    const Case cases[] = {
        { "credential store unreadable", [] { throw std::runtime_error("keyring locked"); },
            { authenticationIncident(DiagnosticStage::sessionRestore, DiagnosticCode::localStateReadFailed) },
            QStringLiteral("服务暂时不可用，请稍后重试"),
            QStringLiteral("The service is temporarily unavailable. Please try again later.") },
        { "protocol violation",
            [] { throw AuthenticationServiceError(AuthenticationServiceError::Code::protocolViolation); },
            { authenticationIncident(DiagnosticStage::sessionRestore, DiagnosticCode::protocolViolation) },
            QStringLiteral("服务响应异常，请稍后重试"),
            QStringLiteral("The service responded unexpectedly. Please try again later.") },
        { "service unavailable", [] { throw AuthenticationServiceError::serviceUnavailable(); }, {},
            QStringLiteral("服务暂时不可用，请稍后重试"),
            QStringLiteral("The service is temporarily unavailable. Please try again later.") },
        { "too many requests", [] { throw AuthenticationServiceError::tooManyRequests(30); }, {},
            QStringLiteral("操作过于频繁，请在 30 秒后重试"),
            QStringLiteral("Too many requests. Try again in 30 seconds.") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CoordinatorFixture f;
        // The closure gets its own copy of the function, so the handler kept by the fixture does
        // not refer back into the table row.
        const auto fail = c.fail;
        f.session->onRestore = [fail]() -> QCoro::Task<std::optional<AccountSummary>> {
            fail();
            // Not reached, since fail throws in each row, but it makes the lambda a coroutine. The
            // exception is therefore carried in the task and surfaces where the coordinator awaits
            // it, as a real asynchronous failure would.
            co_return std::nullopt;
        };
        f.launchSignedOut();
        EXPECT_EQ(f.c().phase(), ProductPhase::signedOut());
        EXPECT_EQ(f.c().formMessage(), c.message);
        EXPECT_EQ(f.incidents(), c.incidents);
        // The message has to be worked out again for the new language, including its number: the
        // 30 seconds of the last row appear in both wordings. Switching back must restore the
        // first text.
        f.c().toggleLanguage();
        EXPECT_EQ(f.c().formMessage(), c.english) << "a message set in Chinese follows the switch";
        f.c().toggleLanguage();
        EXPECT_EQ(f.c().formMessage(), c.message);
    }
}

// Cancellation is no failure to explain to the user. Where the errors in the table above end as a
// message on the form, this one has to leave launch as an exception, with neither message nor
// incident behind it.
TEST(ProductCoordinatorLaunchTest, CancelledRestorePassesThroughWithoutAnIncident)
{
    CoordinatorFixture f;
    f.session->onRestore = []() -> QCoro::Task<std::optional<AccountSummary>> {
        throw CancellationError();
        co_return std::nullopt;
    };
    EXPECT_THROW(runUntilFinished(f.c().launch()), CancellationError);
    EXPECT_TRUE(f.incidents().empty());
    EXPECT_FALSE(f.c().formMessage());
}

// The restore is held at a gate while an invalidation runs to its end, and only then fails. That
// late failure belongs to a launch that has been overtaken, so it must neither replace the
// interruption with the sign-in form nor add a message.
TEST(ProductCoordinatorLaunchTest, InvalidationDuringRestoreKeepsTheInterruption)
{
    CoordinatorFixture f;
    Gate restoreAnswer;
    f.session->onRestore = [&]() -> QCoro::Task<std::optional<AccountSummary>> {
        co_await restoreAnswer.wait();
        throw AuthenticationServiceError(AuthenticationServiceError::Code::sessionReplaced);
        co_return std::nullopt;
    };
    QCoro::Task<> launch = f.c().launch();
    // The restore must already be waiting in the gate, or the invalidation would not fall in the
    // middle of it.
    ASSERT_TRUE(runUntil([&] { return restoreAnswer.waitingCount() == 1; }));
    runUntilFinished(f.c().sessionInvalidated(
        AuthenticationServiceError(AuthenticationServiceError::Code::sessionReplaced)));
    restoreAnswer.open();
    runUntilFinished(std::move(launch));
    EXPECT_EQ(f.c().phase(), ProductPhase::sessionInterruption(ProductSessionInterruption::replaced));
    EXPECT_FALSE(f.c().formMessage());
}

// Replacement and a disabled account have interruptions of their own. The other three errors all
// end as expired, even an unavailable service, which says nothing about the session itself.
TEST(ProductCoordinatorLaunchTest, InvalidationMapsEachErrorToItsInterruption)
{
    using Code = AuthenticationServiceError::Code;
    const std::pair<AuthenticationServiceError, ProductSessionInterruption> cases[] = {
        { AuthenticationServiceError(Code::sessionReplaced), ProductSessionInterruption::replaced },
        { AuthenticationServiceError(Code::accountDisabled), ProductSessionInterruption::accountDisabled },
        { AuthenticationServiceError(Code::sessionReplayed), ProductSessionInterruption::expired },
        { AuthenticationServiceError(Code::authenticationRequired), ProductSessionInterruption::expired },
        { AuthenticationServiceError::serviceUnavailable(5), ProductSessionInterruption::expired },
    };
    for (const auto& [error, interruption] : cases) {
        SCOPED_TRACE(error.toString().toStdString());
        CoordinatorFixture f;
        f.launchSignedIn(permissionsOf(ready, ready, ready, ready), true);
        // A dictation in progress gives the invalidation something to stop: it must cancel exactly
        // once and leave the state idle.
        f.dictation.currentState = DictationState::listening({});
        f.c().setPhone(validPhone);
        f.c().setTermsAccepted(true);
        // A failed logout on the way is only recorded.
        f.session->onLogout = []() -> QCoro::Task<> {
            throw std::runtime_error("cannot delete");
            co_return;
        };
        runUntilFinished(f.c().sessionInvalidated(error));
        // The interruption is reached although the logout threw, so a credential that cannot be
        // deleted does not keep the user in the signed-in state.
        EXPECT_EQ(f.c().phase(), ProductPhase::sessionInterruption(interruption));
        EXPECT_FALSE(f.c().account());
        EXPECT_EQ(f.dictation.calls.count("cancel"), 1u);
        EXPECT_EQ(f.dictation.currentState, DictationState::idle());
        // The list holds the failed delete and nothing else: the invalidation as such is not
        // recorded as an incident.
        EXPECT_EQ(f.incidents(),
            std::vector { authenticationIncident(
                DiagnosticStage::sessionDelete, DiagnosticCode::localStateDeleteFailed) });
        // The typed phone number and the terms tick stay.
        EXPECT_EQ(f.c().phone(), validPhone);
        EXPECT_TRUE(f.c().termsAccepted());
    }
}

// The first invalidation is stopped in the middle of its logout, the second overtakes it and
// finishes, then the first is let go. Its remaining steps must notice that they are out of date.
TEST(ProductCoordinatorLaunchTest, OfTwoInvalidationsTheLaterWins)
{
    CoordinatorFixture f;
    f.launchSignedIn(permissionsOf(ready, ready, ready, ready), true);
    Gate firstLogout;
    f.session->onLogout = [&]() -> QCoro::Task<> { co_await firstLogout.wait(); };
    QCoro::Task<> first = f.c().sessionInvalidated(
        AuthenticationServiceError(AuthenticationServiceError::Code::accountDisabled));
    ASSERT_TRUE(runUntil([&] { return firstLogout.waitingCount() == 1; }));
    // Affects only logouts that start from here on. The first one is already waiting in its gate,
    // so the second can pass it.
    f.session->onLogout = {};
    runUntilFinished(f.c().sessionInvalidated(
        AuthenticationServiceError(AuthenticationServiceError::Code::sessionReplaced)));
    EXPECT_EQ(f.c().phase(), ProductPhase::sessionInterruption(ProductSessionInterruption::replaced));
    firstLogout.open();
    runUntilFinished(std::move(first));
    // The same check as before the gate opened, now with the first call finished: it must not
    // bring accountDisabled back over the later reason.
    EXPECT_EQ(f.c().phase(), ProductPhase::sessionInterruption(ProductSessionInterruption::replaced));
}

// One fixture goes through three logout calls in a row, because each depends on what the one
// before left: the failed call must leave logout usable, and the waiting one must turn a further
// call away.
TEST(ProductCoordinatorLaunchTest, LogoutSucceedsFailsAndRefusesASecondCall)
{
    CoordinatorFixture f;
    f.launchSignedIn(permissionsOf(ready, ready, ready, ready), true);
    f.c().setPhone(validPhone);

    // Failure: the user stays signed in, sees why, and may try again.
    f.session->onLogout = []() -> QCoro::Task<> {
        throw std::runtime_error("keyring refused");
        co_return;
    };
    runUntilFinished(f.c().logout());
    // In contrast to an invalidation, a logout the user asked for does not go through when the
    // local session cannot be deleted: the phase stays ready.
    EXPECT_EQ(f.c().phase(), ProductPhase::ready());
    EXPECT_EQ(f.c().formMessage(), QStringLiteral("无法安全清除本机会话，请稍后重试"));
    f.c().toggleLanguage();
    EXPECT_EQ(f.c().formMessage(),
        QStringLiteral("Couldn't safely clear the session on this computer. Please try again later."));
    f.c().toggleLanguage();
    EXPECT_EQ(f.incidents(),
        std::vector {
            authenticationIncident(DiagnosticStage::sessionDelete, DiagnosticCode::localStateDeleteFailed) });

    // A second call while one runs returns at once.
    Gate logoutAnswer;
    f.session->onLogout = [&]() -> QCoro::Task<> { co_await logoutAnswer.wait(); };
    QCoro::Task<> first = f.c().logout();
    // The first call has to be inside the session's logout before the second is made, otherwise
    // there is nothing for the second to collide with.
    ASSERT_TRUE(runUntil([&] { return logoutAnswer.waitingCount() == 1; }));
    runUntilFinished(f.c().logout());
    // 2 is the failed call plus the one now waiting. Had the refused call reached the session,
    // this would be 3.
    EXPECT_EQ(f.session->logoutCount, 2);
    logoutAnswer.open();
    runUntilFinished(std::move(first));
    EXPECT_EQ(f.c().phase(), ProductPhase::signedOut());
    EXPECT_FALSE(f.c().account());
    // Logging out drops the account but not the typed phone number, so the user can sign in again
    // without entering it.
    EXPECT_EQ(f.c().phone(), validPhone);
}

// A cancelled logout must not be taken for a failed delete, which would record an incident and
// show a message. It is passed on to the caller instead.
TEST(ProductCoordinatorLaunchTest, CancelledLogoutIsNoLocalStateFailure)
{
    CoordinatorFixture f;
    f.launchSignedIn(permissionsOf(ready, ready, ready, ready), true);
    f.session->onLogout = []() -> QCoro::Task<> {
        throw CancellationError();
        co_return;
    };
    EXPECT_THROW(runUntilFinished(f.c().logout()), CancellationError);
    EXPECT_TRUE(f.incidents().empty());
    EXPECT_FALSE(f.c().formMessage());
    // Not stuck: another logout runs.
    f.session->onLogout = {};
    // The mark that a logout is running has to be released on the exception path too. If it stayed
    // set, this call would return at once and the phase would not change.
    runUntilFinished(f.c().logout());
    EXPECT_EQ(f.c().phase(), ProductPhase::signedOut());
}

// Onboarding is recorded as done but the voice test is not, so the home screen is shown with a
// step still open. The headline speaks of that step although a dictation is being organized at the
// same moment.
TEST(ProductCoordinatorLaunchTest, StatusCentreAndLanguage)
{
    CoordinatorFixture f;
    f.launchSignedIn(permissionsOf(ready, ready, ready, missing), true);
    f.dictation.currentState = DictationState::organizing();
    // A copy made while the language is Chinese. The English device name further down therefore
    // needs a fresh call.
    const HomePresentation home = f.c().homePresentation();
    EXPECT_EQ(home.headline, QStringLiteral("还差一步 就能开始"));
    EXPECT_FALSE(home.modeSelectionEnabled);
    EXPECT_EQ(home.shortcutDisplayName, QStringLiteral("Fn"));
    // No device known: the generic name, in the interface language.
    EXPECT_EQ(home.microphoneDeviceName, QStringLiteral("当前输入设备"));
    f.c().toggleLanguage();
    EXPECT_EQ(f.c().language(), VantroLanguage::english);
    EXPECT_EQ(f.c().homePresentation().microphoneDeviceName, QStringLiteral("Current input device"));
    f.c().toggleLanguage();
    EXPECT_EQ(f.c().language(), VantroLanguage::simplifiedChinese);
}

// One handler serves both attempts and looks at the flag each time it runs, so the same
// coordinator first fails and then succeeds without any call from the user.
TEST(ProductCoordinatorLaunchTest, TransientRestoreFailureRetriesWhenTheNetworkReturns)
{
    CoordinatorFixture f;
    bool online = false;
    f.session->onRestore = [&]() -> QCoro::Task<std::optional<AccountSummary>> {
        if (!online)
            throw AuthenticationServiceError::serviceUnavailable();
        co_return accountWithIdentity();
    };
    // Permissions and the onboarding record are set before launch so that the second restore,
    // which the test does not start itself, can go straight to ready.
    f.permissions->current = permissionsOf(ready, ready, ready, ready);
    f.onboarding->completed.push_back(*accountWithIdentity().identity);
    f.launchSignedOut();
    EXPECT_EQ(f.c().phase(), ProductPhase::signedOut());
    EXPECT_EQ(f.c().formMessage(), QStringLiteral("服务暂时不可用，请稍后重试"));

    online = true;
    // The clock is not advanced in this test, so the second restore comes from the network's
    // return and not from the back-off.
    f.network->regain();
    ASSERT_TRUE(runUntil([&] { return f.c().phase() == ProductPhase::ready(); }));
    EXPECT_EQ(f.session->restoreCount, 2);
    // A restored session is not installed anew and no code is requested: the retry goes through
    // restore, not through the sign-in path.
    EXPECT_TRUE(f.session->installed.empty());
    EXPECT_EQ(f.codeRequests, 0);
}

// Listening for the network loads the system's reachability backend: a start whose restore
// decides at once (a session, none, a refusal) never needs it; the first transient failure does.
TEST(ProductCoordinatorLaunchTest, TheNetworkIsListenedToOnlyAfterATransientRestoreFailure)
{
    // Each row carries a whole handler rather than just an error to throw, since two of the
    // outcomes are not errors.
    const struct {
        const char* name;
        std::function<QCoro::Task<std::optional<AccountSummary>>()> restore;
        int listenersAfterLaunch;
    } cases[] = {
        { "restored", []() -> QCoro::Task<std::optional<AccountSummary>> { co_return accountWithIdentity(); },
            0 },
        { "nothing stored", []() -> QCoro::Task<std::optional<AccountSummary>> { co_return std::nullopt; },
            0 },
        { "refused",
            []() -> QCoro::Task<std::optional<AccountSummary>> {
                throw AuthenticationServiceError(AuthenticationServiceError::Code::protocolViolation);
                co_return std::nullopt;
            },
            0 },
        { "service unavailable",
            []() -> QCoro::Task<std::optional<AccountSummary>> {
                throw AuthenticationServiceError::serviceUnavailable();
                co_return std::nullopt;
            },
            1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CoordinatorFixture f;
        f.session->onRestore = c.restore;
        // Building the coordinator must not subscribe by itself. Without this check, a listener
        // added that early would be blamed on the launch.
        EXPECT_EQ(f.network->listeners(), 0);
        // Used for the restored row as well: the handler set above decides how the launch ends.
        f.launchSignedOut();
        EXPECT_EQ(f.network->listeners(), c.listenersAfterLaunch);
    }
}

// Once listening, further failures and retries add no second listener: one regain, one restore.
TEST(ProductCoordinatorLaunchTest, RetriesAfterTheBackOffKeepOneNetworkListener)
{
    CoordinatorFixture f;
    // Tested before it is lowered, so 2 gives two failures and then a success: the launch fails,
    // the attempt after the back-off fails, and the one after the network returns succeeds.
    int failuresLeft = 2;
    f.session->onRestore = [&]() -> QCoro::Task<std::optional<AccountSummary>> {
        if (failuresLeft-- > 0)
            throw AuthenticationServiceError::serviceUnavailable();
        co_return accountWithIdentity();
    };
    f.launchSignedOut();
    // Exactly the first delay is enough to start the second attempt. It fails too, which is the
    // moment when a second listener could be added.
    f.clock->advance(SessionRestoreRetry::firstDelay);
    ASSERT_TRUE(runUntil([&] { return f.session->restoreCount == 2; }));
    EXPECT_EQ(f.network->listeners(), 1);
    f.network->regain();
    ASSERT_TRUE(runUntil([&] { return f.session->restoreCount == 3; }));
    // One more turn gives a doubled listener the chance to start its own restore. The count
    // staying at 3 shows that there was none.
    runOneTurn();
    EXPECT_EQ(f.session->restoreCount, 3);
}

// Three failures, each asking for a wait of 100000 s, followed by a success. With the cap the
// attempts fall at 0, 60, 120 and 180 s on the fake clock.
TEST(ProductCoordinatorLaunchTest, TransientRestoreFailureRetriesAfterABoundedBackOff)
{
    CoordinatorFixture f;
    int failuresLeft = 3;
    f.session->onRestore = [&]() -> QCoro::Task<std::optional<AccountSummary>> {
        if (failuresLeft-- > 0)
            throw AuthenticationServiceError::tooManyRequests(100000);
        co_return accountWithIdentity();
    };
    f.launchSignedOut();
    EXPECT_EQ(f.session->restoreCount, 1);
    // A server-sent wait longer than a minute is capped at a minute.
    f.clock->advance(59s);
    EXPECT_EQ(f.session->restoreCount, 1);
    f.clock->advance(1s);
    runOneTurn();
    EXPECT_EQ(f.session->restoreCount, 2);
    // The second failure brings the same long wait and is capped again, so the delay stays at one
    // minute instead of growing.
    f.clock->advance(60s);
    runOneTurn();
    EXPECT_EQ(f.session->restoreCount, 3);
    f.clock->advance(60s);
    // Only the kind is compared, because the exact step depends on permissions this test does not
    // set.
    ASSERT_TRUE(runUntil([&] { return f.c().phase().kind() == ProductPhase::Kind::onboarding; }));
    EXPECT_EQ(f.session->restoreCount, 4);
    // Nothing more is scheduled once restored.
    f.clock->advance(120s);
    runOneTurn();
    EXPECT_EQ(f.session->restoreCount, 4);
}

// Two separate coordinators, both given the two triggers that start a retry elsewhere: the
// network's return and the passing of time. The first has nothing to retry after a final refusal,
// the second had a retry pending until the user asked for a code.
TEST(ProductCoordinatorLaunchTest, NoRetryAfterARefusalOrOnceTheUserSignsIn)
{
    {
        CoordinatorFixture f;
        f.session->onRestore = []() -> QCoro::Task<std::optional<AccountSummary>> {
            throw AuthenticationServiceError(AuthenticationServiceError::Code::protocolViolation);
            co_return std::nullopt;
        };
        f.launchSignedOut();
        f.network->regain();
        // Twice the one-minute cap, so a retry left on the clock would be due by now.
        f.clock->advance(120s);
        runOneTurn();
        EXPECT_EQ(f.session->restoreCount, 1);
    }
    {
        CoordinatorFixture f;
        f.session->onRestore = []() -> QCoro::Task<std::optional<AccountSummary>> {
            throw AuthenticationServiceError::serviceUnavailable();
            co_return std::nullopt;
        };
        f.launchSignedOut();
        f.answerRequestsWithChallenge();
        f.c().setPhone(validPhone);
        // Asking for a code is what ends the retrying. From here on the user is signing in by
        // hand.
        runUntilFinished(f.c().requestSMSCode());
        f.network->regain();
        f.clock->advance(120s);
        runOneTurn();
        EXPECT_EQ(f.session->restoreCount, 1);
        // The challenge is still there, so neither trigger disturbed the form the user is filling
        // in.
        EXPECT_TRUE(f.c().activeSMSChallenge());
    }
}

} // namespace
} // namespace vantro::test
