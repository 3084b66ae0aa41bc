// Signing in without a usable keyring: the verified session cannot be kept, the form says why,
// and the session the server opened for it is ended; unless there is no keyring yet and the
// user did not make one when asked, which keeps the session for the next attempt.
#include "API/NetworkAPITransport.h"
#include "Authentication/KeychainCredentialStore.h"
#include "Authentication/OpenAPIAuthenticationService.h"
#include "Authentication/SessionManager.h"
#include "Platform/Secrets/FakeSecretItemStore.h"
#include "Platform/Secrets/SecretStoreError.h"
#include "unit/Product/ProductCoordinatorFixture.h"

#include "support/LoopbackHttpServer.h"
#include "support/TestCertificateAuthority.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace vantro::test {
namespace {

using StoreCode = SecretStoreError::Code;

const QString keyringChinese = QStringLiteral("系统密钥环缺失或已锁定，请重新获取验证码");
const QString keyringEnglish = QStringLiteral("System keyring missing or locked. Get a new code");

// Every installation fails with the next scripted code, then succeeds.
void failInstallationsWith(CoordinatorFixture& f, std::vector<StoreCode> codes, int& installs)
{
    f.session->onInstall = [codes, &installs](AuthenticatedSession) -> QCoro::Task<> {
        const std::size_t attempt = static_cast<std::size_t>(installs++);
        if (attempt < codes.size())
            throw SecretStoreError(codes[attempt]);
        co_return;
    };
}

// A code sent and verified while the new session's installations fail with the scripted codes.
void verifyWhileInstallationsFail(CoordinatorFixture& f, std::vector<StoreCode> codes, int& installs)
{
    f.codeSent();
    f.answerVerificationsWith(verifiedSession);
    failInstallationsWith(f, std::move(codes), installs);
    f.c().setVerificationCode(QStringLiteral("123456"));
    runUntilFinished(f.c().verifySMSCode());
}

TEST(ProductCoordinatorKeyringTest, MissingOrLockedKeyringEndsTheNewSessionAndSaysSo)
{
    for (const StoreCode code : { StoreCode::unavailable, StoreCode::locked }) {
        SCOPED_TRACE(SecretStoreError::describe(code));
        CoordinatorFixture f;
        int installs = 0;
        verifyWhileInstallationsFail(f, { code }, installs);

        EXPECT_EQ(f.c().loginFeedback(), LoginFeedback::keyringUnavailable());
        EXPECT_FALSE(f.c().isVerifyingSMSCode());
        EXPECT_EQ(f.c().phase(), ProductPhase::signedOut());
        // The code is spent with the session: the form asks for a new one.
        EXPECT_FALSE(f.c().activeSMSChallenge());
        EXPECT_TRUE(f.c().verificationCode().isEmpty());
        ASSERT_TRUE(runUntil([&] { return !f.authentication->logoutTokens.empty(); }));
        EXPECT_EQ(f.authentication->logoutTokens, std::vector<QString> { QStringLiteral("access") });

        const LoginPresentation chinese = f.c().loginPresentation();
        EXPECT_EQ(chinese.toastMessage, keyringChinese);
        EXPECT_EQ(chinese.toastPlacement, LoginToastPlacement::topSMS);
        EXPECT_FALSE(chinese.canVerify);
        f.c().toggleLanguage();
        EXPECT_EQ(f.c().loginPresentation().toastMessage, keyringEnglish);

        EXPECT_NE(std::ranges::find(*f.logLines,
                      QStringLiteral("sms_challenge_verification presentation keyring_unavailable")),
            f.logLines->end())
            << "the log does not say why the sign-in stopped";

        // Nothing is left to install: pressing Verify again sends nothing and installs nothing.
        runUntilFinished(f.c().verifySMSCode());
        EXPECT_EQ(installs, 1);
        EXPECT_EQ(f.verifications, 1);
        EXPECT_EQ(f.authentication->logoutTokens.size(), 1u);
    }
}

// No keyring yet, and the user did not make one when asked: the form says a keyring must be
// made or unlocked, nothing is reported, the verified session and the code stay, and pressing
// Verify again installs again (asking for the keyring again) without a new verification.
TEST(ProductCoordinatorKeyringTest, AKeyringNotMadeKeepsTheSessionForTheNextAttempt)
{
    struct Case {
        const char* name;
        std::vector<StoreCode> failures;
        LoginFeedback afterSecond;
        std::size_t installs;
    };
    const Case cases[] = {
        { "made on the second attempt", { StoreCode::noKeyring }, LoginFeedback::none(), 2 },
        { "declined twice, made on the third", { StoreCode::noKeyring, StoreCode::noKeyring },
            LoginFeedback::keyringNeeded(), 3 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CoordinatorFixture f;
        int installs = 0;
        verifyWhileInstallationsFail(f, c.failures, installs);

        EXPECT_EQ(f.c().loginFeedback(), LoginFeedback::keyringNeeded());
        EXPECT_EQ(f.c().phase(), ProductPhase::signedOut());
        EXPECT_TRUE(f.c().activeSMSChallenge());
        EXPECT_EQ(f.c().verificationCode(), QStringLiteral("123456"));
        const LoginPresentation chinese = f.c().loginPresentation();
        EXPECT_EQ(chinese.toastMessage, QStringLiteral("需要系统密钥环才能保存登录：请再次点击“登录”，并在密钥环的提示中确认"));
        EXPECT_TRUE(chinese.canVerify) << "the form must let the user try again";
        f.c().toggleLanguage();
        EXPECT_EQ(f.c().loginPresentation().toastMessage,
            QStringLiteral("Signing in needs a keyring. Press Log In again and accept the keyring's prompt"));
        f.c().toggleLanguage();

        // The log says why the sign-in stopped, once for each keyring not made, and nothing more.
        EXPECT_EQ(*f.logLines,
            std::vector<QString> { QStringLiteral("sms_challenge_verification presentation keyring_needed") });

        runUntilFinished(f.c().verifySMSCode());
        EXPECT_EQ(f.c().loginFeedback(), c.afterSecond);
        if (c.afterSecond == LoginFeedback::keyringNeeded())
            runUntilFinished(f.c().verifySMSCode());
        EXPECT_EQ(f.logLines->size(), c.failures.size());
        EXPECT_EQ(static_cast<std::size_t>(installs), c.installs);
        EXPECT_EQ(f.verifications, 1); // only the installation was retried
        EXPECT_NE(f.c().phase(), ProductPhase::signedOut());
        // The user's choice, not a fault: no report, and the server session is not ended.
        EXPECT_TRUE(f.incidents().empty());
        runFor(std::chrono::milliseconds(50));
        EXPECT_TRUE(f.authentication->logoutTokens.empty());
    }
}

// The retry of a verified sign-in sends no code, so the code's age does not matter: long after
// the code expired, Log In is still enabled beside the message that says to press it, and
// pressing it installs the session. Only a new verification needs a live code.
TEST(ProductCoordinatorKeyringTest, TheKeyringRetryStaysOpenAfterTheCodeExpired)
{
    struct Case {
        const char* name;
        StoreCode failure;
        LoginFeedback shown;
    };
    const Case cases[] = {
        { "no keyring made", StoreCode::noKeyring, LoginFeedback::keyringNeeded() },
        { "the store failed", StoreCode::failed, LoginFeedback::serviceUnavailable() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CoordinatorFixture f;
        int installs = 0;
        verifyWhileInstallationsFail(f, { c.failure }, installs);
        ASSERT_EQ(f.c().loginFeedback(), c.shown);

        // Six minutes after the code was sent (it lived five); the countdown's tick looks at
        // the form's deadlines again.
        f.wallClock->advance(std::chrono::minutes(6));
        runUntilFinished(f.c().runLoginCountdown());
        EXPECT_FALSE(f.c().activeSMSChallenge());
        EXPECT_EQ(f.c().loginFeedback(), c.shown) << "the expired code replaced the message";
        for (const VantroLanguage language : { VantroLanguage::simplifiedChinese, VantroLanguage::english }) {
            if (f.c().language() != language)
                f.c().toggleLanguage();
            EXPECT_TRUE(f.c().loginPresentation().canVerify) << "Log In is grey beside the message";
        }

        runUntilFinished(f.c().verifySMSCode());
        EXPECT_EQ(installs, 2);
        EXPECT_EQ(f.verifications, 1) << "the retry verified a code again";
        EXPECT_EQ(f.c().loginFeedback(), LoginFeedback::none());
        EXPECT_NE(f.c().phase(), ProductPhase::signedOut());
    }

    // Without a session waiting, an expired code still greys Log In and says so.
    CoordinatorFixture f;
    f.codeSent();
    f.c().setVerificationCode(QStringLiteral("123456"));
    EXPECT_TRUE(f.c().loginPresentation().canVerify);
    f.wallClock->advance(std::chrono::minutes(6));
    EXPECT_FALSE(f.c().loginPresentation().canVerify);
    runUntilFinished(f.c().verifySMSCode());
    EXPECT_EQ(f.c().loginFeedback(), LoginFeedback::challengeExpired());
    EXPECT_EQ(f.verifications, 0);
}

// A refused unlock of an existing keyring is still a failure to report.
TEST(ProductCoordinatorKeyringTest, OnlyAKeyringNotMadeGoesUnreported)
{
    for (const StoreCode code : { StoreCode::locked, StoreCode::unavailable, StoreCode::failed }) {
        SCOPED_TRACE(SecretStoreError::describe(code));
        CoordinatorFixture f;
        int installs = 0;
        verifyWhileInstallationsFail(f, { code }, installs);
        ASSERT_EQ(f.incidents().size(), 1u);
        EXPECT_EQ(f.incidents().front().code, DiagnosticCode::localStateWriteFailed);
    }
}

// A stored sign-in that cannot be read because of the keyring says so, not that the service
// is unavailable.
TEST(ProductCoordinatorKeyringTest, RestoreWithoutAKeyringNamesTheKeyring)
{
    struct Case {
        const char* name;
        std::exception_ptr failure;
        QString chinese;
        QString english;
    };
    const QString keyringRestoreChinese = QStringLiteral("系统密钥环缺失或已锁定，无法读取或保存登录状态");
    const QString keyringRestoreEnglish
        = QStringLiteral("The system keyring is missing or locked, so the sign-in can't be read or saved.");
    const Case cases[] = {
        { "no keyring", std::make_exception_ptr(SecretStoreError(StoreCode::unavailable)),
            keyringRestoreChinese, keyringRestoreEnglish },
        { "locked keyring", std::make_exception_ptr(SecretStoreError(StoreCode::locked)),
            keyringRestoreChinese, keyringRestoreEnglish },
        { "other store failure", std::make_exception_ptr(SecretStoreError(StoreCode::failed)),
            QStringLiteral("服务暂时不可用，请稍后重试"),
            QStringLiteral("The service is temporarily unavailable. Please try again later.") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CoordinatorFixture f;
        f.session->onRestore = [failure = c.failure]() -> QCoro::Task<std::optional<AccountSummary>> {
            std::rethrow_exception(failure);
            co_return std::nullopt;
        };
        runUntilFinished(f.c().launch());
        EXPECT_EQ(f.c().phase(), ProductPhase::signedOut());
        EXPECT_EQ(f.c().formMessage(), c.chinese);
        f.c().toggleLanguage();
        EXPECT_EQ(f.c().formMessage(), c.english);
    }
}

// Any other failure of the store keeps the verified session for a retry of the installation
// alone, as before; a retry that then meets a missing keyring ends it.
TEST(ProductCoordinatorKeyringTest, OtherStoreFailuresKeepTheSessionForARetry)
{
    struct Case {
        const char* name;
        std::vector<StoreCode> failures;
        LoginFeedback afterRetry;
        std::vector<QString> logouts;
    };
    const Case cases[] = {
        { "store failure, then installed", { StoreCode::failed }, LoginFeedback::none(), {} },
        { "access denied, then installed", { StoreCode::denied }, LoginFeedback::none(), {} },
        { "store failure, then no keyring", { StoreCode::failed, StoreCode::unavailable },
            LoginFeedback::keyringUnavailable(), { QStringLiteral("access") } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CoordinatorFixture f;
        int installs = 0;
        verifyWhileInstallationsFail(f, c.failures, installs);
        EXPECT_EQ(f.c().loginFeedback(), LoginFeedback::serviceUnavailable());

        runUntilFinished(f.c().verifySMSCode());
        EXPECT_EQ(f.c().loginFeedback(), c.afterRetry);
        EXPECT_EQ(installs, 2);
        EXPECT_EQ(f.verifications, 1); // only the installation was retried
        if (!c.logouts.empty())
            ASSERT_TRUE(runUntil([&] { return !f.authentication->logoutTokens.empty(); }));
        EXPECT_EQ(f.authentication->logoutTokens, c.logouts);
    }
}

// The production sign-in (the real service client over TLS, the session manager, the keyring
// credential store) against a loopback server, on a computer without a Secret Service.
TEST(ProductCoordinatorKeyringTest, WithoutASecretServiceTheServerSessionIsLoggedOut)
{
    TestCertificateAuthority authority;
    LoopbackHttpServer server;
    ASSERT_TRUE(server.listen(authority.serverConfiguration()));
    const auto json = [](const QJsonObject& body) {
        LoopbackHttpResponse response = LoopbackHttpResponse::status(200);
        response.header("Content-Type", "application/json; charset=utf-8")
            .body(QJsonDocument(body).toJson(QJsonDocument::Compact));
        return response;
    };
    server.setHandler([&](const LoopbackHttpRequest& request) {
        if (request.path() == QStringLiteral("/v1/auth/sms/send"))
            return json({ { "outcome", "accepted" }, { "challengeId", challengeID },
                { "expiresInSeconds", 300 }, { "resendAfterSeconds", 60 } });
        if (request.path() == QStringLiteral("/v1/auth/sms/verify"))
            return json({ { "accountCreated", false },
                { "account", QJsonObject { { "maskedPhone", "138****5678" }, { "loggedIn", true } } },
                { "session",
                    QJsonObject { { "access",
                                      QJsonObject { { "accessToken", "server-access-1" },
                                          { "accessExpiresInSeconds", 900 }, { "deviceId", challengeID },
                                          { "sessionId", challengeID } } },
                        { "refresh",
                            QJsonObject { { "refreshToken", "server-refresh-1" },
                                { "refreshSlidingExpiresInSeconds", 2592000 } } } } } });
        return LoopbackHttpResponse::status(204);
    });

    NetworkAPITransport::Options options;
    options.sslConfiguration = authority.clientConfiguration();
    auto wallClock = std::make_shared<FakeWallClock>();
    auto service = std::make_shared<OpenAPIAuthenticationService>(server.url(),
        std::make_shared<NetworkAPITransport>(options),
        AuthenticationDiagnosticLogger([](auto, const QString&, const QString&) {}), wallClock);
    auto secrets = std::make_shared<FakeSecretItemStore>();
    secrets->failure = StoreCode::unavailable;
    auto manager = std::make_shared<SessionManager>(service,
        std::make_shared<KeychainCredentialStore>(
            secrets, QStringLiteral("com.halvorane.Vantro"), QStringLiteral("current-session")),
        server.url(), wallClock, &SessionManager::makeRequestID, std::chrono::seconds(30),
        [](AuthenticationServiceError) -> QCoro::Task<> { co_return; });

    CoordinatorFixture fakes;
    ProductCoordinator::Dependencies d;
    d.authentication = service;
    d.session = manager;
    d.permissions = fakes.permissions;
    d.microphoneCalibration = fakes.calibration;
    d.dictation = &fakes.dictation;
    d.diagnosticRecorder = fakes.recorder;
    d.onboardingCompletionStore = fakes.onboarding;
    d.cloudDisclosureStore = fakes.disclosure;
    d.allowsNewDictation = [] { return true; };
    d.wallClock = wallClock;
    d.clock = fakes.clock;
    d.loginSleep = [](std::stop_token) -> QCoro::Task<> { co_return; };
    ProductCoordinator coordinator(std::move(d));
    runUntilFinished(coordinator.launch());
    coordinator.setPhone(validPhone);
    coordinator.setTermsAccepted(true);
    runUntilFinished(coordinator.requestSMSCode(), std::chrono::seconds(20));
    ASSERT_TRUE(coordinator.activeSMSChallenge());
    coordinator.setVerificationCode(QStringLiteral("123456"));
    runUntilFinished(coordinator.verifySMSCode(), std::chrono::seconds(20));

    EXPECT_EQ(coordinator.loginFeedback(), LoginFeedback::keyringUnavailable());
    EXPECT_EQ(coordinator.loginPresentation().toastMessage, keyringChinese);
    EXPECT_EQ(coordinator.phase(), ProductPhase::signedOut());
    ASSERT_TRUE(runUntil([&] { return server.requests().size() == 3; }, std::chrono::seconds(20)));
    const LoopbackHttpRequest& logout = server.requests().last();
    EXPECT_EQ(logout.method, "POST");
    EXPECT_EQ(logout.path(), QStringLiteral("/v1/auth/logout"));
    EXPECT_EQ(logout.header("Authorization"), "Bearer server-access-1");
    EXPECT_EQ(secrets->itemCount(), 0u);
    // The manager holds nothing either: no token is handed out, the keyring is asked again.
    EXPECT_THROW(runUntilFinished(manager->accessToken()), SecretStoreError);
}

} // namespace
} // namespace vantro::test
