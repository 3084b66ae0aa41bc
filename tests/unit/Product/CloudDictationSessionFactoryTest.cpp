/*
 * Runs the cloud session factory against a WebSocket server on loopback and checks the token it
 * accepts, the client it hands out and the connection that client opens. Making a session asks the
 * token provider for a token but contacts no server; a connection is attempted only when a test
 * calls start on the session's client. The fixture's authority supplies both the server's TLS
 * configuration and the client's, so the two verify against each other. Where a test does reach
 * the server, it cancels the client before it awaits the pending start task, which then ends in
 * RealtimeDictationError.
 */
#include "Product/CloudDictationSessionFactory.h"
#include "Domain/AppDependencyError.h"
#include "Domain/FakeDictationAccessTokenProvider.h"
#include "Streaming/StreamingDictationClient.h"
#include "support/EventLoop.h"
#include "support/LoopbackWebSocketServer.h"
#include "support/PlaintextLoopbackPermit.h"
#include "support/ScopedDefaultTLSConfiguration.h"
#include "support/TestCertificateAuthority.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vantro {
namespace {

using test::FakeDictationAccessTokenProvider;

TextOptimizationPrompt testPrompt()
{
    // The slash in the content goes out in the start message's JSON as \/, and the connection test
    // below searches for that escaped form.
    return { QStringLiteral("v5"), QStringLiteral("abc123"), 9, QStringLiteral("整理/文本") };
}

class CloudDictationSessionFactoryTest : public ::testing::Test {
protected:
    // A failed assertion here stops the test body from running, so the tests can rely on a
    // listening server.
    void SetUp() override { ASSERT_TRUE(server.listen(authority.serverConfiguration())); }

    // The prompt loader captures the fixture, so a factory made here must not be used after the
    // test ends. Each load is counted in promptLoads.
    CloudDictationSessionFactory makeFactory()
    {
        ProductConfiguration configuration;
        // This path does not survive into the request: the upgrade is expected at
        // /v2/realtime-dictations.
        configuration.realtimeBaseURL = server.url(QStringLiteral("/some/path"));
        return CloudDictationSessionFactory(configuration, provider, authority.clientConfiguration(), [this] {
            ++promptLoads;
            return testPrompt();
        });
    }

