// The session manager over the production service and transport, against a loopback server
// that answers the refresh of an expired access token, with the log file as the application
// writes it (the authentication log and the product's diagnostic channels in one file). A
// refusal that ends the session leaves one line of each kind, whoever waited for the refresh;
// an answer that leaves the session as it was leaves none. No line holds anything of the
// session.
#include "API/NetworkAPITransport.h"
#include "Authentication/OpenAPIAuthenticationService.h"
#include "Authentication/SessionManager.h"
#include "Support/DiagnosticOutput.h"
#include "Support/FakeWallClock.h"
#include "Support/LogFile.h"

#include "SessionManagerTestSupport.h"
#include "support/EventLoop.h"
#include "support/InMemoryCredentialStore.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestCertificateAuthority.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <optional>

namespace vantro {
namespace {

using namespace std::chrono_literals;
using Code = AuthenticationServiceError::Code;

LoopbackHttpResponse json(int status, const QJsonObject& body)
{
    return LoopbackHttpResponse::status(status)
        .header("Content-Type", "application/json")
        .body(QJsonDocument(body).toJson(QJsonDocument::Compact));
}

QJsonObject error(const char* code, const QString& message)
{
    return { { QStringLiteral("code"), QLatin1String(code) }, { QStringLiteral("message"), message } };
}

struct RefreshAnswerCase {
    const char* name;
    LoopbackHttpResponse answer;
    Code thrown;
    // The failure word of the refusal's lines; none when the session goes on.
    std::optional<QByteArray> logged;
};

void PrintTo(const RefreshAnswerCase& c, std::ostream* out)
{
    *out << c.name;
}

class SessionManagerRefusedRefreshLogTest : public ::testing::TestWithParam<RefreshAnswerCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(directory.isValid());
        ASSERT_TRUE(server.listen(authority.serverConfiguration()));
        server.setHandler([](const LoopbackHttpRequest& request) {
            if (request.target == "/v1/auth/refresh")
                return GetParam().answer;
            return LoopbackHttpResponse::status(204);
        });
        // What the application's start-up sets up: one file for both kinds of line.
        output.writeTo(LogFile(logPath(), AuthenticationDiagnosticLogger::productionMaximumBytes),
            QStringLiteral("1.0.2"), QStringLiteral("2"), clock);
        const AuthenticationDiagnosticLogger log = AuthenticationDiagnosticLogger::localTextFile(logPath(),
            AuthenticationDiagnosticLogger::productionMaximumBytes,
            { { QStringLiteral("CFBundleShortVersionString"), QStringLiteral("1.0.2") },
                { QStringLiteral("CFBundleVersion"), QStringLiteral("2") } },
            clock);
        NetworkAPITransport::Options options;
        options.sslConfiguration = authority.clientConfiguration();
        auto service = std::make_shared<OpenAPIAuthenticationService>(
            server.url(), std::make_shared<NetworkAPITransport>(options), log, clock);
        manager = std::make_unique<SessionManager>(
            service, store, server.url(), clock, [] { return QStringLiteral("0f0e0d0c-request"); },
            std::chrono::seconds(30),
            [this](AuthenticationServiceError ending) -> QCoro::Task<> {
                invalidations.push_back(ending.code());
                co_return;
            },
            log);
        // Signed in with an access token that has already run out: the next token asks for a
        // refresh.
        test::runUntilFinished(manager->install(test::SessionManagerFixture::verified(
            QStringLiteral("access-secret-1"), QStringLiteral("refresh-secret-1"), 0)));
    }

    QString logPath() const { return directory.filePath(QStringLiteral("state/Vantro/Vantro.log")); }

