#include "Streaming/HalvoraneWebSocketTransport.h"
#include "Streaming/RealtimeConnectionError.h"
#include "Streaming/RealtimeDictationError.h"
#include "Streaming/RealtimeProtocolCodec.h"
#include "Streaming/RealtimeProtocolError.h"
#include "support/EventLoop.h"
#include "support/LoopbackTcpServer.h"
#include "support/LoopbackWebSocketServer.h"
#include "support/PlaintextLoopbackPermit.h"
#include "support/StreamingPrinters.h"
#include "support/TestCertificateAuthority.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QUuid>

namespace vantro {
namespace {

using namespace std::chrono_literals;
using Code = RealtimeDictationError::Code;
using Message = LoopbackWebSocketMessage;
using ConnectionCode = RealtimeConnectionError::Code;

const QString token = QStringLiteral("tok.EN-1_~+/=");

QByteArray startedMessage()
{
    return R"({"type":"session.started","requestId":")"
        + QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + R"("})";
}

// The text of a valid "transcript.partial" message of exactly `size` bytes: four-byte
// scalars keep the text under its scalar limit while the message reaches the size cap.
const QByteArray partialHead = R"({"type":"transcript.partial","text":")";
const QByteArray partialTail = R"("})";

QString partialTextForSize(qsizetype size)
{
    qsizetype textBytes = size - partialHead.size() - partialTail.size();
    QByteArray text;
    const QByteArray emoji = "\xF0\x9F\x98\x80"; // U+1F600
    while (textBytes >= 4 + 1) {
        text += emoji;
        textBytes -= 4;
    }
    text += QByteArray(textBytes, 'a');
    return QString::fromUtf8(text);
}

QString partialOfSize(qsizetype size)
{
    const QByteArray message = partialHead + partialTextForSize(size).toUtf8() + partialTail;
    EXPECT_EQ(message.size(), size);
    return QString::fromUtf8(message);
}

template <typename T> std::optional<Code> realtimeErrorOf(QCoro::Task<T> task)
{
    try {
        test::runUntilFinished(std::move(task));
    } catch (const RealtimeDictationError& error) {
        return error.code();
    }
    return std::nullopt;
}

template <typename T> std::optional<ConnectionCode> connectionErrorOf(QCoro::Task<T> task)
{
    try {
        test::runUntilFinished(std::move(task));
    } catch (const RealtimeConnectionError& error) {
        return error.code();
    }
    return std::nullopt;
}

class HalvoraneWebSocketTransportConnectionTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.listen(authority.serverConfiguration())); }

    std::shared_ptr<HalvoraneWebSocketTransport> makeTransport()
    {
        // The base address's own path and query are never used.
        return std::make_shared<HalvoraneWebSocketTransport>(
            server.url(QStringLiteral("/base?ignored=1")), authority.clientConfiguration());
    }

    // Connects, sends the start message and returns the server's side of the connection.
    LoopbackWebSocketSession* connectAndStart(HalvoraneWebSocketTransport& transport)
    {
        test::runUntilFinished(transport.connect(token));
        test::runUntilFinished(
            transport.send(RealtimeClientControl::start(RealtimeSessionMode::verbatim, std::nullopt)));
        return test::runUntilFinished(server.waitForSession(0, test::defaultBound));
    }

    static bool waitForDisconnect(LoopbackWebSocketSession* session)
    {
        return test::runUntil([&] { return !session->isConnected(); });
    }

    TestCertificateAuthority authority;
    LoopbackWebSocketServer server;
};

TEST_F(HalvoraneWebSocketTransportConnectionTest, ExchangesMessagesOverVerifiedTlsWithTheBearerHeader)
{
    auto transport = makeTransport();
    LoopbackWebSocketSession* session = connectAndStart(*transport);
    ASSERT_NE(session, nullptr);

    ASSERT_EQ(server.upgradeRequests().size(), 1);
    const LoopbackHttpRequest& upgrade = server.upgradeRequests().first();
    EXPECT_EQ(upgrade.target, "/v2/realtime-dictations");
    EXPECT_EQ(upgrade.headerValues("Authorization"), QList<QByteArray> { "Bearer " + token.toUtf8() });

    QByteArray audio(6400, '\0');
    for (qsizetype i = 0; i < audio.size(); ++i)
        audio[i] = char(i % 251);
    test::runUntilFinished(transport->send(audio));
    test::runUntilFinished(transport->send(RealtimeClientControl::finish()));
    test::runUntil([&] { return session->received().size() == 3; });
    EXPECT_EQ(session->received(),
        (QList<Message> {
            Message::makeText(QString::fromUtf8(RealtimeProtocolCodec::encode(
                RealtimeClientControl::start(RealtimeSessionMode::verbatim, std::nullopt)))),
            Message::makeBinary(audio),
            Message::makeText(QStringLiteral(R"({"type":"session.finish"})")),
        }));

    session->sendText(QString::fromUtf8(startedMessage()));
    session->sendText(QStringLiteral(R"({"type":"transcript.partial","text":" 你好 "})"));
    EXPECT_TRUE(test::runUntilFinished(transport->receive()).is<RealtimeServerControl::Started>());
    EXPECT_EQ(test::runUntilFinished(transport->receive()),
        (RealtimeServerControl { RealtimeServerControl::Partial { QStringLiteral(" 你好 ") } }));

    test::runUntilFinished(transport->close());
    EXPECT_FALSE(transport->isConnected());
    ASSERT_TRUE(waitForDisconnect(session));
    EXPECT_EQ(session->closeCode(), QWebSocketProtocol::CloseCodeNormal);
    EXPECT_TRUE(session->closeReason().isEmpty());
    // Closing again does nothing.
    test::runUntilFinished(transport->close());
}

