#include "Updates/SoftwareUpdateDownloader.h"

#include "API/IsolatedNetworkRequest.h"
#include "API/NetworkReplyCollector.h"
#include "API/NetworkTransportError.h"
#include "Support/AwaitSignal.h"
#include "Support/CancellationError.h"
#include "Updates/SoftwareUpdateStepError.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <optional>

namespace vantro {
namespace {

struct LaterDeleter {
    void operator()(QObject* object) const
    {
        if (object)
            object->deleteLater();
    }
};

// The body of one response, written to a file as it arrives and refused as soon as it passes
// the cap: memory stays at the reply's small read buffer however much the server sends.
class ReplyToFile : public QObject {
public:
    ReplyToFile(QNetworkReply* reply, QFile& file, qint64 cap, std::chrono::milliseconds inactivity,
        std::chrono::milliseconds total, std::function<void(qint64)> onProgress)
        : m_reply(reply)
        , m_file(file)
        , m_cap(cap)
        , m_onProgress(std::move(onProgress))
    {
        reply->setReadBufferSize(64 * 1024);
        m_inactivity.setSingleShot(true);
        m_inactivity.setInterval(inactivity);
        m_total.setSingleShot(true);
        m_total.setInterval(total);
        connect(
            &m_inactivity, &QTimer::timeout, this, [this] { stop(SoftwareUpdateErrorCode::downloadFailed); });
        connect(&m_total, &QTimer::timeout, this, [this] { stop(SoftwareUpdateErrorCode::downloadFailed); });
        connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
            const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid() && length.toLongLong() > m_cap && !isRedirect())
                stop(SoftwareUpdateErrorCode::downloadTooLarge);
        });
        connect(reply, &QNetworkReply::readyRead, this, &ReplyToFile::read);
        connect(reply, &QNetworkReply::encrypted, this, [this] { m_inactivity.start(); });
        m_inactivity.start();
        m_total.start();
    }

    std::optional<SoftwareUpdateErrorCode> failure() const { return m_failure; }
    qint64 written() const { return m_written; }
    bool isRedirect() const
    {
        const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        return status >= 300 && status < 400;
    }

private:
    // The inactivity bound is the server's silence: it counts from the end of the last
    // chunk's handling, since writing to a busy disk can take longer than the bound itself.
    void read()
    {
        m_inactivity.stop();
        while (!m_failure && m_reply->bytesAvailable() > 0) {
            const QByteArray chunk = m_reply->read(64 * 1024);
            if (isRedirect())
                continue;
            if (m_written + chunk.size() > m_cap) {
                stop(SoftwareUpdateErrorCode::downloadTooLarge);
                return;
            }
            if (m_file.write(chunk) != chunk.size()) {
                stop(SoftwareUpdateErrorCode::downloadFailed);
                return;
            }
            m_written += chunk.size();
            if (m_onProgress)
                m_onProgress(chunk.size());
        }
        if (!m_failure)
            m_inactivity.start();
    }
    void stop(SoftwareUpdateErrorCode code)
    {
        if (m_failure)
            return;
        m_failure = code;
        m_inactivity.stop();
        m_total.stop();
        if (m_reply->isRunning())
            m_reply->abort();
    }

    QNetworkReply* m_reply;
    QFile& m_file;
    qint64 m_cap;
    std::function<void(qint64)> m_onProgress;
    QTimer m_inactivity;
    QTimer m_total;
    qint64 m_written = 0;
    std::optional<SoftwareUpdateErrorCode> m_failure;
};

} // namespace

SoftwareUpdateDownloader::SoftwareUpdateDownloader(Options options)
    : m_options(std::move(options))
    , m_network(isolatedNetworkAccessManager())
{
}

SoftwareUpdateDownloader::~SoftwareUpdateDownloader() = default;

bool SoftwareUpdateDownloader::isHttps(const QUrl& url)
{
    return url.isValid() && url.scheme() == u"https" && !url.host().isEmpty();
}

QCoro::Task<QByteArray> SoftwareUpdateDownloader::fetchFeed(QUrl url, qint64 cap, std::stop_token token)
{
    for (int redirects = 0;; ++redirects) {
        if (!isHttps(url))
            throw SoftwareUpdateStepError(redirects == 0 ? SoftwareUpdateErrorCode::feedInsecureAddress
                                                         : SoftwareUpdateErrorCode::feedUnavailable);
        QNetworkReply* reply = m_network->get(
            isolatedNetworkRequest(url, HttpFields {}, m_options.sslConfiguration.configuration()));
        const auto collector = std::make_unique<NetworkReplyCollector>(reply,
            NetworkReplyCollector::Limits { m_options.inactivityTimeout, m_options.feedTotalTimeout, cap });
        if (!collector->isSettled())
            co_await awaitSignal(collector.get(), &NetworkReplyCollector::settled, token);
        HttpResponse response;
        try {
            response = collector->takeResponse();
        } catch (const NetworkTransportError&) {
            throw SoftwareUpdateStepError(SoftwareUpdateErrorCode::feedUnavailable);
        }
        if (response.statusCode >= 300 && response.statusCode < 400) {
            const auto location = response.headerFields.joinedValue("location");
            if (!location || redirects >= maximumRedirects)
                throw SoftwareUpdateStepError(SoftwareUpdateErrorCode::feedUnavailable);
            url = url.resolved(QUrl(QString::fromUtf8(*location), QUrl::StrictMode));
            continue;
        }
        if (response.statusCode != 200)
            throw SoftwareUpdateStepError(SoftwareUpdateErrorCode::feedUnavailable);
        co_return response.body ? response.body->bytes() : QByteArray();
    }
}

QCoro::Task<qint64> SoftwareUpdateDownloader::fetchToFile(
    QUrl url, qint64 cap, QFile& file, std::function<void(qint64)> onProgress, std::stop_token token)
{
    for (int redirects = 0;; ++redirects) {
        if (!isHttps(url))
            throw SoftwareUpdateStepError(SoftwareUpdateErrorCode::downloadInsecureRedirect);
        if (!file.resize(0) || !file.seek(0))
            throw SoftwareUpdateStepError(SoftwareUpdateErrorCode::downloadFailed);
        // Deleted later: an aborted reply may still be inside its own signals.
        const std::unique_ptr<QNetworkReply, LaterDeleter> reply(m_network->get(
            isolatedNetworkRequest(url, HttpFields {}, m_options.sslConfiguration.configuration())));
        ReplyToFile sink(
            reply.get(), file, cap, m_options.inactivityTimeout, m_options.archiveTotalTimeout, onProgress);
        if (!reply->isFinished()) {
            try {
                co_await awaitSignal(reply.get(), &QNetworkReply::finished, token);
            } catch (const CancellationError&) {
                reply->abort();
                throw;
            }
        }
        if (sink.failure())
            throw SoftwareUpdateStepError(*sink.failure());
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (sink.isRedirect()) {
            const QByteArray location = reply->rawHeader("Location");
            if (location.isEmpty() || redirects >= maximumRedirects)
                throw SoftwareUpdateStepError(SoftwareUpdateErrorCode::downloadFailed);
            url = url.resolved(QUrl(QString::fromUtf8(location), QUrl::StrictMode));
            continue;
        }
        if (reply->error() != QNetworkReply::NoError || status != 200 || !file.flush())
            throw SoftwareUpdateStepError(SoftwareUpdateErrorCode::downloadFailed);
        co_return sink.written();
    }
}

} // namespace vantro
