/*
 * Checks a scripted HTTP server on the loopback interface from both sides: the bytes it puts on
 * the wire and what it records of the requests it takes. Each networked test makes the server
 * listen, gives it answers through a queue or a handler, sends a request with a bare socket or
 * with QNetworkAccessManager, then compares the reply with the server's own record. The fixture
 * holds one server and one client for each test, and the drop and TLS suites add a parameter to
 * it. The clients work through the event loop of the test's thread, so nothing moves until a wait
 * turns that loop.
 */
#include "support/LoopbackHttpServer.h"
#include "support/TestCertificateAuthority.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace vantro {
namespace {

using namespace std::chrono_literals;

constexpr int waitBound = 5000; // ms; every wait here ends far sooner when things work

// A client that talks to the server without any HTTP library in between, so the test
// sees the bytes on the wire.
class RawClient {
public:
    // connectToHost() returns before the connection is up but has already left UnconnectedState,
    // so readUntilClosed() cannot take a socket still connecting for a closed one.
    explicit RawClient(quint16 port) { m_socket.connectToHost(QHostAddress::LocalHost, port); }

    // May be called before the connection is up: the socket buffers the bytes and writes them once
    // connected.
    void send(const QByteArray& bytes) { m_socket.write(bytes); }

    // Everything the server sent until it closed the connection.
    QByteArray readUntilClosed()
    {
        // The wait turns the event loop, which is what sends the buffered request and collects the
        // answer. It succeeds only if the peer closes, so the request has to ask for that with
        // "Connection: close".
        const bool closed = QTest::qWaitFor(
            [&] { return m_socket.state() == QAbstractSocket::UnconnectedState; }, waitBound);
        EXPECT_TRUE(closed) << "the server kept the connection open";
        // What arrived before the close stays in the socket's buffer and can still be read. After
        // a timeout this returns whatever came so far.
        return m_socket.readAll();
    }

private:
    QTcpSocket m_socket;
};

class LoopbackHttpServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A scripted redirect then comes back as the reply itself instead of being followed to
        // another request.
        m_network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        // Without a jar no cookie is stored, so a scripted Set-Cookie adds nothing to later
        // requests of the same test.
        m_network.setCookieJar(nullptr);
    }

    // Only starts the request; the caller has to turn the event loop, usually through finish().
    // The caller owns the reply, and deleting it early aborts the request.
    std::unique_ptr<QNetworkReply> get(const QUrl& url, std::optional<QSslConfiguration> tls = {})
    {
        QNetworkRequest request(url);
        if (tls)
            request.setSslConfiguration(*tls);
        return std::unique_ptr<QNetworkReply>(m_network.get(request));
    }

    // True means the reply ended, whether with an answer or an error, so callers check error()
    // themselves. False means waitBound passed first.
    static bool finish(QNetworkReply& reply)
    {
        return reply.isFinished() || QTest::qWaitFor([&] { return reply.isFinished(); }, waitBound);
    }

    // Declared before the client, so it is destroyed after it: the client's connections go while
    // the server still exists.
    LoopbackHttpServer m_server;
    QNetworkAccessManager m_network;
};

