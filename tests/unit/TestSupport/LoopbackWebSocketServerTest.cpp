/*
 * Runs a loopback WebSocket server against a Qt client and checks both ends: what the client
 * received and how its connection ended, and what the server recorded of the upgrade request, the
 * messages and the close. The fixture gives each test a fresh server and client. A test starts the
 * server listening, sets up any script, handler or rejection it needs, and only then opens the
 * client. Waits spin the event loop, in which the client's slots set the flags and lists that the
 * waits look at. The TLS tests at the end run one exchange under three trust settings.
 */
#include "support/LoopbackWebSocketServer.h"
#include "support/TestCertificateAuthority.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <optional>

namespace vantro {
namespace {

using namespace std::chrono_literals;
using Message = LoopbackWebSocketMessage;

constexpr int waitBound = 5000; // ms; every wait here ends far sooner when things work
// Not 1000, so the test sees the scripted code rather than a default. (Codes 4000-4999
// do not fit Qt's CloseCode enumeration: casting one in is undefined behaviour.)
constexpr auto scriptedCloseCode = QWebSocketProtocol::CloseCodePolicyViolated;

// The client side: a QWebSocket that records what it receives and how it ended.
class Client : public QObject {
public:
    // All slots are connected before a test can open the socket, so even the first signal is
    // recorded. Both message kinds go into one list, which keeps their order of arrival across
    // kinds.
    Client()
    {
        connect(&socket, &QWebSocket::connected, this, [this] { connected = true; });
        connect(&socket, &QWebSocket::disconnected, this, [this] { disconnected = true; });
        connect(&socket, &QWebSocket::textMessageReceived, this,
            [this](const QString& text) { received.append(Message::makeText(text)); });
        connect(&socket, &QWebSocket::binaryMessageReceived, this,
            [this](const QByteArray& data) { received.append(Message::makeBinary(data)); });
        // TLS errors are recorded but not ignored: no slot calls ignoreSslErrors(), so a
        // certificate the client does not trust still fails the handshake.
        connect(&socket, &QWebSocket::sslErrors, this,
            [this](const QList<QSslError>& errors) { sslErrors += errors; });
        // QWebSocket has a getter and a signal that are both named error, so the signal has to be
        // picked by its argument type.
        connect(&socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this](QAbstractSocket::SocketError error) { errors.append(error); });
    }

    // A disconnect ends the wait too, so a connection that breaks off does not use up the whole
    // bound; the check of connected afterwards tells the two apart. The flag is never reset, so a
    // connection that opened and has closed since still counts as connected.
    bool waitForConnected()
    {
        return QTest::qWaitFor([&] { return connected || disconnected; }, waitBound) && connected;
    }
    // Does not ask whether the connection was ever established. The TLS test relies on that, since
    // a failed handshake has to end this wait as well.
    bool waitForDisconnected()
    {
        return QTest::qWaitFor([&] { return disconnected; }, waitBound);
    }
    // The count covers everything since the client was made, not just new messages. A disconnect
    // stops the wait early, so the count is checked again: for a count of 3, three messages and
    // then a close give true, two messages and a close give false.
    bool waitForMessages(qsizetype count)
    {
        return QTest::qWaitFor([&] { return received.size() >= count || disconnected; }, waitBound)
            && received.size() >= count;
    }