TEST_F(HalvoraneWebSocketTransportConnectionTest, CapsIncomingMessagesAt65536Bytes)
{
    auto transport = makeTransport();
    LoopbackWebSocketSession* session = connectAndStart(*transport);
    ASSERT_NE(session, nullptr);

    const QString largest = partialOfSize(65536);
    session->sendText(largest);
    const RealtimeServerControl received = test::runUntilFinished(transport->receive());
    EXPECT_EQ(
        received, RealtimeServerControl { RealtimeServerControl::Partial { partialTextForSize(65536) } });

    // One byte more is refused by the connection as it arrives (the parser never sees it).
    session->sendText(partialOfSize(65537));
    EXPECT_EQ(connectionErrorOf(transport->receive()), ConnectionCode::connectionLost);
    // The connection is over: later reads say so too.
    EXPECT_EQ(connectionErrorOf(transport->receive()), ConnectionCode::connectionLost);
    ASSERT_TRUE(waitForDisconnect(session));
    // The socket ends such a connection itself, with the code for a message too big.
    EXPECT_EQ(session->closeCode(), QWebSocketProtocol::CloseCodeTooMuchData);
}

TEST_F(HalvoraneWebSocketTransportConnectionTest, ABinaryMessageFailsItsReceiveOnly)
{
    auto transport = makeTransport();
    LoopbackWebSocketSession* session = connectAndStart(*transport);
    ASSERT_NE(session, nullptr);

    session->sendBinary(QByteArray(16, '\x7f'));
    session->sendText(QStringLiteral(R"({"type":"session.ended"})"));
    session->sendText(QStringLiteral(R"({"type":"session.ended","extra":1})"));
    EXPECT_EQ(realtimeErrorOf(transport->receive()), Code::protocolViolation);
    EXPECT_EQ(test::runUntilFinished(transport->receive()),
        RealtimeServerControl { RealtimeServerControl::Ended {} });
    EXPECT_THROW(test::runUntilFinished(transport->receive()), RealtimeProtocolError);
    EXPECT_TRUE(session->isConnected());
}

TEST_F(HalvoraneWebSocketTransportConnectionTest, RefusesMalformedAudioWithoutTouchingTheConnection)
{
    auto transport = makeTransport();
    LoopbackWebSocketSession* session = connectAndStart(*transport);
    ASSERT_NE(session, nullptr);

    for (const qsizetype size : { 0, 3, 6399, 6401, 6402 })
        EXPECT_EQ(realtimeErrorOf(transport->send(QByteArray(size, '\x01'))), Code::invalidAudioFrame)
            << size;
    // One connection keeps the order: a refused frame that had gone out anyway would arrive
    // before the good frame sent after it, so the good frame's arrival is the end of the wait.
    test::runUntilFinished(transport->send(QByteArray(2, '\x02')));
    ASSERT_TRUE(test::runUntil([&] { return session->received().size() >= 2; }));
    EXPECT_EQ(session->received().size(), 2) << "the start message and the one good frame";
    EXPECT_EQ(session->received().at(1), Message::makeBinary(QByteArray(2, '\x02')));
}

TEST_F(HalvoraneWebSocketTransportConnectionTest, EveryOperationNeedsAConnection)
{
    auto transport = makeTransport();
    EXPECT_EQ(realtimeErrorOf(transport->send(RealtimeClientControl::finish())), Code::invalidState);
    EXPECT_EQ(realtimeErrorOf(transport->send(QByteArray(2, '\0'))), Code::invalidState);
    EXPECT_EQ(realtimeErrorOf(transport->receive()), Code::invalidState);
    test::runUntilFinished(transport->close()); // nothing to close

    LoopbackWebSocketSession* session = connectAndStart(*transport);
    ASSERT_NE(session, nullptr);
    test::runUntilFinished(transport->close());
    EXPECT_EQ(realtimeErrorOf(transport->send(RealtimeClientControl::cancel())), Code::invalidState);
    EXPECT_EQ(realtimeErrorOf(transport->receive()), Code::invalidState);
}