TEST_F(LoopbackHttpServerTest, SendsTheScriptedBytesExactly)
{
    ASSERT_TRUE(m_server.listen());
    // Repeated names are interleaved on purpose: the expected text below shows that headers keep
    // the order they were added in and are not merged, and that the computed length (5 for
    // "hello") comes last.
    const auto response = LoopbackHttpResponse::status(201, "Made Here")
                              .header("X-Tag", "first")
                              .header("Set-Cookie", "a=1")
                              .header("X-Tag", "second")
                              .header("Set-Cookie", "b=2")
                              .body("hello");
    const QByteArray expected = "HTTP/1.1 201 Made Here\r\n"
                                "X-Tag: first\r\n"
                                "Set-Cookie: a=1\r\n"
                                "X-Tag: second\r\n"
                                "Set-Cookie: b=2\r\n"
                                "Content-Length: 5\r\n"
                                "\r\n"
                                "hello";
    EXPECT_EQ(response.bytes(), expected);
    // A queued response answers one request, so it is queued twice: once for the raw client and
    // once for the HTTP client below.
    m_server.enqueue(response);
    m_server.enqueue(response);

    // On the wire, byte for byte.
    RawClient raw(m_server.port());
    raw.send("GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(raw.readUntilClosed(), expected);

    // And as an HTTP client sees it: status, reason, repeated headers kept, body.
    auto reply = get(m_server.url("/second"));
    ASSERT_TRUE(finish(*reply));
    EXPECT_EQ(reply->error(), QNetworkReply::NoError);
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 201);
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray(), "Made Here");
    // QNetworkReply joins repeated headers with a comma, except Set-Cookie, which it joins with a
    // newline because a cookie may contain commas itself.
    EXPECT_EQ(reply->rawHeader("X-Tag"), "first, second");
    EXPECT_EQ(reply->rawHeader("Set-Cookie"), "a=1\nb=2");
    EXPECT_EQ(reply->readAll(), "hello");
}

