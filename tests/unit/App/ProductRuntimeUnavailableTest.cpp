/*
 * Checks what the application does when it has no usable service configuration. The placeholder
 * collaborators are first awaited directly, to fix which operations fail, which end quietly and
 * which return an "unavailable" value. The runtime is then built whole, once through the
 * unavailable factory and once through the bootstrap with refused dictionaries, and must stay in
 * the setup-unavailable phase through a toggle or a launch. Tasks are driven to their end on a
 * local event loop, so a failure shows up as an exception or a state, not as a timeout.
 */
#include "App/ProductRuntime.h"
#include "App/ProductionDictationRuntime.h"
#include "Authentication/AuthenticationServiceError.h"
#include "Platform/Defaults/InMemoryUserDefaults.h"
#include "Product/ProductCoordinator.h"
#include "App/Unconfigured/ProductUnavailableAuthentication.h"
#include "App/Unconfigured/ProductUnavailableCapture.h"
#include "App/Unconfigured/ProductUnavailableHotkeyMonitor.h"
#include "App/Unconfigured/ProductUnavailablePermissions.h"
#include "App/Unconfigured/ProductUnavailableSession.h"
#include "App/Unconfigured/ProductUnavailableStream.h"
#include "App/Unconfigured/ProductUnavailableTarget.h"
#include "support/EventLoop.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace vantro {
namespace {

using Code = AuthenticationServiceError::Code;

// The error code an awaited call fails with; none when it succeeds.
template <typename T> std::optional<Code> failureOf(QCoro::Task<T> task)
{
    // The caller has already created the task when this runs, so what is caught here comes from
    // awaiting it. An error of another type is not translated and fails the test. The task's value
    // is dropped: none means just that nothing was thrown.
    try {
        test::runUntilFinished(std::move(task));
    } catch (const AuthenticationServiceError& error) {
        return error.code();
    }
    return std::nullopt;
}

TEST(ProductRuntimeUnavailableTest, PlaceholdersFailOnAwaitAsTheServiceBeingUnavailable)
{
    ProductUnavailableSession session;
    ProductUnavailableAuthentication authentication;
    ProductUnavailableCapture capture;
    ProductUnavailableStream stream;
    struct Case {
        const char* name;
        std::function<std::optional<Code>()> call;
        std::optional<Code> expected;
    };
    // The lambdas delay each call until the loop reaches it under its own trace name. Work that
    // needs a service fails, while the logouts, the stream's cancel and the capture's preflight
    // must end without an error, so that cleaning up never adds a failure of its own. The SMS
    // request is the one row that expects a protocol violation.
    const Case cases[] = {
        { "session token", [&] { return failureOf(session.accessToken()); }, Code::serviceUnavailable },
        { "session refresh", [&] { return failureOf(session.refreshAccessToken(QStringLiteral("t"))); },
            Code::serviceUnavailable },
        { "session identity", [&] { return failureOf(session.resolveAccountIdentity()); },
            Code::serviceUnavailable },
        { "session logout", [&] { return failureOf(session.logout()); }, std::nullopt },
        { "sms request",
            [&] { return failureOf(authentication.requestSMSChallenge(MainlandPhone(u"13800138000"), {})); },
            Code::protocolViolation },
        { "account",
            [&] { return failureOf(authentication.currentAccount(SecretString(QStringLiteral("a")), {})); },
            Code::serviceUnavailable },
        { "service logout",
            [&] { return failureOf(authentication.logout(SecretString(QStringLiteral("a")), {})); },
            std::nullopt },
        { "capture preflight", [&] { return failureOf(capture.preflight()); }, std::nullopt },
        { "capture start", [&] { return failureOf(capture.start(DictationAudioLevelHandler {})); },
            Code::serviceUnavailable },
        { "stream send", [&] { return failureOf(stream.send(QByteArray(4, 'x'))); },
            Code::serviceUnavailable },
        { "stream result", [&] { return failureOf(stream.finishResult()); }, Code::serviceUnavailable },
        { "stream cancel", [&] { return failureOf(stream.cancel()); }, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), c.expected);
    }
    // Compared directly, because failureOf would also give none for a restore that returned a
    // value. Here it must both succeed and find nothing.
    EXPECT_EQ(test::runUntilFinished(session.restore()), std::nullopt);

    // Calling a failing placeholder does not throw; only awaiting it does.
    EXPECT_NO_THROW({ auto pending = session.accessToken(); });
}

