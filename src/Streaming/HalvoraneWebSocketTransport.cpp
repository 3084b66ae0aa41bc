#include "Streaming/HalvoraneWebSocketTransport.h"

#include "Streaming/RealtimeDictationError.h"
#include "Support/Unicode.h"

namespace vantro {
namespace {

[[noreturn]] void unavailable()
{
    throw RealtimeDictationError(RealtimeDictationError::Code::serviceUnavailable);
}

QNetworkRequest buildRequest(const QUrl& baseURL, const QString& accessToken, bool allowsInsecureLoopback)
{
    if (!baseURL.isValid() || baseURL.scheme().isEmpty())
        unavailable();
    const QString scheme = baseURL.scheme().toLower();
    const QString host = baseURL.host();
    if (host.isEmpty())
        unavailable();
    if (!baseURL.userName().isEmpty() || !baseURL.password().isEmpty())
        unavailable();
    if (accessToken.isEmpty() || Unicode::containsScalar(accessToken, &Unicode::isWhitespaceOrNewline))
        unavailable();
    const bool secure = scheme == u"wss";
    const bool insecureLoopback = allowsInsecureLoopback && scheme == u"ws" && host == u"127.0.0.1";
    if (!secure && !insecureLoopback)
        unavailable();

    QUrl address;
    address.setScheme(scheme);
    address.setHost(host);
    address.setPort(baseURL.port());
    address.setPath(QString::fromLatin1(HalvoraneWebSocketTransport::endpointPath));
    if (!address.isValid())
        unavailable();

    QNetworkRequest request(address);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setTransferTimeout(HalvoraneWebSocketTransport::requestTimeoutSeconds * 1000);
    request.setRawHeader("Authorization", "Bearer " + accessToken.toUtf8());
    return request;
}

} // namespace

#if VANTRO_TESTING
QNetworkRequest HalvoraneWebSocketTransport::makeRequest(
    const QUrl& baseURL, const QString& accessToken, bool allowsInsecureLoopbackForTesting)
{
    return buildRequest(baseURL, accessToken, allowsInsecureLoopbackForTesting);
}
#else
QNetworkRequest HalvoraneWebSocketTransport::makeRequest(const QUrl& baseURL, const QString& accessToken)
{
    return buildRequest(baseURL, accessToken, false);
}
#endif

} // namespace vantro