    TestCertificateAuthority authority;
    LoopbackWebSocketServer server;
    // Shared with the factory, so a token or error set here after the factory is built still
    // affects the next session it makes.
    std::shared_ptr<FakeDictationAccessTokenProvider> provider
        = std::make_shared<FakeDictationAccessTokenProvider>();
    int promptLoads = 0;
};

// White space is stripped from both ends, Unicode spaces and line separators included, and what is
// left must then match the bearer token form as a whole. So " \t tok-1 \r\n" becomes "tok-1",
// while "tok\r\nX-Injected: 1" still has a break in its middle after trimming and is refused.
TEST_F(CloudDictationSessionFactoryTest, TrimsTheTokenAndRefusesAnyThatIsNotABearerToken)
{
    const struct {
        QString received;
        std::optional<QString> expected; // nothing: invalidAccessToken
    } cases[] = {
        { QStringLiteral("tok.EN-1_~+/=="), QStringLiteral("tok.EN-1_~+/==") },
        { QStringLiteral(" \t tok-1 \r\n"), QStringLiteral("tok-1") },
        { QStringLiteral("\u3000tok-1\u2028"), QStringLiteral("tok-1") },
        { QString(), std::nullopt },
        { QStringLiteral(" \n "), std::nullopt },
        { QStringLiteral("tok 1"), std::nullopt },
        { QStringLiteral("tok\n1"), std::nullopt },
        { QStringLiteral("tok\u00A01"), std::nullopt },
        { QStringLiteral("tok\r\nX-Injected: 1"), std::nullopt },
        { QStringLiteral("tok,1"), std::nullopt },
        { QStringLiteral("tok\"1"), std::nullopt },
        { QStringLiteral("tok=1"), std::nullopt },
        { QStringLiteral("=tok"), std::nullopt },
        { QStringLiteral("tök"), std::nullopt },
        { QStringLiteral("tok\u200B1"), std::nullopt },
        { QStringLiteral("tok\u00001"), std::nullopt },
    };
    const CloudDictationSessionFactory factory = makeFactory();
    for (const auto& c : cases) {
        provider->token = c.received;
        const std::string name = c.received.toStdString();
        if (c.expected) {
            const DictationStreamingSession session = test::runUntilFinished(factory.makeSession());
            EXPECT_EQ(session.accessToken, *c.expected) << name;
            EXPECT_EQ(session.backend, DictationBackend::vantroCloud) << name;
            EXPECT_NE(std::dynamic_pointer_cast<StreamingDictationClient>(session.client), nullptr) << name;
        } else {
            EXPECT_THROW(test::runUntilFinished(factory.makeSession()), AppDependencyError) << name;
        }
    }
    // The provider is asked once per case, the refused ones included, and a refused token does not
    // lead to a refresh.
    EXPECT_EQ(provider->accessTokenCalls, int(std::size(cases)));
    EXPECT_EQ(provider->refreshCalls, 0);
}

TEST_F(CloudDictationSessionFactoryTest, PassesTheTokenProvidersErrorOnUnchanged)
{
    // Being local to this test, the type can only come from the provider's stored error.
    // EXPECT_THROW would fail if the factory translated it, for example into AppDependencyError.
    struct SignedOut : std::runtime_error {
        SignedOut()
            : std::runtime_error("signed out")
        {
        }
    };
    provider->error = std::make_exception_ptr(SignedOut());
    // The temporary factory lives until the end of the full expression, so it outlasts the task
    // being run to completion.
    EXPECT_THROW(test::runUntilFinished(makeFactory().makeSession()), SignedOut);
}

TEST_F(CloudDictationSessionFactoryTest, GivesEveryDictationItsOwnConnectionToTheConfiguredService)
{
    // The padding shows that the header is built from the trimmed token: the server must see
    // exactly "Bearer tok-1".
    provider->token = QStringLiteral("  tok-1\n");
    const CloudDictationSessionFactory factory = makeFactory();
    const DictationStreamingSession first = test::runUntilFinished(factory.makeSession());
    const DictationStreamingSession second = test::runUntilFinished(factory.makeSession());
    ASSERT_NE(first.client, nullptr);
    ASSERT_NE(first.client, second.client);

    // Neither session is started by the factory.
    EXPECT_TRUE(server.upgradeRequests().isEmpty());

    // The co_return makes each empty lambda a coroutine that yields a finished task, which is the
    // return type the callbacks need.
    const auto noPartial = [](QString) -> QCoro::Task<> { co_return; };
    const auto noOrganizing = []() -> QCoro::Task<> { co_return; };
    // The tasks are kept instead of awaited, so both dictations are under way together and must
    // show up as two separate server sessions.
    QCoro::Task<> startingFirst
        = first.client->start(first.accessToken, RealtimeSessionMode::smart, noPartial, noOrganizing);
    QCoro::Task<> startingSecond
        = second.client->start(second.accessToken, RealtimeSessionMode::verbatim, noPartial, noOrganizing);
    // Two waits are needed before the checks: first for both sessions to exist, then for each to
    // have received a message, because first() is called on each list of messages below.
    ASSERT_TRUE(test::runUntil([&] { return server.sessions().size() == 2; }));
    for (LoopbackWebSocketSession* session : server.sessions())
        ASSERT_TRUE(test::runUntil([&] { return !session->received().isEmpty(); }));

    for (const LoopbackHttpRequest& upgrade : server.upgradeRequests()) {
        EXPECT_EQ(upgrade.target, "/v2/realtime-dictations");
        EXPECT_EQ(upgrade.header("Authorization"), "Bearer tok-1");
    }
    // The smart dictation's start carries the prompt the factory was given.
    EXPECT_EQ(promptLoads, 1);
    // The server may list the sessions in either order, so each is reduced to a label and the
    // labels are sorted before comparing. Only the smart start should contain the prompt.
    QStringList modes;
    for (const LoopbackWebSocketSession* session : server.sessions()) {
        const QString start = session->received().first().text;
        modes.append(start.contains(QStringLiteral(R"("content":"整理\/文本")"))
                ? QStringLiteral("smart+prompt")
                : QStringLiteral("plain"));
    }
    modes.sort();
    EXPECT_EQ(modes, (QStringList { QStringLiteral("plain"), QStringLiteral("smart+prompt") }));

    // Cancelling comes first because the start tasks are still pending; awaiting them before that
    // could wait for as long as the dictation stays open.
    test::runUntilFinished(first.client->cancel());
    test::runUntilFinished(second.client->cancel());
    EXPECT_THROW(test::runUntilFinished(std::move(startingFirst)), RealtimeDictationError);
    EXPECT_THROW(test::runUntilFinished(std::move(startingSecond)), RealtimeDictationError);
}

// A factory given no configuration of its own takes the process's default when a session is
// made, not when the factory is; the peer is verified against it all the same: the service whose
// authority the default trusts by then is reached, one signed by another authority is refused.
TEST_F(CloudDictationSessionFactoryTest, TheDefaultConfigurationIsTakenWhenASessionIsMadeAndStillVerifies)
{
    provider->token = QStringLiteral("tok-1");
    const auto noPartial = [](QString) -> QCoro::Task<> { co_return; };
    const auto noOrganizing = []() -> QCoro::Task<> { co_return; };
    ProductConfiguration configuration;
    configuration.realtimeBaseURL = server.url(QStringLiteral("/some/path"));
    // An authority that did not sign the server's certificate, so trusting it alone must make the
    // handshake fail.
    const TestCertificateAuthority stranger;
    for (const bool trusted : { false, true }) {
        SCOPED_TRACE(trusted ? "the service's authority trusted" : "another authority trusted");
        // Built before the default is replaced on the next line. A factory that captured the
        // default in its constructor would miss the trusted authority, and the second pass would
        // fail.
        const CloudDictationSessionFactory factory(configuration, provider);
        const test::ScopedDefaultTLSConfiguration scoped(
            (trusted ? authority : stranger).clientConfiguration());
        const DictationStreamingSession session = test::runUntilFinished(factory.makeSession());
        // The server is shared by both passes, so requests are counted relative to this point.
        const qsizetype before = server.upgradeRequests().size();
        QCoro::Task<> starting = session.client->start(
            session.accessToken, RealtimeSessionMode::verbatim, noPartial, noOrganizing);
        if (trusted) {
            EXPECT_TRUE(test::runUntil([&] { return server.upgradeRequests().size() == before + 1; }));
            test::runUntilFinished(session.client->cancel());
            EXPECT_THROW(test::runUntilFinished(std::move(starting)), RealtimeDictationError);
        } else {
            // The handshake fails before any request is written, so none can arrive later.
            EXPECT_THROW(test::runUntilFinished(std::move(starting)), RealtimeDictationError);
            EXPECT_EQ(server.upgradeRequests().size(), before);
        }
    }
}

// Uses a server without TLS and two factories that differ only in their transport policy, so the
// policy alone accounts for the different outcomes.
TEST(CloudDictationSessionFactoryPolicyTest, TheConfiguredPolicyDecidesWhetherAPlainAddressIsReached)
{
    LoopbackWebSocketServer plain;
    ASSERT_TRUE(plain.listen());
    auto provider = std::make_shared<FakeDictationAccessTokenProvider>();
    provider->token = QStringLiteral("tok-1");
    const auto noPartial = [](QString) -> QCoro::Task<> { co_return; };
    const auto noOrganizing = []() -> QCoro::Task<> { co_return; };

    const struct {
        const char* name;
        TransportSecurityPolicy policy;
        bool reaches;
    } cases[] = {
        { "product policy", TransportSecurityPolicy::encryptedOnly(), false },
        { "test policy", PlaintextLoopbackPermit::policy(), true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProductConfiguration configuration;
        configuration.realtimeBaseURL = plain.url();
        configuration.transportSecurity = c.policy;
        const CloudDictationSessionFactory factory(configuration, provider);
        const DictationStreamingSession session = test::runUntilFinished(factory.makeSession());
        const qsizetype before = plain.upgradeRequests().size();
        QCoro::Task<> starting = session.client->start(
            session.accessToken, RealtimeSessionMode::verbatim, noPartial, noOrganizing);
        if (c.reaches) {
            EXPECT_TRUE(test::runUntil([&] { return plain.upgradeRequests().size() == before + 1; }));
            test::runUntilFinished(session.client->cancel());
            EXPECT_THROW(test::runUntilFinished(std::move(starting)), RealtimeDictationError);
        } else {
            // A try block replaces EXPECT_THROW here because the error's code has to be inspected
            // as well as its type. Returning normally is recorded as a failure.
            try {
                test::runUntilFinished(std::move(starting));
                ADD_FAILURE() << "started over a plain address";
            } catch (const RealtimeDictationError& error) {
                EXPECT_EQ(error.code(), RealtimeDictationError::Code::serviceUnavailable);
            }
            // Keeps the event loop turning for a moment, so that a request still on its way would
            // be counted before the comparison.
            test::runFor(std::chrono::milliseconds(50));
            EXPECT_EQ(plain.upgradeRequests().size(), before);
        }
    }
}

} // namespace
} // namespace vantro
