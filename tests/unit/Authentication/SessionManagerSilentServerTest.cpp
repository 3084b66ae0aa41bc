/*
 * Checks that logging out ends an account call the server has received but not answered. Each case
 * installs a session, starts one call over the real transport, waits until the loopback server has
 * it, and only then logs out. The pending call must end with CancellationError within seconds, and
 * the server must have seen just two requests: the silent one and the logout.
 */
#include "API/NetworkAPITransport.h"
#include "Authentication/OpenAPIAuthenticationService.h"
#include "Authentication/SessionManager.h"
#include "Support/CancellationError.h"
#include "Support/FakeWallClock.h"

#include "SessionManagerTestSupport.h"
#include "support/EventLoop.h"
#include "support/InMemoryCredentialStore.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestCertificateAuthority.h"

#include <gtest/gtest.h>

#include <functional>

namespace vantro {
namespace {

using namespace std::chrono_literals;

// The production service over the real transport, against a server that takes the account
// calls and never answers them. Ending the session must stop such a call at once: its
// outcome no longer matters, and the transport's own time-outs are a minute and more.
struct SilentCallCase {
    // Also the suffix of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    QByteArray silentPath;
    std::function<QCoro::Task<>(SessionManager&)> call;
};

void PrintTo(const SilentCallCase& c, std::ostream* out)
{
    *out << c.name;
}

class SessionManagerSilentServerTest : public ::testing::TestWithParam<SilentCallCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listen(authority.serverConfiguration()));
        server.setHandler([](const LoopbackHttpRequest& request) {
            // Compared with the whole request target. The ten minutes far outlast the three
            // seconds the test waits, while everything else, the logout included, gets an
            // immediate 204.
            if (request.target == GetParam().silentPath)
                return LoopbackHttpResponse::status(200).delayBefore(10min);
            return LoopbackHttpResponse::status(204);
        });
        NetworkAPITransport::Options options;
        options.sslConfiguration = authority.clientConfiguration();
        auto service = std::make_shared<OpenAPIAuthenticationService>(server.url(),
            std::make_shared<NetworkAPITransport>(options),
            AuthenticationDiagnosticLogger([](auto, const QString&, const QString&) {}), clock);
        manager = std::make_unique<SessionManager>(
            service, std::make_shared<test::InMemoryCredentialStore>(), server.url(), clock,
            [] { return QStringLiteral("request-1"); }, std::chrono::seconds(30),
            [](AuthenticationServiceError) -> QCoro::Task<> { co_return; });
        test::runUntilFinished(manager->install(test::SessionManagerFixture::verified()));
    }

    TestCertificateAuthority authority;
    LoopbackHttpServer server;
    std::shared_ptr<FakeWallClock> clock = std::make_shared<FakeWallClock>();
    // Declared last so that it is destroyed first, while the server and the clock still exist.
    std::unique_ptr<SessionManager> manager;
};

TEST_P(SessionManagerSilentServerTest, SigningOutStopsTheUnansweredCall)
{
    QCoro::Task<> call = GetParam().call(*manager);
    // Without this wait the logout could overtake the call, and the test would show nothing about
    // a request already under way.
    ASSERT_TRUE(test::runUntil([&] { return !server.requests().isEmpty(); }));
    EXPECT_EQ(server.requests().first().target, GetParam().silentPath);
    EXPECT_FALSE(call.isReady());

    test::runUntilFinished(manager->logout());
    // Seconds at most, where the transport alone would wait a minute for the first byte.
    EXPECT_THROW(test::runUntilFinished(std::move(call), 3s), CancellationError);
    // Exactly two: neither a repeat of the stopped call nor a token refresh, which the fresh 900 s
    // token does not need.
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests().last().target, "/v1/auth/logout");
}

INSTANTIATE_TEST_SUITE_P(Calls, SessionManagerSilentServerTest,
    ::testing::Values(SilentCallCase { "Restore", "/v1/auth/me",
                          [](SessionManager& manager) -> QCoro::Task<> { co_await manager.restore(); } },
        SilentCallCase { "ResolveAccountIdentity", "/v1/auth/account-context",
            [](SessionManager& manager) -> QCoro::Task<> { co_await manager.resolveAccountIdentity(); } }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vantro
