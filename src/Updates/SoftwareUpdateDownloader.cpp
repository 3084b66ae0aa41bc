/*
 * Fetches over https in two ways: a small body collected in memory on the calling thread, and a
 * large one streamed piece by piece from a job on a worker thread. Both follow redirects by hand
 * in a loop, checking each address before a request goes out and accepting only a final 200. The
 * in-memory path suspends its coroutine until the reply settles, while the worker path blocks its
 * thread in a local event loop. Other outcomes leave as step errors, and a stop leaves as a
 * cancellation.
 */
#include "Updates/SoftwareUpdateDownloader.h"

#include "API/IsolatedNetworkRequest.h"
#include "API/NetworkReplyCollector.h"
#include "API/NetworkTransportError.h"
#include "Support/AwaitSignal.h"
#include "Support/CancellationError.h"
#include "Support/Worker.h"
#include "Updates/SoftwareUpdateStepError.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScopeGuard>

namespace vantro {
namespace {

// The transfer of one archive, run as a job of the worker: a network access manager and an
// event loop of its own there, the pieces stored on the same thread as they arrive. Ends at
// once when `token` stops (CancellationError). Throws SoftwareUpdateStepError.
qint64 transferArchive(QUrl url, const QSslConfiguration& tls, SoftwareUpdateArchiveReceiver::Limits limits,
    const SoftwareUpdateArchiveReceiver::PieceWriter& writePiece,
    const std::function<void(qint64)>& onProgress, const std::stop_token& token)
{
    // First, so that this thread has what timers and sockets need.
    QEventLoop loop;
    // Declared after the loop but before the network objects, so it runs once they are destroyed
    // and while the loop still exists.
    const auto discardDeferred = qScopeGuard([] {
        // What the transfer left to be deleted later would wait for this thread's next loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
    const std::unique_ptr<QNetworkAccessManager> network = isolatedNetworkAccessManager();
    // With a maximum of 5, redirects 0 to 4 are followed and a sixth redirect answer fails, so at
    // most six requests are sent.
    for (int redirects = 0;; ++redirects) {
        if (!SoftwareUpdateDownloader::isHttps(url))
            throw SoftwareUpdateStepError(SoftwareUpdateErrorCode::downloadInsecureRedirect);
        const std::unique_ptr<QNetworkReply> reply(
            network->get(isolatedNetworkRequest(url, HttpFields {}, tls)));
        // A redirect's body is read and dropped, so only the final answer is stored.
        SoftwareUpdateArchiveReceiver receiver(reply.get(), writePiece, limits, onProgress);
        // The receiver may have settled before this connection exists, and a quit before exec() is
        // lost; hence the isSettled() check before the loop is entered.
        QObject::connect(&receiver, &SoftwareUpdateArchiveReceiver::settled, &loop, &QEventLoop::quit);
        {
            // A stop may come from any thread: it reaches the transfer through this thread's loop.
            const std::stop_callback stopping(token, [&receiver] {
                // Queued even when the token has already stopped and the callback runs at once on
                // this thread: the stop then waits for exec(). The receiver as context drops a
                // call still pending when it is destroyed.
                QMetaObject::invokeMethod(
                    &receiver, [&receiver] { receiver.stop(); }, Qt::QueuedConnection);
            });
            if (!receiver.isSettled())
                loop.exec();
        }
        // Checked before the failure, so a stopped transfer counts as cancelled whatever the
        // receiver recorded.
        throwIfCancelled(token);
        if (receiver.failure())
            throw SoftwareUpdateStepError(*receiver.failure());
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (receiver.isRedirect()) {
            const QByteArray location = reply->rawHeader("Location");
            if (location.isEmpty() || redirects >= SoftwareUpdateDownloader::maximumRedirects)
                throw SoftwareUpdateStepError(SoftwareUpdateErrorCode::downloadFailed);
            // A relative Location is resolved against the current address: "b.zip" seen from
            // /a/x.zip becomes /a/b.zip on the same host.
            url = url.resolved(QUrl(QString::fromUtf8(location), QUrl::StrictMode));
            continue;
        }
        if (reply->error() != QNetworkReply::NoError || status != 200)
            throw SoftwareUpdateStepError(SoftwareUpdateErrorCode::downloadFailed);
        return receiver.written();
    }
}

} // namespace

SoftwareUpdateDownloader::SoftwareUpdateDownloader(Options options)
    : m_options(std::move(options))
    , m_network(isolatedNetworkAccessManager())
{
}

// Defined here, where QNetworkAccessManager is a complete type, as the unique_ptr member needs to
// delete it.
SoftwareUpdateDownloader::~SoftwareUpdateDownloader() = default;

bool SoftwareUpdateDownloader::isHttps(const QUrl& url)
{
    // QUrl lowercases the scheme when it parses, so "HTTPS" passes too.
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
        // Every hop gets a new collector with the full limits, so a redirect does not use up the
        // next request's allowance.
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
        // A 200 without a body yields an empty array, not an error; the caller's parsing has to
        // judge it.
        co_return response.body ? response.body->bytes() : QByteArray();
    }
}

QCoro::Task<qint64> SoftwareUpdateDownloader::fetchToFile(QUrl url, qint64 cap, Worker& worker,
    SoftwareUpdateArchiveReceiver::PieceWriter writePiece, std::function<void(qint64)> onProgress,
    std::stop_token token)
{
    const SoftwareUpdateArchiveReceiver::Limits limits { cap, m_options.inactivityTimeout,
        m_options.archiveTotalTimeout };
    // The job captures copies and not `this`, so it can finish after the downloader is gone. The
    // token goes in twice: to run(), for the wait, and into the job, to end the transfer itself.
    co_return co_await worker.run<qint64>(
        [url, tls = m_options.sslConfiguration.configuration(), limits, writePiece = std::move(writePiece),
            onProgress = std::move(onProgress),
            token] { return transferArchive(url, tls, limits, writePiece, onProgress, token); },
        token);
}

} // namespace vantro
