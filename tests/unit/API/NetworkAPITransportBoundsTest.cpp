/*
 * Runs NetworkAPITransport against loopback servers to check how long a call may last and which
 * addresses it may reach. The fixture's certificate authority supplies both ends: its server
 * configuration goes to the listening TLS server, its client configuration to the transport's
 * options. A server has to listen before its url() or port() is used. The address test runs once
 * for each AddressCase, with a TLS and a plain server both up.
 */
#include "API/HttpRequest.h"
#include "API/NetworkAPITransport.h"
#include "API/NetworkTransportError.h"
#include "support/EventLoop.h"
#include "support/LoopbackHttpServer.h"
#include "support/PlaintextLoopbackPermit.h"
#include "support/TestCertificateAuthority.h"

#include <gtest/gtest.h>

#include <chrono>

namespace vantro {
namespace {

using namespace std::chrono_literals;
using Kind = NetworkTransportError::Code;

HttpRequest accountRequest()
{
    return HttpRequest { "GET", "/v1/auth/me", {} };
}

// The transport's failure, or nothing when the call returned a response.
std::optional<Kind> failureOf(QCoro::Task<HttpResponse> call)
{
    try {
        // The response itself is dropped. An exception of another type is not caught here and
        // fails the test.
        test::runUntilFinished(std::move(call));
    } catch (const NetworkTransportError& error) {
        return error.code();
    }
    return std::nullopt;
}

class NetworkAPITransportBoundsTest : public ::testing::Test {
protected:
    // Adds the test's own authority to the default options, because the system's authorities do
    // not vouch for the server's certificate. Each test changes the copy it gets.
    NetworkAPITransport::Options options() const
    {
        NetworkAPITransport::Options options;
        options.sslConfiguration = authority.clientConfiguration();
        return options;
    }

    TestCertificateAuthority authority;
};

TEST_F(NetworkAPITransportBoundsTest, ATrickleThatKeepsTheCallAliveEndsAtTheTotalTimeOut)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.listen(authority.serverConfiguration()));
    // A byte every 100 ms for 4 s: never idle for the inactivity time-out.
    LoopbackHttpResponse trickle = LoopbackHttpResponse::status(200).body(QByteArray(40, ' '));
    const qsizetype head = trickle.headSize();
    // Makes 39 pauses, one before each byte after the first, about 3.9 s in all.
    for (qsizetype offset = 1; offset < 40; ++offset)
        trickle.pauseAfter(head + offset, 100ms);
    server.enqueue(trickle);

    NetworkAPITransport::Options bounded = options();
    // Gaps of 100 ms stay well below the 400 ms allowed for silence, so it is the 1 s total that
    // ends the call, long before the body is complete.
    bounded.inactivityTimeout = 400ms;
    bounded.totalTimeout = 1s;
    NetworkAPITransport transport(bounded);
    EXPECT_EQ(failureOf(transport.send(
                  accountRequest(), std::nullopt, server.url(), QStringLiteral("getCurrentAccount"), {})),
        Kind::timedOut);

    // The same trickle within the total time-out is read whole.
    LoopbackHttpResponse brief = LoopbackHttpResponse::status(200).body(QByteArray(4, ' '));
    // Three pauses, 300 ms in all, fit within both limits. The call goes through the same
    // transport, so it also shows that a timed-out call does not spoil the next one.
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
    // Also becomes the suffix of the test's name, so it must be unique and hold only letters,
    // digits or underscores.
    const char* name;
    const char* baseURL;
    bool testPolicy; // the test-only policy that admits plaintext 127.0.0.1
    bool reaches; // false: refused before anything is sent
};

// GoogleTest finds this function by the argument's type and prints the name instead of the
// struct's raw bytes.
void PrintTo(const AddressCase& c, std::ostream* out)
{
    *out << c.name;
}

class NetworkAPITransportAddressTest : public NetworkAPITransportBoundsTest,
                                       public ::testing::WithParamInterface<AddressCase> {
protected:
    // A failed ASSERT here keeps the test body from running, so no port is used of a server that
    // is not listening. Both servers answer any request with 204, which is how a reached address
    // is recognised.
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
    // Without the test policy the options keep their default security, the one the plain HTTP
    // loopback row must be refused under.
    if (c.testPolicy)
        chosen.security = PlaintextLoopbackPermit::policy();
    NetworkAPITransport transport(chosen);
    // Replaced by name: QString::arg would fill a lone "%2" with the first argument.
    const QUrl baseURL(QString::fromLatin1(c.baseURL)
                           .replace(QStringLiteral("%1"), QString::number(secure.port()))
                           .replace(QStringLiteral("%2"), QString::number(plain.port())));
    QCoro::Task<HttpResponse> call
        = transport.send(accountRequest(), std::nullopt, baseURL, QStringLiteral("getCurrentAccount"), {});
    if (c.reaches) {
        EXPECT_EQ(test::runUntilFinished(std::move(call)).statusCode, 204);
        // The sum over both servers also rules out a repeated request.
        EXPECT_EQ(secure.requests().size() + plain.requests().size(), 1);
    } else {
        EXPECT_EQ(failureOf(std::move(call)), Kind::refusedAddress);
        // Lets the event loop run on, since a request already under way could arrive after the
        // refusal was reported.
        test::runFor(50ms);
        EXPECT_TRUE(secure.requests().isEmpty());
        EXPECT_TRUE(plain.requests().isEmpty());
        // A bare TCP connection leaves no entry in requests(), so connections are counted as well.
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
