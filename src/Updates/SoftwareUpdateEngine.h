#pragma once

#include "API/DeferredTLSConfiguration.h"
#include "Support/Clock.h"
#include "Support/Task.h"
#include "Updates/SoftwareUpdateChecking.h"
#include "Updates/SoftwareUpdateErrorCode.h"
#include "Updates/SoftwareUpdateFeedItem.h"
#include "Updates/SoftwareUpdateInstaller.h"

#include <QUrl>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QFile;
class QNetworkAccessManager;

namespace vantro {

class ContinuousClock;
class UserDefaultsStoring;

// The updater itself: reads the signed feed, offers the newest build above the running one,
// streams the archive (https only, capped at its declared length and at maximumArchiveSize)
// into a private file, verifies its Ed25519 signature with the build's public key before
// anything is unpacked, unpacks it beside the install prefix refusing any entry that would
// leave it and any release whose signed build number is not the offered, newer one, swaps it in
// for the prefix in one rename and relaunches the installed binary once dictation allows.
// Every step is reported to the user driver; nothing is shown by the engine itself.
class SoftwareUpdateEngine final : public SoftwareUpdateChecking {
public:
    struct Options {
        QUrl feedURL;
        QByteArray publicKey; // 32 bytes
        std::int64_t currentBuild = 0;
        QString installPrefix = SoftwareUpdateInstaller::runningPrefix();
        // Where the private download directory is made.
        QString downloadRoot;
        // Peer verification is forced on; tests pass their own certificate authority here.
        // Left alone, the system's default, read when the first download starts.
        DeferredTLSConfiguration sslConfiguration;
        std::chrono::milliseconds inactivityTimeout { std::chrono::seconds(15) };
        std::chrono::milliseconds feedTotalTimeout { std::chrono::seconds(20) };
        std::chrono::milliseconds archiveTotalTimeout { std::chrono::minutes(10) };
        // The largest archive downloaded, whatever length the feed declares.
        qint64 maximumArchiveSize = defaultMaximumArchiveSize;
        // Remembers the build the user chose to skip.
        std::shared_ptr<UserDefaultsStoring> defaults;
        // Starts the installed binary after this process has ended.
        std::function<bool(const QString& executable)> relaunch;
        // Quits this application once the relaunch is arranged.
        std::function<void()> terminateApplication;
        // Times the automatic checks; it keeps counting while the computer sleeps, so a check
        // that fell due during a suspension runs right after the resume.
        std::shared_ptr<ContinuousClock> clock;
    };

    static constexpr qint64 maximumFeedSize = 1024 * 1024;
    // No release archive is larger, whatever length a feed declares.
    static constexpr qint64 defaultMaximumArchiveSize = qint64 { 512 } * 1024 * 1024;
    static constexpr int maximumRedirects = 5;
    // While the application runs, the feed is checked again this long after the last check.
    static constexpr std::chrono::hours automaticCheckInterval { 24 };
    static inline const QString skippedBuildKey = QStringLiteral("SoftwareUpdateSkippedBuild");

    SoftwareUpdateEngine(Options options, SoftwareUpdateUserDriving& driver,
        SoftwareUpdateRelaunchPostponing postponeRelaunch);

    // The production updater: the running install's prefix, downloads under the user's cache
    // directory, the system's certificate authorities.
    static SoftwareUpdaterFactory productionFactory(std::int64_t currentBuild,
        std::shared_ptr<UserDefaultsStoring> defaults, std::function<void()> terminate);
    ~SoftwareUpdateEngine() override;

    // False where the install prefix is not Vantro's own (it is managed elsewhere). Where the
    // user allows automatic checks, the feed is then checked every automaticCheckInterval.
    bool start() override;
    void checkInBackground() override;

    bool isBusy() const { return m_busy; }

private:
    QCoro::Task<> check(std::stop_token token);
    QCoro::Task<> download(SoftwareUpdateFeedItem item, std::stop_token token);
    void offer(const SoftwareUpdateFeedItem& item);
    void readyToInstall(const QString& stagingDirectory);
    void install(const QString& stagingDirectory);
    void fail(SoftwareUpdateErrorCode code);
    void finish();
    std::optional<std::int64_t> skippedBuild() const;
    void discardStaged();
    void scheduleAutomaticCheck();
    QCoro::Task<qint64> fetchToFile(
        QUrl url, qint64 cap, QFile& file, std::function<void(qint64)> onProgress, std::stop_token token);

    struct Fetched;
    QCoro::Task<Fetched> fetch(QUrl url, qint64 cap, std::chrono::milliseconds totalTimeout,
        std::function<void(qint64)> onProgress, std::stop_token token);

    Options m_options;
    SoftwareUpdateUserDriving& m_driver;
    SoftwareUpdateRelaunchPostponing m_postponeRelaunch;
    SoftwareUpdateInstaller m_installer;
    std::unique_ptr<QNetworkAccessManager> m_network;
    bool m_started = false;
    bool m_busy = false;
    bool m_checksAutomatically = false;
    std::unique_ptr<Clock::Alarm> m_nextCheck;
    // The release unpacked and waiting for the user's go-ahead.
    std::optional<QString> m_staged;
    Task<> m_work;
};

} // namespace vantro
