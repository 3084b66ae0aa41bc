/*
 * Builds the authorised WebSocket request and carries one dictation's messages over a single
 * connection object. connect() checks the address and token and creates the connection without
 * waiting for the handshake. Both send() overloads wait for the opening themselves, while
 * receive() waits on the connection's queue of incoming messages. Control messages pass through
 * RealtimeProtocolCodec in both directions; audio goes out unchanged after a frame check. The
 * shared state is m_connection, whose null value makes sends and receives fail with invalidState.
 */
#include "Streaming/HalvoraneWebSocketTransport.h"
#include "Domain/AudioFramePolicy.h"

#include "Streaming/RealtimeConnectionError.h"
#include "Streaming/RealtimeDictationError.h"
#include "Streaming/RealtimeProtocolCodec.h"
#include "Support/BearerTokenSyntax.h"
#include "Support/Unicode.h"

namespace vantro {
namespace {

[[noreturn]] void fail(RealtimeDictationError::Code code)
{
    throw RealtimeDictationError(code);
}

[[noreturn]] void unavailable()
{
    fail(RealtimeDictationError::Code::serviceUnavailable);
}

QNetworkRequest buildRequest(
    const QUrl& baseURL, const QString& accessToken, const TransportSecurityPolicy& security)
{
    if (!baseURL.isValid() || baseURL.scheme().isEmpty())
        unavailable();
    const QString scheme = baseURL.scheme().toLower();
    const QString host = baseURL.host();
    if (host.isEmpty())
        unavailable();
    if (!baseURL.userName().isEmpty() || !baseURL.password().isEmpty())
        unavailable();
    // Not trimmed here (the caller has done it). Only a b64token goes into the header: white
    // space, line breaks or other characters could change what the header says.
    if (!BearerTokenSyntax::isValid(accessToken))
        unavailable();
    if (!security.permits(baseURL, TransportSecurityPolicy::Protocol::webSocket))
        unavailable();

    // The address is assembled from parts, so a path, query or fragment in the base is dropped:
    // port 8443 with path "/x" gives port 8443 with endpointPath. A base without a port yields -1,
    // which leaves the scheme's default in force.
    QUrl address;
    address.setScheme(scheme);
    address.setHost(host);
    address.setPort(baseURL.port());
    address.setPath(QString::fromLatin1(HalvoraneWebSocketTransport::endpointPath));
    if (!address.isValid())
        unavailable();

    QNetworkRequest request(address);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // Qt takes milliseconds here: 305 * 1000 = 305000.
    request.setTransferTimeout(HalvoraneWebSocketTransport::requestTimeoutSeconds * 1000);
    request.setRawHeader("Authorization", "Bearer " + accessToken.toUtf8());
    return request;
}

} // namespace

HalvoraneWebSocketTransport::HalvoraneWebSocketTransport(QUrl baseURL, QSslConfiguration tls,
    TransportSecurityPolicy security, WebSocketKeepAlive keepAlive, std::chrono::milliseconds openingLimit)
    : m_baseURL(std::move(baseURL))
    , m_tlsConfiguration(std::move(tls))
    , m_security(security)
    , m_keepAlive(keepAlive)
    , m_openingLimit(openingLimit)
{
}

QNetworkRequest HalvoraneWebSocketTransport::makeRequest(
    const QUrl& baseURL, const QString& accessToken, const TransportSecurityPolicy& security)
{
    return buildRequest(baseURL, accessToken, security);
}

HalvoraneWebSocketTransport::~HalvoraneWebSocketTransport()
{
    if (m_connection)
        m_connection->close();
}

QCoro::Task<> HalvoraneWebSocketTransport::connect(QString accessToken)
{
    if (m_connection)
        fail(RealtimeDictationError::Code::invalidState);
    // A refused address or token throws before m_connection is set, so the transport stays
    // unconnected.
    const QNetworkRequest request = buildRequest(m_baseURL, accessToken, m_security);
    // No parent or owning pointer holds this object. It deletes itself after close(), which is why
    // close() and the destructor both have to call that.
    m_connection = new RealtimeWebSocketConnection(
        request, m_tlsConfiguration, maximumIncomingMessageBytes, m_openingLimit, m_keepAlive);
    co_return;
}

QCoro::Task<> HalvoraneWebSocketTransport::send(RealtimeClientControl control)
{
    if (!m_connection)
        fail(RealtimeDictationError::Code::invalidState);
    const QByteArray bytes = RealtimeProtocolCodec::encode(control);
    const std::optional<QString> text = Unicode::decodeUtf8(bytes);
    if (!text)
        fail(RealtimeDictationError::Code::protocolViolation);
    // The local pointer follows the same object through the wait, even if close() clears
    // m_connection meanwhile. Nothing after the wait reads a member.
    const QPointer<RealtimeWebSocketConnection> connection = m_connection;
    QCoro::Task<> opening = RealtimeWebSocketConnection::waitUntilOpen(connection);
    co_await std::move(opening);
    // The connection may have deleted itself during the wait; the QPointer is then null and must
    // not be used.
    if (!connection)
        throw RealtimeConnectionError(RealtimeConnectionError::Code::closed);
    connection->sendText(*text);
}

QCoro::Task<> HalvoraneWebSocketTransport::send(QByteArray audio)
{
    if (!m_connection)
        fail(RealtimeDictationError::Code::invalidState);
    if (!AudioFramePolicy::isValid(audio))
        fail(RealtimeDictationError::Code::invalidAudioFrame);
    const QPointer<RealtimeWebSocketConnection> connection = m_connection;
    QCoro::Task<> opening = RealtimeWebSocketConnection::waitUntilOpen(connection);
    co_await std::move(opening);
    if (!connection)
        throw RealtimeConnectionError(RealtimeConnectionError::Code::closed);
    connection->sendBinary(audio);
}

QCoro::Task<RealtimeServerControl> HalvoraneWebSocketTransport::receive()
{
    if (!m_connection)
        fail(RealtimeDictationError::Code::invalidState);
    // The queue outlives the connection object, so this wait survives a close().
    const std::shared_ptr<AsyncChannel<RealtimeWebSocketConnection::Incoming>> incoming
        = m_connection->incoming();
    // An empty optional means the queue has ended and no further message will come.
    std::optional<RealtimeWebSocketConnection::Incoming> message = co_await incoming->next();
    if (!message)
        throw RealtimeConnectionError(RealtimeConnectionError::Code::closed);
    if (message->isBinary)
        fail(RealtimeDictationError::Code::protocolViolation);
    // The codec measures its limit in UTF-8 bytes, not in QString units: "é" is one unit but two
    // bytes.
    const QByteArray bytes = message->text.toUtf8();
    co_return RealtimeProtocolCodec::decodeServer(bytes);
}

QCoro::Task<> HalvoraneWebSocketTransport::close()
{
    // The member is cleared before the connection closes, so later calls see an unconnected
    // transport and a second close() does nothing.
    if (const QPointer<RealtimeWebSocketConnection> connection = std::exchange(m_connection, nullptr))
        connection->close();
    co_return;
}

} // namespace vantro
