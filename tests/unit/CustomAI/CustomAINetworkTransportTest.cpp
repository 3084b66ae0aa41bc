// The custom-AI transport against a loopback TLS server standing in for an approved host:
// what it refuses before connecting, redirects, the body cap while the body arrives, the
// header map, cookies, the per-host connection limit and cancellation; and every way a
// provider cannot be reached, which a settings test shows as "Network error".
#include "CustomAI/CustomAINetworkTransport.h"
#include "API/NetworkTransportError.h"
#include "CustomAI/CustomAIProductionSettingsTester.h"
#include "CustomAI/CustomAIProviderError.h"
#include "CustomAI/CustomAIProviderHosts.h"
#include "CustomAI/CustomAIProviderService.h"
#include "CustomAI/CustomAISettingsCoordinator.h"
#include "CustomAI/CustomAISettingsCopy.h"
#include "CustomAI/CustomAITestAudioProviding.h"
#include "CustomAI/CustomAITestFailureClassification.h"
#include "Support/Attempt.h"
#include "Support/CancellationError.h"

#include "FakeCustomAISettingsStores.h"
#include "support/CustomAITestTransportPolicy.h"
#include "support/EventLoop.h"
#include "support/LoopbackHttpServer.h"
#include "support/ScopedDefaultTLSConfiguration.h"
#include "support/TestCertificateAuthority.h"

#include <QElapsedTimer>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace vantro {
namespace {

using namespace std::chrono_literals;
using test::runUntilFinished;
using Code = CustomAIProviderError::Code;

// Sends requests through the real transport to a loopback TLS server and checks both sides: what
// the caller gets back and what the server saw. The fixture's policy() routes an approved host
// name to the server's port, and request() builds a request to that name. Later tests put the
// provider service, the settings tester and the settings coordinator on top, to show that a
// network failure keeps its meaning through every layer added. This constant, 2097152 bytes, is
// the largest response limit the transport accepts.
constexpr qint64 cap = 2 * 1024 * 1024;
// The default URL in request() spells out this host's name, so the two have to change together;
// otherwise the policy would not approve the request.
const QString host = CustomAIProviderHosts::alibabaBailian;

// Runs the call and returns the provider error's code, or nothing if it succeeded. Any other
// exception, such as NetworkTransportError, passes through and fails the test, so a refusal cannot
// be mistaken for a network failure.
std::optional<Code> providerFailure(
    QCoro::Task<CustomAIHTTPResponse> task, std::chrono::milliseconds bound = 30s)
{
    try {
        runUntilFinished(std::move(task), bound);
    } catch (const CustomAIProviderError& error) {
        return error.code();
    }
    return std::nullopt;
}

class CustomAINetworkTransportTest : public ::testing::Test {
protected:
    // The port is known only once the server listens, so policy() may be called from a test body
    // but not while the fixture is being constructed.
    void SetUp() override { ASSERT_TRUE(server.listen(authority.serverConfiguration())); }

    CustomAITransportPolicy policy() const
    {
        return CustomAITestTransportPolicy::make(
            { host }, authority.clientConfiguration(), { { host, server.port() } });
    }

    // Builds a request with a JSON body and a bearer key. The default URL carries a query so that
    // a test can see it survive the trip.
    static CustomAIHTTPRequest request(
        QString url = QStringLiteral("https://dashscope.aliyuncs.com/v1/x?y=1"))
    {
        CustomAIHTTPRequest request;
        request.url = QUrl(url);
        request.headers = { { "Content-Type", "application/json" }, { "Authorization", "Bearer sk-test" } };
        request.body = R"({"a":1})";
        return request;
    }