TEST(ProductRuntimeUnavailableTest, TargetMonitorAndPermissionsNeverTouchTheSystem)
{
    ProductUnavailableTarget target;
    // The target answers with an outcome instead of throwing, so the caller gets a value to branch
    // on.
    EXPECT_EQ(
        test::runUntilFinished(target.capture()).kind(), DictationTargetCaptureOutcome::Kind::unavailable);

    ProductUnavailableHotkeyMonitor monitor;
    bool called = false;
    const ShortcutRegistrationResult result
        = monitor.start(ProductShortcut::defaultFn(), [&] { called = true; });
    // A refusal is returned at once, and the handler must not have been run as part of the
    // attempt.
    EXPECT_EQ(result.failure(), ShortcutRegistrationFailure::unavailable);
    EXPECT_FALSE(called);

    ProductUnavailablePermissions permissions;
    // A default snapshot with the voice test alone marked ready. The two requests and the
    // completed voice test must return this same snapshot, so asking for a permission changes
    // nothing.
    ProductPermissionSnapshot expected;
    expected.voiceTest = ProductSetupState::ready;
    EXPECT_EQ(test::runUntilFinished(permissions.snapshot()), expected);
    EXPECT_EQ(test::runUntilFinished(permissions.requestMicrophone()), expected);
    EXPECT_EQ(test::runUntilFinished(permissions.requestAccessibility()), expected);
    EXPECT_EQ(test::runUntilFinished(permissions.completeVoiceTest()), expected);
}

TEST(ProductRuntimeUnavailableTest, StartsInSetupUnavailableAndADictationNeverReachesAService)
{
    auto defaults = std::make_shared<InMemoryUserDefaults>();
    auto runtime = ProductRuntime::unavailable(defaults);
    EXPECT_EQ(runtime->coordinator().phase().kind(), ProductPhase::Kind::setupUnavailable);
    EXPECT_FALSE(runtime->coordinator().account().has_value());

    // The engine is real: a toggle runs, asks the placeholder session for a token and ends
    // without any capture or stream having started.
    test::runUntilFinished(runtime->dictation().toggle());
    // The end of the toggle is not taken as the end of the dictation: the loop keeps turning until
    // the state has left both starting and listening.
    ASSERT_TRUE(test::runUntil([&] {
        const auto kind = runtime->dictation().state().kind();
        return kind != DictationState::Kind::starting && kind != DictationState::Kind::listening;
    }));
    EXPECT_NE(runtime->dictation().state().kind(), DictationState::Kind::listening);
    EXPECT_EQ(runtime->coordinator().phase().kind(), ProductPhase::Kind::setupUnavailable);

    // Terminating a second time must also finish, so a repeated request to quit cannot hang.
    test::runUntilFinished(runtime->terminate());
    test::runUntilFinished(runtime->terminate());
    EXPECT_TRUE(runtime->isTerminating());
}

TEST(ProductRuntimeUnavailableTest, ARefusedConfigurationBootstrapsTheRuntimeWithoutServiceAndWritesNoLog)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // Kept so the process environment can be put back for the tests that follow. A variable that
    // was not set gives a null array, which differs from one set to an empty value.
    const QByteArray state = qgetenv("XDG_STATE_HOME");
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    // Redirected before the first bootstrap, so that files placed under the state and
    // configuration homes land in the temporary directory.
    qputenv("XDG_STATE_HOME", home.filePath(QStringLiteral("state")).toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());

    // A credential-like key refuses the whole dictionary, valid origins or not.
    const QJsonObject refused {
        { QStringLiteral("HALVORANE_API_BASE_URL"), QStringLiteral("https://api.example.test") },
        { QStringLiteral("HALVORANE_REALTIME_BASE_URL"), QStringLiteral("wss://rt.example.test") },
        { QStringLiteral("API_KEY"), QStringLiteral("x") },
    };
    for (const QJsonObject& info : { QJsonObject {}, refused }) {
        auto runtime = ProductRuntime::bootstrap(info);
        EXPECT_EQ(runtime->coordinator().phase().kind(), ProductPhase::Kind::setupUnavailable);
        EXPECT_FALSE(runtime->hasDiagnostics());
        EXPECT_FALSE(runtime->hasUpdates());
        test::runUntilFinished(runtime->launch());
        EXPECT_EQ(runtime->coordinator().phase().kind(), ProductPhase::Kind::setupUnavailable);
        test::runUntilFinished(runtime->terminate());
    }
    // Asked while the variables still point into the temporary directory; after they are restored,
    // the path could name a real log of the user.
    EXPECT_FALSE(QFile::exists(AuthenticationDiagnosticLogger::defaultFileURL()));

    for (const auto& [name, value] :
        { std::pair { "XDG_STATE_HOME", state }, std::pair { "XDG_CONFIG_HOME", config } }) {
        // Null means the variable did not exist, so it is removed. Writing the null array back
        // would leave it existing but empty.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
}

} // namespace
} // namespace vantro
