/*
 * Turns the signals of one QNetworkReply into a single outcome, a response or a failure. Reply
 * signals feed the body and restart the inactivity timer, while the total timer runs on untouched.
 * Both finish() and fail() end in settle(), and m_settled turns away whatever comes later, so the
 * first outcome stands.
 */
#include "API/NetworkReplyCollector.h"

namespace vantro {

NetworkReplyCollector::NetworkReplyCollector(QNetworkReply* reply, Limits limits)
    : m_reply(reply)
    , m_maximumBodySize(limits.maximumBodySize)
{
    reply->setReadBufferSize(readBufferBytes);
    m_inactivityTimer.setSingleShot(true);
    m_inactivityTimer.setInterval(limits.inactivityTimeout);
    connect(
        &m_inactivityTimer, &QTimer::timeout, this, [this] { fail(NetworkTransportError::Code::timedOut); });
    m_totalTimer.setSingleShot(true);
    m_totalTimer.setInterval(limits.totalTimeout);
    connect(&m_totalTimer, &QTimer::timeout, this, [this] { fail(NetworkTransportError::Code::timedOut); });
    connect(reply, &QNetworkReply::metaDataChanged, this, &NetworkReplyCollector::readMetaData);
    connect(reply, &QNetworkReply::readyRead, this, &NetworkReplyCollector::readBody);
    connect(reply, &QNetworkReply::finished, this, &NetworkReplyCollector::finish);
    connect(reply, &QNetworkReply::uploadProgress, this, &NetworkReplyCollector::restartInactivityTimer);
    connect(reply, &QNetworkReply::downloadProgress, this, &NetworkReplyCollector::restartInactivityTimer);
    connect(reply, &QNetworkReply::encrypted, this, &NetworkReplyCollector::restartInactivityTimer);
    // A reply deleted by someone else may never emit finished, which would leave the waiter
    // hanging. The QPointer is already null when destroyed arrives, so fail() skips the abort.
    connect(reply, &QObject::destroyed, this, [this] {
        if (!m_settled)
            fail(NetworkTransportError::Code::connectionFailed);
    });
    m_inactivityTimer.start();
    m_totalTimer.start();
}

NetworkReplyCollector::~NetworkReplyCollector()
{
    if (m_reply) {
        // abort() emits finished at once; disconnecting first keeps that from calling into an
        // object being destroyed.
        m_reply->disconnect(this);
        if (m_reply->isRunning())
            m_reply->abort();
        m_reply->deleteLater();
    }
}

HttpResponse NetworkReplyCollector::takeResponse()
{
    if (m_failure)
        throw *m_failure;
    if (!m_response)
        throw NetworkTransportError(NetworkTransportError::Code::invalidResponse, QNetworkReply::NoError);
    // Moves the response out, so call it once.
    return std::move(*m_response);
}

void NetworkReplyCollector::restartInactivityTimer()
{
    if (!m_settled)
        m_inactivityTimer.start();
}

void NetworkReplyCollector::readMetaData()
{
    restartInactivityTimer();
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    // A body sent without a declared length passes here and is caught by the count in readBody().
    if (length.isValid() && length.toLongLong() > m_maximumBodySize)
        fail(NetworkTransportError::Code::bodyTooLarge);
}

void NetworkReplyCollector::readBody()
{
    if (m_settled)
        return;
    restartInactivityTimer();
    // Checked before reading, so m_body never passes the cap. With a cap of 1048576, 1000000 bytes
    // held and 60000 waiting make 1060000 and fail; exactly 1048576 is accepted.
    if (m_body.size() + m_reply->bytesAvailable() > m_maximumBodySize) {
        fail(NetworkTransportError::Code::bodyTooLarge);
        return;
    }
    m_body += m_reply->readAll();
}

void NetworkReplyCollector::finish()
{
    if (m_settled)
        return;
    // Bytes may still wait in the reply when it finishes. Taking them can break the cap and settle
    // as a failure, hence the second check.
    readBody();
    if (m_settled)
        return;
    const QNetworkReply::NetworkError error = m_reply->error();
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A 404 reaches us as ContentNotFoundError, yet it is a complete answer and becomes a response
    // with status 404.
    if (error != QNetworkReply::NoError && !isHttpStatusError(error)) {
        switch (error) {
        case QNetworkReply::SslHandshakeFailedError:
            m_failure.emplace(NetworkTransportError::Code::tlsFailed, error);
            break;
        case QNetworkReply::TimeoutError:
            m_failure.emplace(NetworkTransportError::Code::timedOut, error);
            break;
        default:
            m_failure.emplace(NetworkTransportError::Code::connectionFailed, error);
            break;
        }
    } else if (!status.isValid()) {
        m_failure.emplace(NetworkTransportError::Code::invalidResponse, error);
    } else {
        HttpResponse response;
        response.statusCode = status.toInt();
        for (const auto& [name, value] : m_reply->rawHeaderPairs())
            response.headerFields.append(name, value);
        // An empty body leaves response.body unset.
        if (!m_body.isEmpty())
            response.body = std::make_shared<const HttpBody>(std::exchange(m_body, {}));
        m_response = std::move(response);
    }
    settle();
}

void NetworkReplyCollector::fail(NetworkTransportError::Code code)
{
    if (m_settled)
        return;
    m_failure.emplace(code, QNetworkReply::NoError);
    if (m_reply) {
        // Without the disconnect, abort() would run finish() while m_settled is still false,
        // replacing this failure with connectionFailed and settling twice.
        m_reply->disconnect(this);
        m_reply->abort();
    }
    settle();
}

void NetworkReplyCollector::settle()
{
    // Set before the signal, so whoever it wakes already sees the collector as settled.
    m_settled = true;
    m_inactivityTimer.stop();
    m_totalTimer.stop();
    Q_EMIT settled();
}

bool NetworkReplyCollector::isHttpStatusError(QNetworkReply::NetworkError error)
{
    // The errors Qt derives from an HTTP status: the response itself arrived whole.
    const int code = static_cast<int>(error);
    // These are Qt's enum values, not HTTP statuses: ContentNotFoundError is 203 and
    // InternalServerError is 401. Values from 1 to 199 are connection and proxy errors.
    return (code > 200 && code < 300) || error == QNetworkReply::ProtocolInvalidOperationError
        || (code > 400 && code < 500);
}

} // namespace vantro