    TestCertificateAuthority authority;
    LoopbackHttpServer server;
};

// The server must receive the path, query, headers and body just as they were built. The request
// names no method here; the transport sends it as POST.
TEST_F(CustomAINetworkTransportTest, SendsTheRequestAsBuiltToTheApprovedHost)
{
    server.enqueue(LoopbackHttpResponse::status(200).body("{}"));
    CustomAINetworkTransport transport(policy());
    const CustomAIHTTPResponse response = runUntilFinished(transport.send(request(), cap, {}));
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(response.body, "{}");
    ASSERT_EQ(server.requests().size(), 1);
    const LoopbackHttpRequest& received = server.requests().front();
    EXPECT_EQ(received.method, "POST");
    EXPECT_EQ(received.target, "/v1/x?y=1");
    EXPECT_EQ(received.header("Authorization"), "Bearer sk-test");
    EXPECT_EQ(received.header("Content-Type"), "application/json");
    EXPECT_EQ(received.body, R"({"a":1})");
}

TEST_F(CustomAINetworkTransportTest, RefusesWithoutConnectingWhatIsNotHttpsToAnApprovedHost)
{
    CustomAINetworkTransport transport(policy());
    struct Case {
        const char* name;
        QString url;
        qint64 maximum;
    };
    // Each row differs from an acceptable request in one respect. The server's own URL is turned
    // down as well, since approval goes by the host name in the request and not by where the
    // policy routes it. The last two rows sit just outside the accepted limits, 0 and 2097153
    // bytes.
    const std::vector<Case> cases {
        { "http to an approved host", QStringLiteral("http://dashscope.aliyuncs.com/v1"), cap },
        { "another host", QStringLiteral("https://api.deepseek.com/chat/completions"), cap },
        { "the loopback address itself", server.url(QStringLiteral("/v1")).toString(), cap },
        { "no URL", QString(), cap },
        { "maximum of zero", QStringLiteral("https://dashscope.aliyuncs.com/v1"), 0 },
        { "maximum above 2 MiB", QStringLiteral("https://dashscope.aliyuncs.com/v1"), cap + 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(providerFailure(transport.send(request(c.url), c.maximum, {})), Code::unapprovedEndpoint);
    }
    // Gives a connection that was started in spite of the refusal the chance to show up.
    // Connections are counted rather than requests, because even a bare handshake would be one too
    // many.
    test::drain();
    EXPECT_EQ(server.connectionCount(), 0);
}

TEST_F(CustomAINetworkTransportTest, RedirectIsReturnedNotFollowed)
{
    server.enqueue(
        LoopbackHttpResponse::status(302).header("Location", server.url("/elsewhere").toEncoded()));
    // Waits in the queue for a transport that follows the redirect; it would then return 200 and
    // "followed" instead of the 302.
    server.enqueue(LoopbackHttpResponse::status(200).body("followed"));
    CustomAINetworkTransport transport(policy());
    const CustomAIHTTPResponse response = runUntilFinished(transport.send(request(), cap, {}));
    EXPECT_EQ(response.statusCode, 302);
    EXPECT_EQ(response.headers.at("location"), server.url("/elsewhere").toString());
    // A follow-up request could still arrive after the response was returned, so the server is
    // watched a little longer.
    test::runFor(200ms);
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(CustomAINetworkTransportTest, BodyCapHoldsWhileTheBodyArrives)
{
    CustomAINetworkTransport transport(policy());
    // Exactly the maximum passes, with and without a declared length.
    server.enqueue(LoopbackHttpResponse::status(200).body(QByteArray(cap, 'a')));
    EXPECT_EQ(runUntilFinished(transport.send(request(), cap, {})).body.size(), cap);
    server.enqueue(LoopbackHttpResponse::status(200).body(QByteArray(cap, 'b')).withoutContentLength());
    EXPECT_EQ(runUntilFinished(transport.send(request(), cap, {})).body.size(), cap);

    // One byte more fails; the server then stalls for a minute before the rest, so only a
    // transport that gives up while receiving ends in time.
    struct Case {
        const char* name;
        bool declared;
        // With a declared length the server stalls before the first body byte, so the header alone
        // must be enough to give up. Without one, cap + 1 bytes arrive, and the transport has to
        // notice by counting them.
        qsizetype sentBeforeStall; // bytes of the body
    };
    for (const Case& c :
        { Case { "declared length", true, 0 }, Case { "no declared length", false, cap + 1 } }) {
        SCOPED_TRACE(c.name);
        // The body is 100 bytes over the limit, so there is still something left to send when the
        // server stalls after cap + 1 bytes.
        LoopbackHttpResponse tooLarge = LoopbackHttpResponse::status(200).body(QByteArray(cap + 100, 'c'));
        if (!c.declared)
            tooLarge.withoutContentLength();
        // The pause is counted from the start of the response, so the size of the head is added.
        // It is read after the length header has been settled above, since that changes the head.
        tooLarge.pauseAfter(tooLarge.headSize() + c.sentBeforeStall, 60s);
        server.enqueue(tooLarge);
        QElapsedTimer timer;
        timer.start();
        // The bound of 20 s lies well below the stall of 60 s, so a transport that waits for the
        // whole body runs out of time here.
        EXPECT_EQ(providerFailure(transport.send(request(), cap, {}), 20s), Code::responseTooLarge);
        EXPECT_LT(timer.elapsed(), 20000);
        // Ends the stalled response, so that the next case does not meet a connection still busy
        // with this one.
        server.dropConnections();
    }
}

// Callers look headers up by their lower-case names, whatever spelling the server used. A header
// without a value is treated as not sent, so a lookup cannot return an empty string for it.
TEST_F(CustomAINetworkTransportTest, HeadersAreLowerCasedAndEmptyOnesLeftOut)
{
    server.enqueue(LoopbackHttpResponse::status(200)
                       .header("X-Api-Status-Code", "20000000")
                       .header("X-Empty", "")
                       .body("{}"));
    CustomAINetworkTransport transport(policy());
    const CustomAIHTTPResponse response = runUntilFinished(transport.send(request(), cap, {}));
    EXPECT_EQ(response.headers.at("x-api-status-code"), "20000000");
    EXPECT_FALSE(response.headers.contains("x-empty"));
    EXPECT_FALSE(response.headers.contains("X-Api-Status-Code"));
}

TEST_F(CustomAINetworkTransportTest, NoCookieIsKeptOrSentBack)
{
    server.enqueue(LoopbackHttpResponse::status(200).header("Set-Cookie", "session=abc; Path=/").body("{}"));
    server.enqueue(LoopbackHttpResponse::status(200).body("{}"));
    // Both requests go through the same transport, since a cookie store would live as long as it
    // does. The cookie's path covers every URL on the host, so a kept cookie would be sent with
    // the second request.
    CustomAINetworkTransport transport(policy());
    runUntilFinished(transport.send(request(), cap, {}));
    runUntilFinished(transport.send(request(), cap, {}));
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_FALSE(server.requests().at(1).hasHeader("Cookie"));
}

TEST_F(CustomAINetworkTransportTest, AtMostTwoConnectionsToOneHost)
{
    // The delay keeps the first answers open while the other calls are already waiting. A handler
    // is used because all five requests get the same answer.
    server.setHandler([](const LoopbackHttpRequest&) {
        return LoopbackHttpResponse::status(200).body("{}").delayBefore(300ms);
    });
    CustomAINetworkTransport transport(policy());
    std::vector<QCoro::Task<CustomAIHTTPResponse>> calls;
    // All calls are started before the first is awaited; awaited one by one, they would never
    // compete for a connection.
    for (int index = 0; index < 5; ++index)
        calls.push_back(transport.send(request(), cap, {}));
    for (auto& call : calls)
        EXPECT_EQ(runUntilFinished(std::move(call)).statusCode, 200);
    EXPECT_EQ(server.requests().size(), 5);
    EXPECT_LE(server.connectionCount(), 2);
}

TEST_F(CustomAINetworkTransportTest, UntrustedCertificateFailsWithTheNetworkError)
{
    // The system's default trust does not include the authority made for this test, so the
    // handshake has to fail.
    const auto systemTrust = CustomAITestTransportPolicy::make(
        { host }, QSslConfiguration::defaultConfiguration(), { { host, server.port() } });
    CustomAINetworkTransport transport(systemTrust);
    try {
        runUntilFinished(transport.send(request(), cap, {}));
        ADD_FAILURE() << "accepted a certificate nobody trusts";
    } catch (const NetworkTransportError& error) {
        EXPECT_EQ(error.code(), NetworkTransportError::Code::tlsFailed);
    }
    // The handshake fails before any HTTP is sent, so the key in the Authorization header does not
    // leave the client.
    EXPECT_TRUE(server.requests().isEmpty());
}

// A policy that trusts the process's default takes it when a request is made, not when the policy
// is, and forces peer verification on it whatever it says: the server whose authority the default
// trusts by then is reached, one signed by another authority is refused before anything is sent.
TEST_F(CustomAINetworkTransportTest, TheDefaultConfigurationIsTakenAtTheRequestAndStillVerifies)
{
    // An authority that did not sign the server's certificate. Trusting it alone must be as good
    // as trusting nobody.
    const TestCertificateAuthority stranger;
    for (const bool trusted : { false, true }) {
        SCOPED_TRACE(trusted ? "the server's authority trusted" : "another authority trusted");
        // Built before the default is replaced below. A policy that copied the default at this
        // point would miss the test authority, and the trusted pass would fail.
        CustomAINetworkTransport transport(CustomAITestTransportPolicy::make(
            { host }, DeferredTLSConfiguration(), { { host, server.port() } }));
        QSslConfiguration defaults = (trusted ? authority : stranger).clientConfiguration();
        // Verification is switched off on purpose: if the transport took this setting over, the
        // pass with the stranger's authority would succeed.
        defaults.setPeerVerifyMode(QSslSocket::VerifyNone);
        const test::ScopedDefaultTLSConfiguration scoped(defaults);
        // The server serves both passes, so requests are compared with the count before this one
        // instead of with zero.
        const qsizetype before = server.requests().size();
        if (trusted) {
            server.enqueue(LoopbackHttpResponse::status(200).body("{}"));
            EXPECT_EQ(runUntilFinished(transport.send(request(), cap, {})).statusCode, 200);
            EXPECT_EQ(server.requests().size(), before + 1);
        } else {
            try {
                runUntilFinished(transport.send(request(), cap, {}));
                ADD_FAILURE() << "accepted a certificate the default does not trust";
            } catch (const NetworkTransportError& error) {
                EXPECT_EQ(error.code(), NetworkTransportError::Code::tlsFailed);
            }
            EXPECT_EQ(server.requests().size(), before);
        }
    }
}

TEST(CustomAITransportPolicyTest, TheProductPolicyTrustsTheDefaultReadWhenAskedAndAlwaysVerifies)
{
    // The product policy is created before the default changes, yet must report the authority that
    // is set afterwards, and must ask for peer verification although the default says not to.
    const CustomAITransportPolicy policy = CustomAITransportPolicy::production();
    const TestCertificateAuthority authority;
    QSslConfiguration defaults = authority.clientConfiguration();
    defaults.setPeerVerifyMode(QSslSocket::VerifyNone);
    const test::ScopedDefaultTLSConfiguration scoped(defaults);
    EXPECT_EQ(policy.tls().caCertificates(), QList<QSslCertificate> { authority.certificate() });
    EXPECT_EQ(policy.tls().peerVerifyMode(), QSslSocket::VerifyPeer);
    EXPECT_EQ(policy.approvedHosts(), CustomAIProviderHosts::all());
}

TEST_F(CustomAINetworkTransportTest, StoppingTheTokenAbortsTheRequest)
{
    server.enqueue(LoopbackHttpResponse::status(200).body("{}").delayBefore(30s));
    server.enqueue(LoopbackHttpResponse::status(200).body("next"));
    CustomAINetworkTransport transport(policy());
    std::stop_source stop;
    auto call = transport.send(request(), cap, stop.get_token());
    // Stops only after the server has the request, so that a request in flight is aborted and not
    // one that has yet to be sent.
    ASSERT_TRUE(test::runUntil([&] { return !server.requests().isEmpty(); }, 10s));
    stop.request_stop();
    // The bound of 5 s is far below the server's delay of 30 s, so the call has to end because of
    // the stop and not because the answer came.
    EXPECT_THROW(runUntilFinished(std::move(call), 5s), CancellationError);
    // Its connection slot is free again.
    EXPECT_EQ(runUntilFinished(transport.send(request(), cap, {})).body, "next");
}

// A port on the loopback address that nothing listens on: connecting is refused.
quint16 closedPort()
{
    QTcpServer probe;
    // Listening without naming a port lets the system pick a free one. If that fails the result is
    // 0, which the tests check for before they use it.
    if (!probe.listen(QHostAddress::LocalHost))
        return 0;
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// How a provider may be out of reach, and what the transport reports for it.
struct Unreachable {
    const char* name;
    // The host the request names (approved), where it is routed (no route: the name is
    // resolved), whom the client trusts, and how the server answers.
    QString host;
    std::optional<quint16> route;
    bool trustsTheServer = true;
    std::optional<LoopbackHttpResponse> answer;
    // Becomes the request's timeout. Only the server that never answers needs a short one; the
    // other cases should fail well before theirs.
    std::chrono::milliseconds inactivity = 10s;
    NetworkTransportError::Code reported;
};

TEST_F(CustomAINetworkTransportTest, EveryWayAProviderIsOutOfReachIsANetworkErrorOfTheSettingsTest)
{
    const quint16 nobody = closedPort();
    ASSERT_NE(nobody, 0);
    using Transport = NetworkTransportError::Code;
    // The top-level domain "invalid" is reserved and is not handed out, so the name cannot come to
    // belong to a real host.
    const QString nowhere = QStringLiteral("provider.vantro-test.invalid");
    // Each row reaches a different stage: connecting, resolving the name, the handshake, waiting
    // for the answer, and the answer itself. In the fourth row the server waits 30 s while the
    // request allows 300ms, so the result is timedOut rather than connectionFailed.
    const std::vector<Unreachable> cases {
        { "a closed port", host, nobody, true, std::nullopt, 10s, Transport::connectionFailed },
        { "a host no name server knows", nowhere, std::nullopt, true, std::nullopt, 10s,
            Transport::connectionFailed },
        { "a certificate nobody trusts", host, server.port(), false, std::nullopt, 10s,
            Transport::tlsFailed },
        { "a server that never answers", host, server.port(), true,
            LoopbackHttpResponse::status(200).body("{}").delayBefore(30s), 300ms, Transport::timedOut },
        { "a server that hangs up", host, server.port(), true, LoopbackHttpResponse::dropConnection(), 10s,
            Transport::connectionFailed },
        { "a connection cut inside the answer", host, server.port(), true,
            LoopbackHttpResponse::status(200).body("{\"choices\":[]}").dropAfter(12), 10s,
            Transport::connectionFailed },
    };
    for (const Unreachable& c : cases) {
        SCOPED_TRACE(c.name);
        // The answer is copied into the handler because the server keeps it for later requests.
        // The rows without an answer fail before a request is read, so they need no handler.
        if (c.answer)
            server.setHandler([answer = *c.answer](const LoopbackHttpRequest&) { return answer; });
        QHash<QString, quint16> routes;
        // Without a route the table stays empty, and the transport has to look the name up for
        // real.
        if (c.route)
            routes.insert(c.host, *c.route);
        const TestCertificateAuthority stranger;
        CustomAINetworkTransport transport(CustomAITestTransportPolicy::make(
            { c.host }, (c.trustsTheServer ? authority : stranger).clientConfiguration(), routes));
        CustomAIHTTPRequest sent = request(QStringLiteral("https://%1/v1").arg(c.host));
        sent.timeout = c.inactivity;

        // attempt() turns an exception into a value, so that one and the same error can be checked
        // by type here and passed on to the classification below.
        const Attempt<CustomAIHTTPResponse> outcome
            = runUntilFinished(attempt(transport.send(sent, cap, {})), 30s);
        ASSERT_TRUE(outcome.failed());
        const auto* failure = outcome.error<NetworkTransportError>();
        ASSERT_NE(failure, nullptr) << "not reported as the network's failure";
        EXPECT_EQ(failure->code(), c.reported);
        EXPECT_EQ(CustomAITestFailureClassification::categorize(outcome.error()),
            CustomAITestFailureCategory::network);
        // Closes connections left over from this row, such as the one whose answer is still being
        // delayed, before the next row begins.
        server.dropConnections();
    }
}

// Stands in for the microphone: one second of a quiet tone.
class RecordedSample final : public CustomAITestAudioProviding {
public:
    // Finishes at once and ignores the token, so in a settings test the failure can come only from
    // the provider's side.
    QCoro::Task<QByteArray> captureSample(std::stop_token) override { co_return QByteArray(32000, '\x01'); }
};

// The same failures through the whole settings test (the tester over the provider service over
// the transport) still reach the classification as they are: the page says "Network error".
TEST_F(CustomAINetworkTransportTest, ASettingsTestWhoseProviderIsOutOfReachSaysNetworkError)
{
    const quint16 nobody = closedPort();
    ASSERT_NE(nobody, 0);
    server.setHandler([](const LoopbackHttpRequest&) { return LoopbackHttpResponse::dropConnection(); });
    // The first pass fails on connecting; the second connects and is cut off by the handler above.
    // Both providers are routed to the same port, so whichever one a scope calls is out of reach.
    for (const quint16 port : { nobody, server.port() }) {
        SCOPED_TRACE(port == nobody ? "a closed port" : "a server that hangs up");
        const QString deepSeek = CustomAIProviderHosts::deepSeek;
        const QString bailian = CustomAIProviderHosts::alibabaBailian;
        auto providers = std::make_shared<CustomAIProviderService>(std::make_shared<CustomAINetworkTransport>(
            CustomAITestTransportPolicy::make({ deepSeek, bailian }, authority.clientConfiguration(),
                { { deepSeek, port }, { bailian, port } })));
        CustomAIProductionSettingsTester tester(std::make_shared<RecordedSample>(), providers, providers);
        CustomAIRuntimeConfiguration configuration;
        configuration.asr
            = { QStringLiteral("alibaba-bailian"), QStringLiteral("qwen3-asr-flash-2026-02-10"), {} };
        // Both services get a key, so that the settings test gets as far as the network instead of
        // ending at an incomplete configuration.
        configuration.asr.values.emplace(CustomAIFieldID::apiKey, SecretString(QStringLiteral("sk-asr")));
        configuration.optimization = { QStringLiteral("deepseek"), QStringLiteral("deepseek-chat"), {} };
        configuration.optimization.values.emplace(
            CustomAIFieldID::apiKey, SecretString(QStringLiteral("sk-chat")));
        // Every scope must fail in the same way, whether it uses one service or more. The error is
        // classified as it leaves the tester, which shows that no layer in between replaced it
        // with an error of its own.
        for (const CustomAITestScope scope : allCustomAITestScopes) {
            SCOPED_TRACE(static_cast<int>(scope));
            const Attempt<void> outcome
                = runUntilFinished(attempt(tester.test(scope, configuration, {})), 30s);
            ASSERT_TRUE(outcome.failed());
            const CustomAITestFailureCategory category
                = CustomAITestFailureClassification::categorize(outcome.error());
            EXPECT_EQ(category, CustomAITestFailureCategory::network);
            EXPECT_EQ(
                CustomAISettingsCopy::make(VantroLanguage::english).testFailure(category), u"Network error");
        }
    }
}

// The user's way to the same failure, through the settings coordinator as well: the page just
// switched on with nothing selected yet, a sheet opened, its key typed and its test pressed.
TEST_F(CustomAINetworkTransportTest, AFirstSetupTestedWithItsProviderOutOfReachSaysNetworkError)
{
    const quint16 nobody = closedPort();
    ASSERT_NE(nobody, 0);
    server.setHandler([](const LoopbackHttpRequest&) { return LoopbackHttpResponse::dropConnection(); });
    const QString deepSeek = CustomAIProviderHosts::deepSeek;
    const QString bailian = CustomAIProviderHosts::alibabaBailian;
    for (const quint16 port : { nobody, server.port() }) {
        SCOPED_TRACE(port == nobody ? "a closed port" : "a server that hangs up");
        auto providers = std::make_shared<CustomAIProviderService>(std::make_shared<CustomAINetworkTransport>(
            CustomAITestTransportPolicy::make({ deepSeek, bailian }, authority.clientConfiguration(),
                { { deepSeek, port }, { bailian, port } })));
        // A new coordinator with new, empty stores for each port, so the second pass is a first
        // setup as well and inherits nothing from the first.
        CustomAISettingsCoordinator coordinator(std::make_shared<test::FakeCustomAIConfigurationStore>(),
            std::make_shared<test::FakeCustomAISecretStore>(),
            std::make_shared<CustomAIProductionSettingsTester>(
                std::make_shared<RecordedSample>(), providers, providers),
            [] {});
        // Loading has to finish before anything is switched on or edited; the check for ready
        // stops the test if it did not.
        runUntilFinished(coordinator.load());
        ASSERT_EQ(coordinator.loadState(), CustomAISettingsLoadState::ready);
        coordinator.setEnabled(true);

        // One editing sheet of the page: the step that opens it, the category its field belongs to
        // and the scope its test runs in. Scope and category must name the same service, or the
        // key would be typed into one and the test run on the other.
        struct Sheet {
            const char* name;
            CustomAITestScope scope;
            std::function<void()> open;
            CustomAIServiceCategory category;
        };
        const Sheet sheets[] = {
            { "optimisation", CustomAITestScope::optimization,
                [&] {
                    coordinator.beginEditingOptimizationProvider(CustomAIOptimizationProviderID::deepSeek);
                },
                CustomAIServiceCategory::optimization },
            { "speech", CustomAITestScope::asr,
                [&] { coordinator.beginEditingASRProvider(CustomAIASRProviderID::alibabaBailian); },
                CustomAIServiceCategory::asr },
        };
        for (const Sheet& sheet : sheets) {
            SCOPED_TRACE(sheet.name);
            // The order is that of the user: open the sheet, type the key, press test. The field
            // is set on the sheet being edited, so it has to be open by then.
            sheet.open();
            coordinator.setField(CustomAIFieldID::apiKey, QStringLiteral("sk-typed"), sheet.category);
            // The coordinator does not throw when the provider fails. It keeps the outcome, which
            // is read below as a status and a category for this scope.
            runUntilFinished(coordinator.test(sheet.scope), 30s);
            EXPECT_EQ(coordinator.testStatus(sheet.scope), CustomAITestStatus::failed);
            const std::optional<CustomAITestFailureCategory> category
                = coordinator.testFailureCategory(sheet.scope);
            // ASSERT, because the category is dereferenced in the next checks.
            ASSERT_TRUE(category.has_value());
            EXPECT_EQ(*category, CustomAITestFailureCategory::network);
            EXPECT_EQ(
                CustomAISettingsCopy::make(VantroLanguage::english).testFailure(*category).toStdString(),
                "Network error");
            // Closes this sheet before the next one is opened, so that each provider is edited and
            // tested on its own.
            coordinator.finishEditing();
        }
    }
}

} // namespace
} // namespace vantro
