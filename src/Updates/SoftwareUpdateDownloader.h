#pragma once

#include "API/DeferredTLSConfiguration.h"
#include "Updates/SoftwareUpdateArchiveReceiver.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>

class QNetworkAccessManager;

namespace vantro {

class Worker;

// What the updater fetches over the network: the feed into memory and a release archive into
// a file, on a worker, over https only (redirects followed only to https, at most
// maximumRedirects), with no header fields of its own, each body refused as soon as it passes
// its cap, and explicit inactivity and total time-outs. Failures throw
// SoftwareUpdateStepError; a stop of the token throws CancellationError. Main thread.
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

    // Streams the archive as it arrives to `writePiece`, refusing it once it passes `cap`
    // (downloadTooLarge). The whole transfer runs as one job of `worker`, in an event loop of
    // its own there, so the main thread carries none of its bytes: `writePiece` stores each
    // piece before the next is read (SoftwareUpdateArchiveReceiver), and `onProgress` hears of
    // every piece stored; both run on the worker and must own (or share) what they touch.
    // The bytes stored; only a complete 200 answer counts. When `token` stops, this ends at
    // once with CancellationError and the job soon after.
    QCoro::Task<qint64> fetchToFile(QUrl url, qint64 cap, Worker& worker,
        SoftwareUpdateArchiveReceiver::PieceWriter writePiece, std::function<void(qint64)> onProgress,
        std::stop_token token);

private:
    Options m_options;
    std::unique_ptr<QNetworkAccessManager> m_network;
};

} // namespace vantro
