#include "Streaming/HalvoraneWebSocketTransport.h"
#include "Streaming/RealtimeConnectionError.h"
#include "support/EventLoop.h"
#include "support/LoopbackWebSocketServer.h"
#include "support/TestCertificateAuthority.h"

#include <gtest/gtest.h>

namespace vantro {
namespace {

using namespace std::chrono_literals;
using Code = RealtimeConnectionError::Code;

const QString token = QStringLiteral("tok.EN-1_~+/=");
const QByteArray started = R"({"type":"session.started","requestId":"1b4e28ba-2fa1-11d2-883f-00c04f983e80"})";

// A quick keep-alive, so a few seconds of real time show several rounds.
constexpr WebSocketKeepAlive quickKeepAlive { 100ms, 300ms };

class HalvoraneWebSocketTransportKeepAliveTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.listen(authority.serverConfiguration())); }

    std::unique_ptr<HalvoraneWebSocketTransport> connectedTransport()
    {
        auto transport = std::make_unique<HalvoraneWebSocketTransport>(server.url(),
            authority.clientConfiguration(), TransportSecurityPolicy::encryptedOnly(), quickKeepAlive);
        test::runUntilFinished(transport->connect(token));
        return transport;
    }

    TestCertificateAuthority authority;
    LoopbackWebSocketServer server;
};

TEST_F(HalvoraneWebSocketTransportKeepAliveTest, AServerThatFallsSilentEndsTheConnectionAsLost)
{
    // The server opens the connection, says the session started, then never answers again.
    server.silenceNextUpgrade({ started });
    auto transport = connectedTransport();
    EXPECT_TRUE(test::runUntilFinished(transport->receive()).is<RealtimeServerControl::Started>());

    // Nothing more will come: the wait ends when a pong is overdue, not never.
    try {
        test::runUntilFinished(transport->receive());
        ADD_FAILURE() << "received a message from a silent server";
    } catch (const RealtimeConnectionError& error) {
        EXPECT_EQ(error.code(), Code::connectionLost);
    }
    EXPECT_EQ(server.silencedConnectionCount(), 1);
    // The pings went out (each a masked frame of at least six bytes).
    EXPECT_GE(server.bytesReceivedWhileSilent(), 6);
}

TEST_F(HalvoraneWebSocketTransportKeepAliveTest, AServerThatAnswersPingsKeepsAQuietConnectionOpen)
{
    auto transport = connectedTransport();
    test::runUntilFinished(transport->send(RealtimeClientControl::cancel()));
    LoopbackWebSocketSession* session = test::runUntilFinished(server.waitForSession(0, test::defaultBound));
    ASSERT_NE(session, nullptr);

    // Ten pong deadlines pass with no message either way: every ping is answered.
    QCoro::Task<RealtimeServerControl> waiting = transport->receive();
    test::runFor(1500ms);
    EXPECT_FALSE(waiting.isReady());
    EXPECT_TRUE(transport->isConnected());
    EXPECT_TRUE(session->isConnected());

    session->sendText(QString::fromUtf8(started));
    EXPECT_TRUE(test::runUntilFinished(std::move(waiting)).is<RealtimeServerControl::Started>());
}

} // namespace
} // namespace vantro
