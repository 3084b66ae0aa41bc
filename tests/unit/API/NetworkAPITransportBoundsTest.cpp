#include "API/HttpRequest.h"
#include "API/NetworkAPITransport.h"
#include "API/NetworkTransportError.h"
#include "support/EndlessHttpBodyServer.h"
#include "support/EventLoop.h"
#include "support/LoopbackHttpServer.h"
#include "support/PlaintextLoopbackPermit.h"
#include "support/TestCertificateAuthority.h"

#include <gtest/gtest.h>

#include <QFile>

#include <chrono>
#include <thread>

namespace vantro {
namespace {

using namespace std::chrono_literals;
using Kind = NetworkTransportError::Kind;

// Resident memory of this process.
qint64 residentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return -1;
}

HttpRequest accountRequest()
{
    return HttpRequest { "GET", "/v1/auth/me", {} };
}

// The transport's failure, or nothing when the call returned a response.
std::optional<Kind> failureOf(QCoro::Task<HttpResponse> call)
{
    try {
        test::runUntilFinished(std::move(call));
    } catch (const NetworkTransportError& error) {
        return error.kind();
    }
    return std::nullopt;
}

class NetworkAPITransportBoundsTest : public ::testing::Test {
protected:
    NetworkAPITransport::Options options() const
    {
        NetworkAPITransport::Options options;
        options.sslConfiguration = authority.clientConfiguration();
        return options;
    }

    TestCertificateAuthority authority;
};

// A peer that sends a body for ever, as fast as it is taken, on a thread of its own. The
// body must be refused at the 1 MiB cap with the process barely growing, also when the
// main thread is busy while the bytes pour in (Qt must stop reading, not buffer them).
struct EndlessBodyCase {
    const char* name;
    std::chrono::milliseconds mainThreadBusy;
};

void PrintTo(const EndlessBodyCase& c, std::ostream* out)
{
    *out << c.name;
}

class NetworkAPITransportEndlessBodyTest : public NetworkAPITransportBoundsTest,
                                           public ::testing::WithParamInterface<EndlessBodyCase> { };

TEST_P(NetworkAPITransportEndlessBodyTest, FailsAtTheCapWithMemoryBounded)
{
    // The server offers HTTP/2 as well: the transport must still speak HTTP/1.1.
    QSslConfiguration serverTls = authority.serverConfiguration();
    serverTls.setAllowedNextProtocols(
        { QSslConfiguration::ALPNProtocolHTTP2, QSslConfiguration::NextProtocolHttp1_1 });
    EndlessHttpBodyServer endless(serverTls);
    ASSERT_TRUE(endless.listening());
    NetworkAPITransport transport(options());

    // One whole call first, so TLS and the network thread are set up before measuring.
    LoopbackHttpServer ordinary;
    ASSERT_TRUE(ordinary.listen(authority.serverConfiguration()));
    ordinary.enqueue(LoopbackHttpResponse::status(204));
    EXPECT_EQ(test::runUntilFinished(transport.send(accountRequest(), std::nullopt, ordinary.url(),
                                         QStringLiteral("getCurrentAccount"), {}))
                  .statusCode,
        204);

    const qint64 before = residentBytes();
    ASSERT_GT(before, 0);
    const auto started = std::chrono::steady_clock::now();
    QCoro::Task<HttpResponse> call = transport.send(
        accountRequest(), std::nullopt, endless.url(), QStringLiteral("getCurrentAccount"), {});
    if (GetParam().mainThreadBusy > 0ms) {
        ASSERT_TRUE(test::runUntil([&] { return endless.bodyBytesSent() > 0; }));
        std::this_thread::sleep_for(GetParam().mainThreadBusy);
    }
    EXPECT_EQ(failureOf(std::move(call)), Kind::bodyTooLarge);
    const auto elapsed
        = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    const qint64 growth = residentBytes() - before;

    RecordProperty("growthBytes", std::to_string(growth));
    RecordProperty("elapsedMilliseconds", std::to_string(elapsed.count()));
    RecordProperty("bodyBytesSent", std::to_string(endless.bodyBytesSent()));
    // Unbounded reading grows by hundreds of megabytes here; what remains is the cap, Qt's
    // small read window and allocator noise.
    EXPECT_LT(growth, 30 * 1024 * 1024) << "grew by " << growth << " bytes";
    EXPECT_EQ(endless.lastNegotiatedProtocol(), QSslConfiguration::NextProtocolHttp1_1);
}

INSTANTIATE_TEST_SUITE_P(Bounds, NetworkAPITransportEndlessBodyTest,
    ::testing::Values(
        EndlessBodyCase { "MainThreadFree", 0ms }, EndlessBodyCase { "MainThreadBusyForOneSecond", 1000ms }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NetworkAPITransportBoundsTest, ATrickleThatKeepsTheCallAliveEndsAtTheTotalTimeOut)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.listen(authority.serverConfiguration()));
    // A byte every 100 ms for 4 s: never idle for the inactivity time-out.
    LoopbackHttpResponse trickle = LoopbackHttpResponse::status(200).body(QByteArray(40, ' '));
    const qsizetype head = trickle.headSize();
    for (qsizetype offset = 1; offset < 40; ++offset)
        trickle.pauseAfter(head + offset, 100ms);
    server.enqueue(trickle);

