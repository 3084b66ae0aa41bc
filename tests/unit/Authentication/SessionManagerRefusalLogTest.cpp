// The session manager over the production service and transport, against a loopback server
// that answers one of the session's calls (the refresh of an expired access token, the
// account asked at restore, its identity), with the log file as the application writes it
// (the authentication log and the product's diagnostic channels in one file). A refusal that
// ends the session leaves one line of each kind, whoever waited for it; an answer that leaves
// the session as it was leaves none. No line holds anything of the session.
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

#include <functional>
#include <optional>
#include <vector>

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

// A call the service refuses, the words its lines name it by (the operation, and what the
// channel's line says was refused), and how many callers wait for it at once.
struct RefusedCall {
    QByteArray path;
    QByteArray operation;
    QByteArray what;
    std::function<QCoro::Task<>(SessionManager&)> call;
    int callers = 1;
};

// A dictation and the usage figures ask at the same moment, with the access token run out.
const RefusedCall refresh { "/v1/auth/refresh", "session_refresh", "the session's refresh",
    [](SessionManager& manager) -> QCoro::Task<> { co_await manager.accessToken(); }, 2 };

const RefusedCall account { "/v1/auth/me", "account_lookup", "the session's account",
    [](SessionManager& manager) -> QCoro::Task<> { co_await manager.restore(); } };

const RefusedCall identity { "/v1/auth/account-context", "account_lookup", "the session's account",
    [](SessionManager& manager) -> QCoro::Task<> { co_await manager.resolveAccountIdentity(); } };

struct RefusalCase {
    const char* name;
    const RefusedCall* call;
    LoopbackHttpResponse answer;
    Code thrown;
    // The failure word of the refusal's lines; none when the session goes on.
    std::optional<QByteArray> logged;
};

void PrintTo(const RefusalCase& c, std::ostream* out)
{
    *out << c.name;
}

class SessionManagerRefusalLogTest : public ::testing::TestWithParam<RefusalCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(directory.isValid());
        ASSERT_TRUE(server.listen(authority.serverConfiguration()));
        server.setHandler([](const LoopbackHttpRequest& request) {
            if (request.target == GetParam().call->path)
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
        // Signed in; the refresh cases come when the access token has run out.
        test::runUntilFinished(manager->install(test::SessionManagerFixture::verified(
            QStringLiteral("access-secret-1"), QStringLiteral("refresh-secret-1"), 900)));
        if (GetParam().call == &refresh)
            clock->advance(std::chrono::seconds(900));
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

TEST_P(SessionManagerRefusalLogTest, ARefusalThatEndsTheSessionLeavesItsLinesOnce)
{
    const RefusalCase& c = GetParam();
    std::vector<QCoro::Task<>> callers;
    for (int caller = 0; caller < c.call->callers; ++caller)
        callers.push_back(c.call->call(*manager));
    for (QCoro::Task<>& caller : callers) {
        try {
            test::runUntilFinished(std::move(caller), 20s);
            ADD_FAILURE() << "the call was not refused";
        } catch (const AuthenticationServiceError& refused) {
            EXPECT_EQ(refused.code(), c.thrown);
        }
    }
    int asked = 0;
    for (const LoopbackHttpRequest& request : server.requests())
        asked += request.target == c.call->path;
    // An unavailable service is asked for a refresh once more before the callers hear it.
    EXPECT_EQ(asked, c.call == &refresh && c.thrown == Code::serviceUnavailable ? 2 : 1);

    const QByteArray log = logFile();
    const QList<QByteArray> lines = log.split('\n');
    qsizetype authenticationLines = 0;
    qsizetype channelLines = 0;
    for (const QByteArray& line : lines) {
        authenticationLines += line.contains("operation=");
        channelLines += line.contains("channel=com.halvorane.macos.authentication");
    }
    if (c.logged) {
        EXPECT_EQ(invalidations, std::vector<Code> { c.thrown });
        EXPECT_TRUE(log.contains("app=1.0.2 build=2 operation=" + c.call->operation
            + " stage=presentation failure=" + *c.logged + '\n'))
            << log.toStdString();
        EXPECT_TRUE(
            log.contains("app=1.0.2 build=2 channel=com.halvorane.macos.authentication level=info the "
                         "service refused "
                + c.call->what + " (" + *c.logged + "): the session has ended\n"))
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

const LoopbackHttpResponse expired = json(401, error("SESSION_EXPIRED", QStringLiteral("会话已过期")));
const LoopbackHttpResponse replaced
    = json(401, error("SESSION_REPLACED", QStringLiteral("账号已在其他设备登录")));
const LoopbackHttpResponse disabled = json(403, error("ACCOUNT_DISABLED", QStringLiteral("账户当前不可用")));
const LoopbackHttpResponse unavailable
    = json(503, error("SERVICE_UNAVAILABLE", QStringLiteral("服务暂时不可用，请稍后再试")));

INSTANTIATE_TEST_SUITE_P(Answers, SessionManagerRefusalLogTest,
    ::testing::Values(RefusalCase { "RefreshOfAForgottenAccount", &refresh, expired,
                          Code::authenticationRequired, QByteArray("authentication_required") },
        RefusalCase { "RefreshSignedInElsewhere", &refresh, replaced, Code::sessionReplaced,
            QByteArray("session_replaced") },
        RefusalCase { "RefreshOfADisabledAccount", &refresh, disabled, Code::accountDisabled,
            QByteArray("account_disabled") },
        RefusalCase { "RefreshReplayed", &refresh,
            json(409, error("SESSION_REPLAYED", QStringLiteral("会话已失效，请重新验证手机号"))),
            Code::sessionReplayed, QByteArray("session_replayed") },
        RefusalCase { "RefreshUnavailable", &refresh, unavailable, Code::serviceUnavailable, std::nullopt },
        RefusalCase { "RestoreOfADisabledAccount", &account, disabled, Code::accountDisabled,
            QByteArray("account_disabled") },
        RefusalCase { "RestoreSignedInElsewhere", &account, replaced, Code::sessionReplaced,
            QByteArray("session_replaced") },
        RefusalCase { "RestoreUnavailable", &account, unavailable, Code::serviceUnavailable, std::nullopt },
        RefusalCase { "IdentityOfAForgottenAccount", &identity, expired, Code::authenticationRequired,
            QByteArray("authentication_required") },
        RefusalCase { "IdentityOfADisabledAccount", &identity, disabled, Code::accountDisabled,
            QByteArray("account_disabled") }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vantro