    QWebSocket socket;
    bool connected = false;
    bool disconnected = false;
    QList<Message> received;
    QList<QSslError> sslErrors;
    QList<QAbstractSocket::SocketError> errors;
};

class LoopbackWebSocketServerTest : public ::testing::Test {
protected:
    // Declared before the client and therefore destroyed after it, so the server still exists
    // while the client goes away.
    LoopbackWebSocketServer m_server;
    Client m_client;
};

// Each side waits for the other here: the greeting triggers the client's three messages, "start"
// lets the script send its binary message, and the client's binary message lets it close.
TEST_F(LoopbackWebSocketServerTest, ExchangesTextAndBinaryMessagesAndClosesWithTheScriptedCode)
{
    ASSERT_TRUE(m_server.listen());
    // A message count cannot be -1, so a run step that is never reached shows as a wrong value and
    // not as zero messages.
    qsizetype receivedAtStart = -1;
    // The payload is given its length because its first byte is NUL: built from the bare literal,
    // the QByteArray would end at that byte and be empty.
    m_server.enqueue(
        LoopbackWebSocketScript()
            .sendText("hello")
            .waitForMessage([](const Message& m) { return m.isText() && m.text == "start"; })
            .run([&](LoopbackWebSocketSession& session) { receivedAtStart = session.received().size(); })
            .sendBinary(QByteArray("\x00\x01\xff", 3))
            .waitForMessage([](const Message& m) { return !m.isText(); })
            .close(scriptedCloseCode, "bye"));

    // The client answers the greeting; the script must not run ahead of it.
    QObject::connect(&m_client.socket, &QWebSocket::textMessageReceived, &m_client, [&](const QString& text) {
        // Only the greeting is answered, and all three answers go out at once. The script thus
        // finds "noise" ahead of the "start" it waits for, with the binary message for its next
        // wait following behind.
        if (text == "hello") {
            m_client.socket.sendTextMessage("noise");
            m_client.socket.sendTextMessage("start");
            m_client.socket.sendBinaryMessage("\x02\x03");
        }
    });
    m_client.socket.open(m_server.url("/stream"));
    ASSERT_TRUE(m_client.waitForDisconnected());

    EXPECT_EQ(m_client.received,
        (QList<Message> { Message::makeText("hello"), Message::makeBinary(QByteArray("\x00\x01\xff", 3)) }));
    EXPECT_EQ(m_client.socket.closeCode(), scriptedCloseCode);
    EXPECT_EQ(m_client.socket.closeReason(), "bye");
    EXPECT_TRUE(m_client.errors.isEmpty());

    // What the client sent, in sending order. "noise" belongs in it although no step of the script
    // asked for it: waiting filters what the script reacts to, not what is recorded.
    const QList<Message> expected { Message::makeText("noise"), Message::makeText("start"),
        Message::makeBinary("\x02\x03") };
    // This has to stop the test on failure, because first() must not be called on an empty list.
    ASSERT_EQ(m_server.sessions().size(), 1);
    const LoopbackWebSocketSession* session = m_server.sessions().first();
    EXPECT_EQ(session->received(), expected);
    EXPECT_EQ(m_server.receivedMessages(), expected);
    EXPECT_TRUE(session->scriptFinished());
    // The wait passed over "noise" and resumed right when "start" arrived.
    EXPECT_EQ(receivedAtStart, 2);
    EXPECT_FALSE(session->isConnected());
}

TEST_F(LoopbackWebSocketServerTest, RecordsTheUpgradeRequestAsSent)
{
    ASSERT_TRUE(m_server.listen());
    QNetworkRequest request(m_server.url("/v1/realtime?language=zh&rate=16000"));
    request.setRawHeader("Authorization", "Bearer token-123");
    request.setRawHeader("X-Client", "vantro-tests");
    m_client.socket.open(request);
    ASSERT_TRUE(m_client.waitForConnected());

    // No wait is needed for the request: the client can only be connected once the server has read
    // it and answered.
    ASSERT_EQ(m_server.upgradeRequests().size(), 1);
    const LoopbackHttpRequest& upgrade = m_server.upgradeRequests().first();
    EXPECT_EQ(upgrade.method, "GET");
    EXPECT_EQ(upgrade.target, "/v1/realtime?language=zh&rate=16000");
    // Sent as "Authorization" and looked up in lower case: header names are matched without regard
    // to case.
    EXPECT_EQ(upgrade.header("authorization"), "Bearer token-123");
    EXPECT_EQ(upgrade.header("X-Client"), "vantro-tests");
    EXPECT_EQ(upgrade.header("Upgrade").toLower(), "websocket");
    EXPECT_FALSE(upgrade.header("Sec-WebSocket-Key").isEmpty());
    EXPECT_EQ(upgrade.headerValues("Authorization").size(), 1);
    // The client may report the connection before the server lists the session, so this is waited
    // for, unlike the request above.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_server.sessions().size() == 1; }, waitBound));
    EXPECT_EQ(m_server.sessions().first()->upgradeRequest(), upgrade);
}

// With no script queued, the handler alone answers. The three messages go out without waiting for
// replies in between, so the replies also have to keep the order and the kind of what they answer.
TEST_F(LoopbackWebSocketServerTest, ReactsToEveryReceivedMessageThroughTheHandler)
{
    ASSERT_TRUE(m_server.listen());
    m_server.setMessageHandler([](LoopbackWebSocketSession& session, const Message& message) {
        if (message.isText())
            session.sendText("echo " + message.text);
        else
            session.sendBinary(message.data + message.data);
    });
    m_client.socket.open(m_server.url());
    ASSERT_TRUE(m_client.waitForConnected());
    m_client.socket.sendTextMessage("one");
    m_client.socket.sendBinaryMessage("ab");
    m_client.socket.sendTextMessage("两");
    ASSERT_TRUE(m_client.waitForMessages(3));
    EXPECT_EQ(m_client.received,
        (QList<Message> {
            Message::makeText("echo one"), Message::makeBinary("abab"), Message::makeText("echo 两") }));
}

// The client sends "go" only after "partial" has arrived, and the script drops the connection only
// after receiving a message. The text is therefore delivered before the drop and cannot be lost
// with it.
TEST_F(LoopbackWebSocketServerTest, ADroppedConnectionEndsWithoutACloseFrame)
{
    ASSERT_TRUE(m_server.listen());
    m_server.enqueue(LoopbackWebSocketScript().sendText("partial").waitForMessage().drop());
    QObject::connect(&m_client.socket, &QWebSocket::textMessageReceived, &m_client,
        [&] { m_client.socket.sendTextMessage("go"); });
    m_client.socket.open(m_server.url());
    ASSERT_TRUE(m_client.waitForDisconnected());
    EXPECT_EQ(m_client.received, (QList<Message> { Message::makeText("partial") }));
    // QWebSocket keeps reporting code 1000 here; what tells a drop from a close is the
    // error (a closing handshake raises none) and the missing reason.
    EXPECT_TRUE(m_client.errors.contains(QAbstractSocket::RemoteHostClosedError));
    EXPECT_TRUE(m_client.socket.closeReason().isEmpty());
}

// Here the client starts the closing handshake, so the code and the reason have to travel to the
// server and be kept by its session.
TEST_F(LoopbackWebSocketServerTest, RecordsTheCodeTheClientClosedWith)
{
    ASSERT_TRUE(m_server.listen());
    m_client.socket.open(m_server.url());
    ASSERT_TRUE(m_client.waitForConnected());
    m_client.socket.close(QWebSocketProtocol::CloseCodeGoingAway, "leaving");
    ASSERT_TRUE(m_client.waitForDisconnected());
    ASSERT_EQ(m_server.sessions().size(), 1);
    const LoopbackWebSocketSession* session = m_server.sessions().first();
    // The two ends notice the close at their own time. The client's disconnect does not mean that
    // the session has ended, so the code and reason are read only after this wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !session->isConnected(); }, waitBound));
    EXPECT_EQ(session->closeCode(), QWebSocketProtocol::CloseCodeGoingAway);
    EXPECT_EQ(session->closeReason(), "leaving");
}

TEST_F(LoopbackWebSocketServerTest, DelaysScriptedSteps)
{
    // No gap between two arrivals is measured: on a loaded machine the first can arrive late.
    // What holds however late anything runs: the second message comes no sooner than the
    // delay after the connection was opened, and the first came while the server was still
    // holding the second back (so the delay sits between them, not before the first).
    ASSERT_TRUE(m_server.listen());
    m_server.enqueue(LoopbackWebSocketScript().sendText("now").delay(300ms).sendText("later"));
    QElapsedTimer clock;
    clock.start();
    // Stays empty until a message arrives while a session is listed. If that never happens, the
    // comparison with false below fails instead of passing by accident.
    std::optional<bool> serverDoneAtFirst;
    QObject::connect(&m_client.socket, &QWebSocket::textMessageReceived, &m_client, [&] {
        // Once set, the value is kept, so the arrival of "later" cannot overwrite what was seen at
        // "now".
        if (!serverDoneAtFirst && !m_server.sessions().isEmpty())
            serverDoneAtFirst = m_server.sessions().first()->scriptFinished();
    });
    m_client.socket.open(m_server.url());
    ASSERT_TRUE(m_client.waitForMessages(2));
    EXPECT_GE(clock.elapsed(), 300);
    EXPECT_EQ(serverDoneAtFirst, std::optional<bool>(false)) << "the first message waited for the delay";
    EXPECT_EQ(m_client.received, (QList<Message> { Message::makeText("now"), Message::makeText("later") }));
}

// A rejected upgrade still counts as a request, with its headers recorded, but makes no session.
// The rejection is used up by one request, which the second client shows on the same server.
TEST_F(LoopbackWebSocketServerTest, AnswersARejectedUpgradeWithTheScriptedResponse)
{
    ASSERT_TRUE(m_server.listen());
    m_server.rejectNextUpgrade(
        LoopbackHttpResponse::status(401).header("WWW-Authenticate", "Bearer").body("no"));
    QNetworkRequest request(m_server.url("/v1/realtime"));
    request.setRawHeader("Authorization", "Bearer expired");
    m_client.socket.open(request);
    EXPECT_FALSE(m_client.waitForConnected());
    EXPECT_FALSE(m_client.errors.isEmpty());
    ASSERT_EQ(m_server.upgradeRequests().size(), 1);
    EXPECT_EQ(m_server.upgradeRequests().first().header("Authorization"), "Bearer expired");
    EXPECT_TRUE(m_server.sessions().isEmpty());

    // The next upgrade is accepted again.
    Client second;
    second.socket.open(m_server.url());
    EXPECT_TRUE(second.waitForConnected());
}

// QCoro::waitFor runs an event loop until the task is done, so plain test code can wait for a
// coroutine. The first argument is an index: 0 is the first session or message. Index 1 never
// comes here, so after 50 ms the message wait gives an empty optional and the session wait a null
// pointer.
TEST_F(LoopbackWebSocketServerTest, WaitsForSessionsAndMessagesAsCoroutines)
{
    ASSERT_TRUE(m_server.listen());
    m_client.socket.open(m_server.url());
    LoopbackWebSocketSession* session = QCoro::waitFor(m_server.waitForSession(0, 5s));
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(m_client.waitForConnected());
    m_client.socket.sendTextMessage("first");
    const std::optional<Message> message = QCoro::waitFor(session->waitForMessage(0, 5s));
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(*message, Message::makeText("first"));
    EXPECT_FALSE(QCoro::waitFor(session->waitForMessage(1, 50ms)).has_value());
    EXPECT_EQ(QCoro::waitFor(m_server.waitForSession(1, 50ms)), nullptr);
}

// Whose certificates the client accepts in one run of the TLS test; the server's certificate comes
// from the test authority in each run.
enum class Trust { testAuthority, systemDefault, otherAuthority };

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of Trust. It prints the position in the enumeration, for example 1 for systemDefault.
void PrintTo(Trust trust, std::ostream* out)
{
    *out << static_cast<int>(trust);
}

class LoopbackWebSocketServerTlsTest : public LoopbackWebSocketServerTest,
                                       public ::testing::WithParamInterface<Trust> { };

TEST_P(LoopbackWebSocketServerTlsTest, HandshakeSucceedsOnlyWithTheTestAuthority)
{
    // One authority supplies both the server's configuration and the trusting client's. Another
    // instance would not do for the client, as the otherAuthority case shows.
    const TestCertificateAuthority authority;
    ASSERT_TRUE(m_server.listen(authority.serverConfiguration()));
    EXPECT_EQ(m_server.url().scheme(), "wss");
    m_server.enqueue(LoopbackWebSocketScript()
                         .sendText("over tls")
                         .waitForMessage()
                         .close(QWebSocketProtocol::CloseCodeNormal, "done"));

    // The configuration has to be set before open(), which starts the connection that uses it.
    switch (GetParam()) {
    case Trust::testAuthority:
        m_client.socket.setSslConfiguration(authority.clientConfiguration());
        break;
    case Trust::systemDefault:
        m_client.socket.setSslConfiguration(QSslConfiguration::defaultConfiguration());
        break;
    case Trust::otherAuthority:
        // A second authority made on the spot: the client is set up in the same way but trusts
        // another issuer. This shows that it matters who issued the certificate, not merely that
        // the client has a test configuration.
        m_client.socket.setSslConfiguration(TestCertificateAuthority().clientConfiguration());
        break;
    }
    QObject::connect(&m_client.socket, &QWebSocket::textMessageReceived, &m_client,
        [&] { m_client.socket.sendBinaryMessage("reply"); });
    m_client.socket.open(m_server.url("/secure"));
    ASSERT_TRUE(m_client.waitForDisconnected());

    if (GetParam() == Trust::testAuthority) {
        EXPECT_TRUE(m_client.connected);
        EXPECT_TRUE(m_client.sslErrors.isEmpty());
        EXPECT_EQ(m_client.received, (QList<Message> { Message::makeText("over tls") }));
        EXPECT_EQ(m_client.socket.closeCode(), QWebSocketProtocol::CloseCodeNormal);
        EXPECT_EQ(m_server.receivedMessages(), (QList<Message> { Message::makeBinary("reply") }));
        EXPECT_EQ(m_server.upgradeRequests().first().target, "/secure");
        EXPECT_EQ(m_server.failedHandshakeCount(), 0);
    } else {
        EXPECT_FALSE(m_client.connected);
        EXPECT_FALSE(m_client.sslErrors.isEmpty());
        EXPECT_TRUE(m_client.errors.contains(QAbstractSocket::SslHandshakeFailedError));
        // The upgrade request would travel inside the TLS connection, so after a failed handshake
        // the server has none to record.
        EXPECT_TRUE(m_server.upgradeRequests().isEmpty());
        // The server may learn of the failure later than the client, so its counter is waited for.
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_server.failedHandshakeCount() == 1; }, waitBound));
    }
}

// GoogleTest puts these names into the test names, so they have to be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Trusts, LoopbackWebSocketServerTlsTest,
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
        // No listed value gets here; it gives the lambda a result on every path.
        return "";
    });

} // namespace
} // namespace vantro