    NetworkAPITransport::Options bounded = options();
    bounded.inactivityTimeout = 400ms;
    bounded.totalTimeout = 1s;
    NetworkAPITransport transport(bounded);
    EXPECT_EQ(failureOf(transport.send(
                  accountRequest(), std::nullopt, server.url(), QStringLiteral("getCurrentAccount"), {})),
        Kind::timedOut);

    // The same trickle within the total time-out is read whole.
    LoopbackHttpResponse brief = LoopbackHttpResponse::status(200).body(QByteArray(4, ' '));
    for (qsizetype offset = 1; offset < 4; ++offset)
        brief.pauseAfter(brief.headSize() + offset, 100ms);
    server.enqueue(brief);
    const HttpResponse response = test::runUntilFinished(transport.send(
        accountRequest(), std::nullopt, server.url(), QStringLiteral("getCurrentAccount"), {}));
    ASSERT_TRUE(response.body);
    EXPECT_EQ(response.body->bytes(), QByteArray(4, ' '));
}

// Which addresses reach the wire. "%1" is the port of a TLS server, "%2" of a plain one.
struct AddressCase {
    const char* name;
    const char* baseURL;
    bool testPolicy; // the test-only policy that admits plaintext 127.0.0.1
    bool reaches; // false: refused before anything is sent
};

void PrintTo(const AddressCase& c, std::ostream* out)
{
    *out << c.name;
}

class NetworkAPITransportAddressTest : public NetworkAPITransportBoundsTest,
                                       public ::testing::WithParamInterface<AddressCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(secure.listen(authority.serverConfiguration()));
        ASSERT_TRUE(plain.listen());
        secure.setHandler([](const LoopbackHttpRequest&) { return LoopbackHttpResponse::status(204); });
        plain.setHandler([](const LoopbackHttpRequest&) { return LoopbackHttpResponse::status(204); });
    }

    LoopbackHttpServer secure;
    LoopbackHttpServer plain;
};

TEST_P(NetworkAPITransportAddressTest, OnlyPermittedAddressesAreReached)
{
    const AddressCase& c = GetParam();
    NetworkAPITransport::Options chosen = options();
    if (c.testPolicy)
        chosen.security = PlaintextLoopbackPermit::policy();
    NetworkAPITransport transport(chosen);
    const QUrl baseURL(QString::fromLatin1(c.baseURL).arg(secure.port()).arg(plain.port()));
    QCoro::Task<HttpResponse> call
        = transport.send(accountRequest(), std::nullopt, baseURL, QStringLiteral("getCurrentAccount"), {});
    if (c.reaches) {
        EXPECT_EQ(test::runUntilFinished(std::move(call)).statusCode, 204);
        EXPECT_EQ(secure.requests().size() + plain.requests().size(), 1);
    } else {
        EXPECT_EQ(failureOf(std::move(call)), Kind::refusedAddress);
        test::runFor(50ms);
        EXPECT_TRUE(secure.requests().isEmpty());
        EXPECT_TRUE(plain.requests().isEmpty());
        EXPECT_EQ(plain.connectionCount(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Addresses, NetworkAPITransportAddressTest,
    ::testing::Values(AddressCase { "Https", "https://127.0.0.1:%1", false, true },
        AddressCase { "HttpsInCapitals", "HTTPS://127.0.0.1:%1", false, true },
        AddressCase { "HttpsUnderTestPolicy", "https://127.0.0.1:%1", true, true },
        AddressCase { "HttpLoopback", "http://127.0.0.1:%2", false, false },
        AddressCase { "HttpLoopbackUnderTestPolicy", "http://127.0.0.1:%2", true, true },
        AddressCase { "HttpLocalhostUnderTestPolicy", "http://localhost:%2", true, false },
        AddressCase { "HttpOtherLoopbackUnderTestPolicy", "http://127.0.0.2:%2", true, false },
        AddressCase { "HttpRemoteUnderTestPolicy", "http://api.example.com", true, false },
        AddressCase { "File", "file:///etc/hostname", false, false },
        AddressCase { "FileUnderTestPolicy", "file:///etc/hostname", true, false },
        AddressCase { "Data", "data:text/plain,hello", false, false },
        AddressCase { "Qrc", "qrc:/Info.json", false, false },
        AddressCase { "Ftp", "ftp://127.0.0.1:%2", true, false },
        AddressCase { "WebSocketScheme", "wss://127.0.0.1:%1", false, false },
        AddressCase { "NoScheme", "127.0.0.1:%1", false, false }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vantro
