#pragma once

#include "API/DeferredTLSConfiguration.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>

class QFile;
class QNetworkAccessManager;

namespace vantro {

// What the updater fetches over the network: the feed into memory and a release archive into
// a file, over https only (redirects followed only to https, at most maximumRedirects), with
// no header fields of its own, each body refused as soon as it passes its cap, and explicit
// inactivity and total time-outs. Failures throw SoftwareUpdateStepError; a stop of the token
// throws CancellationError. Main thread.
class SoftwareUpdateDownloader {
public:
    struct Options {
        // Peer verification is forced on; tests pass their own certificate authority here.
        // Left alone, the system's default, read when the first download starts.
        DeferredTLSConfiguration sslConfiguration;
        std::chrono::milliseconds inactivityTimeout { std::chrono::seconds(15) };
        std::chrono::milliseconds feedTotalTimeout { std::chrono::seconds(20) };
        std::chrono::milliseconds archiveTotalTimeout { std::chrono::minutes(10) };
    };

    static constexpr int maximumRedirects = 5;

    explicit SoftwareUpdateDownloader(Options options);
    ~SoftwareUpdateDownloader();

    static bool isHttps(const QUrl& url);

    // The feed's body (at most `cap` bytes) when it answers 200; any failure to read it is
    // feedUnavailable, an address that is not https feedInsecureAddress.
    QCoro::Task<QByteArray> fetchFeed(QUrl url, qint64 cap, std::stop_token token);

    // Streams the archive into `file` (open for writing) as it arrives, refusing it once it
    // passes `cap` (downloadTooLarge); `onProgress` hears of every piece written. The bytes
    // written; only a complete 200 answer counts.
    QCoro::Task<qint64> fetchToFile(
        QUrl url, qint64 cap, QFile& file, std::function<void(qint64)> onProgress, std::stop_token token);

private:
    Options m_options;
    std::unique_ptr<QNetworkAccessManager> m_network;
};

} // namespace vantro