// Needs no listening server, as it compares only the serialized bytes. A length is added even for
// an empty body, but not when the script sets a length in any letter case, sets Transfer-Encoding,
// opts out, or gives raw bytes. A scripted length is kept even when it is wrong: 2 stands before
// the three bytes "abc".
TEST_F(LoopbackHttpServerTest, AddsContentLengthOnlyWhenTheScriptFramesNothingItself)
{
    struct Case {
        LoopbackHttpResponse response;
        QByteArray expected;
    };
    const Case cases[] = {
        { LoopbackHttpResponse::status(204), "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n" },
        { LoopbackHttpResponse::status(200).header("content-length", "2").body("abc"),
            "HTTP/1.1 200 OK\r\ncontent-length: 2\r\n\r\nabc" },
        { LoopbackHttpResponse::status(200)
                .header("Transfer-Encoding", "chunked")
                .body("1\r\na\r\n0\r\n\r\n"),
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\na\r\n0\r\n\r\n" },
        { LoopbackHttpResponse::status(200).withoutContentLength().body("to the end"),
            "HTTP/1.1 200 OK\r\n\r\nto the end" },
        { LoopbackHttpResponse::raw("HTTP/1.0 200 OK\r\n\r\nx"), "HTTP/1.0 200 OK\r\n\r\nx" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.response.bytes(), c.expected);
}

TEST_F(LoopbackHttpServerTest, RecordsWhatTheClientSent)
{
    ASSERT_TRUE(m_server.listen());
    // Unlike a queued response, the handler is asked for each request, so the test need not know
    // how many will come.
    m_server.setHandler([](const LoopbackHttpRequest&) { return LoopbackHttpResponse::status(200); });

    QNetworkRequest request(m_server.url("/v1/notes?page=2&q=a%20b"));
    request.setRawHeader("Authorization", "Bearer abc.def");
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("X-Request-Id", "42");
    std::unique_ptr<QNetworkReply> reply(m_network.post(request, QByteArray(R"({"a":1})")));
    ASSERT_TRUE(finish(*reply));
    EXPECT_EQ(reply->error(), QNetworkReply::NoError);

    ASSERT_EQ(m_server.requests().size(), 1);
    const LoopbackHttpRequest& received = m_server.requests().first();
    EXPECT_EQ(received.method, "POST");
    EXPECT_EQ(received.target, "/v1/notes?page=2&q=a%20b");
    EXPECT_EQ(received.path(), "/v1/notes");
    // The target keeps the escape "%20" as it was sent; decoding happens only here, when the query
    // value is asked for.
    EXPECT_EQ(received.query().queryItemValue("q", QUrl::FullyDecoded), "a b");
    // Written as "Authorization" and looked up in lower case: header lookup ignores case.
    EXPECT_EQ(received.header("authorization"), "Bearer abc.def");
    EXPECT_EQ(received.header("Content-Type"), "application/json");
    // The body {"a":1} is seven bytes long.
    EXPECT_EQ(received.header("content-length"), "7");
    EXPECT_EQ(received.body, R"({"a":1})");
    EXPECT_TRUE(received.raw.endsWith("\r\n\r\n{\"a\":1}"));
    // The order the client wrote its own headers in is kept.
    QList<QByteArray> names;
    // The client adds headers of its own, such as Host, so only the relative position of two names
    // is compared and not the whole list.
    for (const auto& header : received.headers)
        names.append(header.first);
    EXPECT_LT(names.indexOf("Authorization"), names.indexOf("X-Request-Id"));
}

TEST_F(LoopbackHttpServerTest, ParsesPipelinedChunkedAndRepeatedHeaderRequestsOnOneConnection)
{
    ASSERT_TRUE(m_server.listen());
    m_server.setHandler([](const LoopbackHttpRequest& request) {
        return LoopbackHttpResponse::status(200).body(request.body);
    });
    RawClient raw(m_server.port());
    // Both requests go out in a single write, so the parser must find where the first ends. Its
    // body comes in chunks of 3 and 2 bytes, "abc" and "de", the second with an extension to skip;
    // the zero chunk and a trailer end it, and the GET starts right behind.
    raw.send("PUT /a HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nX-Tag: one\r\nX-Tag:  two \r\n\r\n"
             "3\r\nabc\r\n2;ext=1\r\nde\r\n0\r\nTrailer: t\r\n\r\n"
             "GET /b?x=1 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    const QByteArray answers = raw.readUntilClosed();
    // The echoed bodies show the decoding, 5 bytes and then 0, and the answers come in the order
    // of the requests.
    EXPECT_EQ(answers,
        "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nabcde"
        "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");

    ASSERT_EQ(m_server.requests().size(), 2);
    const LoopbackHttpRequest& put = m_server.requests()[0];
    EXPECT_EQ(put.method, "PUT");
    EXPECT_EQ(put.body, "abcde");
    EXPECT_EQ(put.headerValues("x-tag"), (QList<QByteArray> { "one", "two" }));
    // Host, Transfer-Encoding and X-Tag twice make four: the trailer is not counted as a header.
    EXPECT_EQ(put.headers.size(), 4);
    const LoopbackHttpRequest& get = m_server.requests()[1];
    EXPECT_EQ(get.target, "/b?x=1");
    EXPECT_EQ(get.connection, 0);
    // The raw text starts exactly at the GET, so no byte of the first request's trailer was left
    // over.
    EXPECT_EQ(get.raw, "GET /b?x=1 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(m_server.connectionCount(), 1);
}

TEST_F(LoopbackHttpServerTest, AnswersUnscriptedRequestsWithAServerError)
{
    ASSERT_TRUE(m_server.listen());
    // One answer for two requests: the second finds the queue empty and no handler set.
    m_server.enqueue(LoopbackHttpResponse::status(200).body("scripted"));
    auto first = get(m_server.url("/"));
    ASSERT_TRUE(finish(*first));
    EXPECT_EQ(first->readAll(), "scripted");
    auto second = get(m_server.url("/"));
    ASSERT_TRUE(finish(*second));
    EXPECT_EQ(second->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 500);
    // The reason phrase tells this answer apart from a 500 that a test scripted itself.
    EXPECT_EQ(
        second->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray(), "No Scripted Response");
}

// Holds a function instead of a response, so the response is built when the handler runs, once for
// each attempt.
struct DropCase {
    const char* name;
    std::function<LoopbackHttpResponse()> response;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// bytes of the struct.
void PrintTo(const DropCase& dropCase, std::ostream* out)
{
    *out << dropCase.name;
}

class LoopbackHttpServerDropTest : public LoopbackHttpServerTest,
                                   public ::testing::WithParamInterface<DropCase> { };

// Whatever the point of the drop, the client has to report a closed connection and never the
// complete body. The request count has only a lower bound, because a retry adds to it.
TEST_P(LoopbackHttpServerDropTest, ADroppedConnectionIsAnErrorInTheClient)
{
    ASSERT_TRUE(m_server.listen());
    // Every attempt is dropped: an HTTP client may retry a request whose connection died.
    m_server.setHandler([](const LoopbackHttpRequest&) { return GetParam().response(); });
    auto reply = get(m_server.url("/drop"));
    ASSERT_TRUE(finish(*reply));
    EXPECT_EQ(reply->error(), QNetworkReply::RemoteHostClosedError) << reply->errorString().toStdString();
    EXPECT_NE(reply->readAll(), "0123456789");
    EXPECT_GE(m_server.requests().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Drops, LoopbackHttpServerDropTest,
    ::testing::Values(DropCase { "BeforeAnything", [] { return LoopbackHttpResponse::dropConnection(); } },
        DropCase { "InsideTheHead",
            [] { return LoopbackHttpResponse::status(200).body("0123456789").dropAfter(12); } },
        DropCase { "InsideTheBody",
            [] {
                auto response = LoopbackHttpResponse::status(200).body("0123456789");
                // Four bytes past the head let "0123" through while Content-Length promises ten,
                // so the client can tell that the body is incomplete.
                return response.dropAfter(response.headSize() + 4);
            } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoopbackHttpServerTest, DelaysTheResponseBeforeAndWithin)
{
    ASSERT_TRUE(m_server.listen());
    auto before = LoopbackHttpResponse::status(200).body("late").delayBefore(300ms);
    m_server.enqueue(before);
    auto within = LoopbackHttpResponse::status(200).body("body after a pause");
    // The offset counts from the start of the response, so pausing at headSize() holds back the
    // body from its first byte.
    m_server.enqueue(within.pauseAfter(within.headSize(), 300ms));

    QElapsedTimer clock;
    // Started before the request is sent, so the time measured covers the whole delay.
    clock.start();
    auto first = get(m_server.url("/1"));
    ASSERT_TRUE(finish(*first));
    EXPECT_GE(clock.elapsed(), 300);
    EXPECT_EQ(first->readAll(), "late");

    // The head arrives at once, the body only after the pause. The gap between the two
    // arrivals is not measured (on a loaded machine the head can arrive late); what holds
    // however late anything runs is that the reply ends no sooner than the pause after the
    // server took the request, and the head came before the pause was over.
    qint64 requestAt = -1;
    // Connected after the first exchange is over, so it sees only the second request; the guard
    // keeps the earliest arrival should the client retry.
    QObject::connect(&m_server, &LoopbackHttpServer::requestReceived, &m_server, [&] {
        if (requestAt < 0)
            requestAt = clock.elapsed();
    });
    auto second = get(m_server.url("/2"));
    qint64 headAt = -1;
    // The reply signals only once the event loop turns, so connecting after get() is in time.
    QObject::connect(second.get(), &QNetworkReply::metaDataChanged, [&] { headAt = clock.elapsed(); });
    ASSERT_TRUE(finish(*second));
    const qint64 finishedAt = clock.elapsed();
    ASSERT_GE(requestAt, 0);
    // If the head was never seen, headAt is still -1 and fails here, since requestAt is at least
    // 0.
    ASSERT_GE(headAt, requestAt);
    EXPECT_GE(finishedAt - requestAt, 300);
    EXPECT_LT(headAt - requestAt, 300) << "the head waited for the pause";
    EXPECT_EQ(second->readAll(), "body after a pause");
}

TEST_F(LoopbackHttpServerTest, WaitForRequestCompletesWhenTheRequestArrivesOrTimesOut)
{
    ASSERT_TRUE(m_server.listen());
    m_server.setHandler([](const LoopbackHttpRequest&) { return LoopbackHttpResponse::status(200); });
    // The reply is kept in a variable although it is not read: dropping it would abort the request
    // that is awaited.
    auto reply = get(m_server.url("/awaited"));
    // waitFor() runs an event loop until the task completes, which lets the client send meanwhile.
    // The index counts requests from 0.
    const std::optional<LoopbackHttpRequest> request = QCoro::waitFor(m_server.waitForRequest(0, 5s));
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->target, "/awaited");
    // No second request is ever sent, so index 1 can only time out and give an empty optional.
    EXPECT_FALSE(QCoro::waitFor(m_server.waitForRequest(1, 50ms)).has_value());
}

// Whose certificates the client accepts; the server's certificate comes from the test's own
// authority in every case.
enum class Trust { testAuthority, systemDefault, otherAuthority };

void PrintTo(Trust trust, std::ostream* out)
{
    *out << static_cast<int>(trust);
}

class LoopbackHttpServerTlsTest : public LoopbackHttpServerTest,
                                  public ::testing::WithParamInterface<Trust> { };

TEST_P(LoopbackHttpServerTlsTest, HandshakeSucceedsOnlyWithTheTestAuthority)
{
    const TestCertificateAuthority authority;
    ASSERT_TRUE(m_server.listen(authority.serverConfiguration()));
    EXPECT_EQ(m_server.url("/x").scheme(), "https");
    m_server.setHandler(
        [](const LoopbackHttpRequest&) { return LoopbackHttpResponse::status(200).body("secret"); });

    QSslConfiguration client;
    switch (GetParam()) {
    case Trust::testAuthority:
        client = authority.clientConfiguration();
        break;
    case Trust::systemDefault:
        client = QSslConfiguration::defaultConfiguration();
        break;
    case Trust::otherAuthority:
        // The temporary authority goes at the end of this statement; only the configuration taken
        // from it is used, and it does not vouch for the server's certificate.
        client = TestCertificateAuthority().clientConfiguration();
        break;
    }
    auto reply = get(m_server.url("/x"), client);
    // Created before the event loop turns, so it misses no signal. Nothing calls
    // ignoreSslErrors(), so a reported error ends the reply.
    QSignalSpy sslErrors(reply.get(), &QNetworkReply::sslErrors);
    ASSERT_TRUE(finish(*reply));

    if (GetParam() == Trust::testAuthority) {
        EXPECT_EQ(reply->error(), QNetworkReply::NoError) << reply->errorString().toStdString();
        EXPECT_EQ(reply->readAll(), "secret");
        EXPECT_EQ(m_server.requests().size(), 1);
        EXPECT_EQ(m_server.failedHandshakeCount(), 0);
        EXPECT_EQ(sslErrors.count(), 0);
    } else {
        EXPECT_EQ(reply->error(), QNetworkReply::SslHandshakeFailedError);
        EXPECT_EQ(sslErrors.count(), 1);
        // The handshake comes before any HTTP, so a client that refuses the certificate never
        // sends its request.
        EXPECT_TRUE(m_server.requests().isEmpty());
        // The server learns of the refusal separately from the client, possibly after the reply
        // has finished, hence the wait.
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_server.failedHandshakeCount() == 1; }, waitBound));
    }
}

// The returned names become part of the test names, so they must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Trusts, LoopbackHttpServerTlsTest,
    ::testing::Values(Trust::testAuthority, Trust::systemDefault, Trust::otherAuthority),
    [](const auto& info) {
        switch (info.param) {
        case Trust::testAuthority:
            return "TestAuthority";
        case Trust::systemDefault:
            return "SystemDefault";
        case Trust::otherAuthority:
            return "OtherAuthority";
        }
        return "";
    });

} // namespace
} // namespace vantro