    QByteArray logFile() const
    {
        QFile file(logPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir directory;
    TestCertificateAuthority authority;
    LoopbackHttpServer server;
    DiagnosticOutput output { false };
    std::shared_ptr<FakeWallClock> clock = std::make_shared<FakeWallClock>();
    std::shared_ptr<test::InMemoryCredentialStore> store = std::make_shared<test::InMemoryCredentialStore>();
    std::vector<Code> invalidations;
    std::unique_ptr<SessionManager> manager;
};

TEST_P(SessionManagerRefusedRefreshLogTest, ARefusalThatEndsTheSessionLeavesItsLinesOnce)
{
    const RefreshAnswerCase& c = GetParam();
    // A dictation and the usage figures ask at the same moment: they share one refresh.
    QCoro::Task<QString> first = manager->accessToken();
    QCoro::Task<QString> second = manager->accessToken();
    for (QCoro::Task<QString>* waiter : { &first, &second }) {
        try {
            test::runUntilFinished(std::move(*waiter), 20s);
            ADD_FAILURE() << "the refresh was not refused";
        } catch (const AuthenticationServiceError& refused) {
            EXPECT_EQ(refused.code(), c.thrown);
        }
    }
    int refreshes = 0;
    for (const LoopbackHttpRequest& request : server.requests())
        refreshes += request.target == "/v1/auth/refresh";
    // A service that is unavailable is asked once more before the callers hear it.
    EXPECT_EQ(refreshes, c.thrown == Code::serviceUnavailable ? 2 : 1);

    const QByteArray log = logFile();
    const QList<QByteArray> lines = log.split('\n');
    qsizetype authenticationLines = 0;
    qsizetype channelLines = 0;
    for (const QByteArray& line : lines) {
        authenticationLines += line.contains("operation=session_refresh");
        channelLines += line.contains("channel=com.halvorane.macos.authentication");
    }
    if (c.logged) {
        EXPECT_EQ(invalidations, std::vector<Code> { c.thrown });
        EXPECT_TRUE(log.contains(
            "app=1.0.2 build=2 operation=session_refresh stage=presentation failure=" + *c.logged + '\n'))
            << log.toStdString();
        EXPECT_TRUE(
            log.contains("app=1.0.2 build=2 channel=com.halvorane.macos.authentication level=info the "
                         "service refused the session's refresh ("
                + *c.logged + "): the session has ended\n"))
            << log.toStdString();
        EXPECT_EQ(authenticationLines, 1) << log.toStdString();
        EXPECT_EQ(channelLines, 1) << log.toStdString();
    } else {
        EXPECT_TRUE(invalidations.empty());
        EXPECT_EQ(authenticationLines, 0) << log.toStdString();
        EXPECT_EQ(channelLines, 0) << log.toStdString();
    }
    for (const char* secret : { "access-secret-1", "refresh-secret-1", "session-1", "device-1", "138****0000",
             "0f0e0d0c-request" }) {
        EXPECT_FALSE(log.contains(secret)) << secret << " in:\n" << log.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, SessionManagerRefusedRefreshLogTest,
    ::testing::Values(RefreshAnswerCase { "ForgottenAccount",
                          json(401, error("SESSION_EXPIRED", QStringLiteral("会话已过期"))),
                          Code::authenticationRequired, QByteArray("authentication_required") },
        RefreshAnswerCase { "SignedInElsewhere",
            json(401, error("SESSION_REPLACED", QStringLiteral("账号已在其他设备登录"))),
            Code::sessionReplaced, QByteArray("session_replaced") },
        RefreshAnswerCase { "AccountDisabled",
            json(403, error("ACCOUNT_DISABLED", QStringLiteral("账户当前不可用"))), Code::accountDisabled,
            QByteArray("account_disabled") },
        RefreshAnswerCase { "Replayed",
            json(409, error("SESSION_REPLAYED", QStringLiteral("会话已失效，请重新验证手机号"))),
            Code::sessionReplayed, QByteArray("session_replayed") },
        RefreshAnswerCase { "Unavailable",
            json(503, error("SERVICE_UNAVAILABLE", QStringLiteral("服务暂时不可用，请稍后再试"))),
            Code::serviceUnavailable, std::nullopt }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vantro