TEST_F(HalvoraneWebSocketTransportConnectionTest, ASecondConnectIsRefusedAndLeavesTheFirstOpen)
{
    auto transport = makeTransport();
    test::runUntilFinished(transport->connect(token));
    EXPECT_EQ(realtimeErrorOf(transport->connect(token)), Code::invalidState);
    test::runUntilFinished(transport->send(RealtimeClientControl::finish()));
    LoopbackWebSocketSession* session = test::runUntilFinished(server.waitForSession(0, test::defaultBound));
    ASSERT_NE(session, nullptr);
    test::runUntil([&] { return session->received().size() == 1; });
    EXPECT_TRUE(session->isConnected());
    EXPECT_EQ(server.upgradeRequests().size(), 1);
}

TEST_F(HalvoraneWebSocketTransportConnectionTest, ConnectRefusesAnUnusableRequestBeforeAnyNetworkWork)
{
    const struct {
        QUrl baseURL;
        QString token;
    } cases[] = {
        { server.url(), QStringLiteral("two words") },
        { server.url(), QStringLiteral("line\r\nX-Injected: 1") },
        { QUrl(QStringLiteral("https://127.0.0.1:1")), token },
        { QUrl(QStringLiteral("ws://127.0.0.1:1")), token },
    };
    for (const auto& c : cases) {
        HalvoraneWebSocketTransport transport(c.baseURL, authority.clientConfiguration());
        EXPECT_EQ(realtimeErrorOf(transport.connect(c.token)), Code::serviceUnavailable)
            << c.baseURL.toString().toStdString();
        EXPECT_FALSE(transport.isConnected());
    }
    EXPECT_TRUE(server.upgradeRequests().isEmpty());
}

TEST_F(HalvoraneWebSocketTransportConnectionTest, AFailedHandshakeSurfacesOnTheFirstSendAndReceive)
{
    const struct {
        const char* name;
        std::function<std::shared_ptr<HalvoraneWebSocketTransport>()> make;
        std::function<void()> arrange;
    } cases[] = {
        { "untrusted certificate",
            [&] {
                // The system's authorities do not know the test CA: verification must refuse.
                return std::make_shared<HalvoraneWebSocketTransport>(server.url());
            },
            [] {} },
        { "upgrade refused", [&] { return makeTransport(); },
            [&] { server.rejectNextUpgrade(LoopbackHttpResponse::status(401).body("{}")); } },
        { "connection dropped", [&] { return makeTransport(); },
            [&] { server.rejectNextUpgrade(LoopbackHttpResponse::dropConnection()); } },
    };
    for (const auto& c : cases) {
        c.arrange();
        auto transport = c.make();
        test::runUntilFinished(transport->connect(token));
        EXPECT_EQ(connectionErrorOf(transport->send(RealtimeClientControl::finish())),
            ConnectionCode::handshakeFailed)
            << c.name;
        EXPECT_EQ(connectionErrorOf(transport->receive()), ConnectionCode::handshakeFailed) << c.name;
        test::runUntilFinished(transport->close());
    }
    EXPECT_TRUE(server.sessions().isEmpty());
}

// A listener that takes each connection (after a TLS handshake, when it has a configuration)
// and then never says a word.
struct MuteListener {
    explicit MuteListener(std::optional<QSslConfiguration> tls)
    {
        listening = server.listenOnLoopback(std::move(tls));
        QObject::connect(&server, &LoopbackTcpServer::connectionReady, &server, [this](QTcpSocket* socket) {
            socket->setParent(&server);
            sockets.append(socket);
        });
    }

    QUrl url() const
    {
        QUrl address;
        address.setScheme(QStringLiteral("wss"));
        address.setHost(QStringLiteral("127.0.0.1"));
        address.setPort(server.serverPort());
        return address;
    }

    LoopbackTcpServer server;
    bool listening = false;
    QList<QTcpSocket*> sockets;
};

