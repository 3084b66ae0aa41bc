/*
 * Sends one request to an approved HTTPS host and returns the answer whatever its status. The
 * address is checked first, then the call waits for one of the host's slots, and a collector
 * gathers the reply under limits of time and size. Oversized and invalid answers become
 * CustomAIProviderError, while other network errors pass through.
 */
#include "CustomAI/CustomAINetworkTransport.h"

#include "API/IsolatedNetworkRequest.h"
#include "API/NetworkReplyCollector.h"
#include "API/NetworkTransportError.h"
#include "CustomAI/CustomAIProviderError.h"
#include "Support/AwaitSignal.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>

namespace vantro {

namespace {

using Code = CustomAIProviderError::Code;

// Content-Type is stored as content-type. An empty value is skipped before it is stored, so it
// does not replace an earlier one of the same name.
std::map<QString, QString> headersOf(const HttpFields& fields)
{
    std::map<QString, QString> headers;
    for (const auto& [name, value] : fields.fields()) {
        const QString key = QString::fromLatin1(name).toLower();
        const QString text = QString::fromUtf8(value);
        if (key.isEmpty() || text.isEmpty())
            continue;
        headers[key] = text;
    }
    return headers;
}

} // namespace

CustomAINetworkTransport::CustomAINetworkTransport(CustomAITransportPolicy policy)
    : m_policy(std::move(policy))
{
}

CustomAINetworkTransport::~CustomAINetworkTransport() = default;

QNetworkAccessManager& CustomAINetworkTransport::networkAccess()
{
    if (!m_networkAccess)
        m_networkAccess = isolatedNetworkAccessManager();
    return *m_networkAccess;
}

QCoro::Task<CustomAIHTTPResponse> CustomAINetworkTransport::send(
    CustomAIHTTPRequest request, qint64 maximumResponseBytes, std::stop_token token)
{
    // The reference stays valid across the waits below because request is a by-value parameter,
    // kept in the coroutine's frame.
    const QUrl& url = request.url;
    // The scheme exactly as written: "HTTPS" or "http" are not the approved form.
    if (!url.isValid() || url.scheme() != u"https" || url.host().isEmpty() || !m_policy.approves(url.host())
        || maximumResponseBytes < 1 || maximumResponseBytes > CustomAIHTTPTransporting::maximumResponseBytes)
        throw CustomAIProviderError(Code::unapprovedEndpoint);
    // Comes after the address check, so a refused address is reported as such even when the token
    // is already stopped.
    throwIfCancelled(token);

    auto acquiring = m_connections.acquire(url.host(), token);
    // Held by name until send ends, by return or exception, so the slot covers the whole exchange.
    const CustomAIHostConnectionLimit::Slot slot = co_await acquiring;

    HttpFields headerFields;
    for (const auto& [name, value] : request.headers)
        headerFields.append(name, value);
    // Approval and the slot go by the host in the request; the connection uses the URL the policy
    // returns for it.
    const QNetworkRequest networkRequest
        = isolatedNetworkRequest(m_policy.connectionURL(url), headerFields, m_policy.tls());

    QNetworkReply* reply = networkAccess().sendCustomRequest(networkRequest, request.method, request.body);
    const auto collector = std::make_unique<NetworkReplyCollector>(
        reply, NetworkReplyCollector::Limits { request.timeout, resourceTimeout, maximumResponseBytes });
    // A collector that has already settled is not awaited, since its signal may have gone out
    // before anyone listened.
    if (!collector->isSettled())
        co_await awaitSignal(collector.get(), &NetworkReplyCollector::settled, token);

    HttpResponse received;
    try {
        received = collector->takeResponse();
    } catch (const NetworkTransportError& error) {
        if (error.code() == NetworkTransportError::Code::bodyTooLarge)
            throw CustomAIProviderError(Code::responseTooLarge);
        if (error.code() == NetworkTransportError::Code::invalidResponse)
            throw CustomAIProviderError(Code::invalidResponse);
        throw;
    }
    CustomAIHTTPResponse response;
    response.statusCode = received.statusCode;
    response.headers = headersOf(received.headerFields);
    // An answer without a body leaves the response's body empty.
    if (received.body)
        response.body = received.body->bytes();
    co_return response;
}

} // namespace vantro