TEST_F(HalvoraneWebSocketTransportConnectionTest, AnOpeningThatNeverCompletesFailsWithinItsOwnLimit)
{
    // Far below the session limit, and short enough for a test; the product's is ten seconds.
    constexpr std::chrono::milliseconds openingLimit { 400 };
    const struct {
        const char* name;
        std::optional<QSslConfiguration> tls;
    } cases[] = {
        { "the TLS handshake is never answered", std::nullopt },
        { "the upgrade request is never answered", authority.serverConfiguration() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MuteListener mute(c.tls);
        ASSERT_TRUE(mute.listening);
        auto transport
            = std::make_shared<HalvoraneWebSocketTransport>(mute.url(), authority.clientConfiguration(),
                TransportSecurityPolicy::encryptedOnly(), WebSocketKeepAlive {}, openingLimit);
        // The limit runs from the connect, which starts the opening.
        QElapsedTimer elapsed;
        elapsed.start();
        test::runUntilFinished(transport->connect(token));
        EXPECT_EQ(connectionErrorOf(transport->send(
                      RealtimeClientControl::start(RealtimeSessionMode::verbatim, std::nullopt))),
            ConnectionCode::handshakeFailed);
        // (A coarse timer may fire a little early.)
        EXPECT_GE(elapsed.elapsed(), openingLimit.count() * 9 / 10) << "failed before its limit";
        EXPECT_EQ(connectionErrorOf(transport->receive()), ConnectionCode::handshakeFailed);
        test::runUntilFinished(transport->close());
        // The connection given up on is closed on its side too.
        ASSERT_EQ(mute.sockets.size(), 1);
        EXPECT_TRUE(
            test::runUntil([&] { return mute.sockets[0]->state() == QAbstractSocket::UnconnectedState; }));
    }
}

TEST_F(HalvoraneWebSocketTransportConnectionTest, APeerThatClosesIsReadToItsEndThenFailsEveryOperation)
{
    auto transport = makeTransport();
    LoopbackWebSocketSession* session = connectAndStart(*transport);
    ASSERT_NE(session, nullptr);

    QCoro::Task<RealtimeServerControl> waiting = transport->receive();
    session->sendText(QString::fromUtf8(startedMessage()));
    EXPECT_TRUE(test::runUntilFinished(std::move(waiting)).is<RealtimeServerControl::Started>());

    // Messages that came before the closing are still read, in order.
    session->sendText(QStringLiteral(R"({"type":"transcript.organizing"})"));
    session->close(QWebSocketProtocol::CloseCodeGoingAway);
    EXPECT_EQ(test::runUntilFinished(transport->receive()),
        RealtimeServerControl { RealtimeServerControl::Organizing {} });
    EXPECT_EQ(connectionErrorOf(transport->receive()), ConnectionCode::connectionLost);
    EXPECT_EQ(connectionErrorOf(transport->send(QByteArray(2, '\0'))), ConnectionCode::connectionLost);
    EXPECT_EQ(
        connectionErrorOf(transport->send(RealtimeClientControl::cancel())), ConnectionCode::connectionLost);
}

TEST_F(HalvoraneWebSocketTransportConnectionTest, ADroppedConnectionFailsTheWaitingReceive)
{
    auto transport = makeTransport();
    LoopbackWebSocketSession* session = connectAndStart(*transport);
    ASSERT_NE(session, nullptr);

    QCoro::Task<RealtimeServerControl> waiting = transport->receive();
    test::runOneTurn();
    session->drop();
    EXPECT_EQ(connectionErrorOf(std::move(waiting)), ConnectionCode::connectionLost);
}

TEST_F(HalvoraneWebSocketTransportConnectionTest, ClosingWhileTheHandshakeRunsLeavesNoConnection)
{
    // The server holds the upgrade answer long enough for the close to come first.
    server.rejectNextUpgrade(LoopbackHttpResponse::status(503).delayBefore(3s));
    auto transport = makeTransport();
    test::runUntilFinished(transport->connect(token));
    QCoro::Task<> sending = transport->send(RealtimeClientControl::finish());
    test::runUntil([&] { return server.upgradeRequests().size() == 1; });

    test::runUntilFinished(transport->close());
    EXPECT_EQ(connectionErrorOf(std::move(sending)), ConnectionCode::closed);
    EXPECT_TRUE(server.sessions().isEmpty());
}

TEST(HalvoraneWebSocketTransportLoopbackTest, ReachesAPlainLoopbackServerOnlyWhenAllowed)
{
    LoopbackWebSocketServer server;
    ASSERT_TRUE(server.listen());
    {
        HalvoraneWebSocketTransport refusing(server.url());
        EXPECT_EQ(realtimeErrorOf(refusing.connect(token)), Code::serviceUnavailable);
    }
    HalvoraneWebSocketTransport allowed(
        server.url(), QSslConfiguration::defaultConfiguration(), PlaintextLoopbackPermit::policy());
    test::runUntilFinished(allowed.connect(token));
    test::runUntilFinished(allowed.send(RealtimeClientControl::cancel()));
    LoopbackWebSocketSession* session = test::runUntilFinished(server.waitForSession(0, test::defaultBound));
    ASSERT_NE(session, nullptr);
    test::runUntil([&] { return session->received().size() == 1; });
    EXPECT_EQ(session->received().first(), Message::makeText(QStringLiteral(R"({"type":"session.cancel"})")));
    EXPECT_EQ(server.upgradeRequests().size(), 1);
}

} // namespace
} // namespace vantro
