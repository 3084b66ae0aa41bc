#pragma once

#include "API/DeferredTLSConfiguration.h"
#include "Support/Clock.h"
#include "Support/Task.h"
#include "Updates/SoftwareUpdateChecking.h"
#include "Updates/SoftwareUpdateDownloader.h"
#include "Updates/SoftwareUpdateErrorCode.h"
#include "Updates/SoftwareUpdateFeedItem.h"
#include "Updates/SoftwareUpdateInstaller.h"

#include <QUrl>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vantro {

class ContinuousClock;
class SoftwareUpdateDownloadDirectory;
class UserDefaultsStoring;
class Worker;

// The updater itself, as a state machine over its steps: reads the signed feed, offers the
// newest build above the one installed in the prefix (its VantroReleaseBuild), streams the
// archive into a private file (SoftwareUpdateDownloader), has it verified and unpacked beside
// the prefix (SoftwareUpdateStaging), swaps it in for the prefix (SoftwareUpdateInstaller) and
// relaunches the installed binary once dictation allows. Everything that touches the file
// system or the cipher (claiming the prefix, sweeping what an earlier run left, writing the
// download, verifying, unpacking, installing and removing trees) runs on a worker of the
// engine's own, one job at a time, while the main thread stays free; cancelling the download
// (or ending the engine) also ends an unpack under way. Every step is reported to the user
// driver; nothing is shown by the engine itself.
class SoftwareUpdateEngine final : public SoftwareUpdateChecking {
public:
    struct Options {
        QUrl feedURL;
        QByteArray publicKey; // 32 bytes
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
#ifdef VANTRO_TESTING
        // Test builds only: runs on the worker before each piece of a download is written, so
        // a test can make the disk as slow as it likes.
        std::function<void()> beforeDownloadWrite;
        // Test builds only: runs on the worker before a staged release is removed.
        std::function<void()> beforeStagedRemoval;
#endif
    };

    static constexpr qint64 maximumFeedSize = 1024 * 1024;
    // No release archive is larger, whatever length a feed declares.
    static constexpr qint64 defaultMaximumArchiveSize = qint64 { 512 } * 1024 * 1024;
    // While the application runs, the feed is checked again this long after the last check.
    static constexpr std::chrono::hours automaticCheckInterval { 24 };
    static inline const QString skippedBuildKey = QStringLiteral("SoftwareUpdateSkippedBuild");

    SoftwareUpdateEngine(Options options, SoftwareUpdateUserDriving& driver,
        SoftwareUpdateRelaunchPostponing postponeRelaunch);

    // The production updater: the running install's prefix, downloads under the user's cache
    // directory, the system's certificate authorities.
    static SoftwareUpdaterFactory productionFactory(
        std::shared_ptr<UserDefaultsStoring> defaults, std::function<void()> terminate);
    ~SoftwareUpdateEngine() override;

    // False where the updater is not configured (no https feed, no key). Otherwise true, and the
    // install prefix is examined on the worker: where it is Vantro's own and says which build
    // it holds, the updater runs (a check asked for meanwhile runs then, and where the user
    // allows automatic checks the feed is checked every automaticCheckInterval); where it is
    // not (managed elsewhere, or unnumbered), the updater stays off and touches nothing.
    bool start() override;
    void checkInBackground() override;

    // Examining the prefix, checking, downloading, installing, or waiting for the user.
    bool isBusy() const
    {
        return m_busy;
    }
    // Whether start() found a prefix the updater may replace.
    bool isRunning() const
    {
        return m_started;
    }
    // The build installed in the prefix, as start() read it; nothing until it has.
    std::optional<std::int64_t> runningBuild() const
    {
        return m_runningBuild;
    }

private:
    QCoro::Task<> claim(std::stop_token token);
    QCoro::Task<> check(std::stop_token token);
    QCoro::Task<> download(SoftwareUpdateFeedItem item, std::stop_token token);
    QCoro::Task<> install(QString stagingDirectory, std::stop_token token);
    void offer(const SoftwareUpdateFeedItem& item);
    void readyToInstall(const QString& stagingDirectory);
    void relaunch();
    void fail(SoftwareUpdateErrorCode code);
    void finish();
    std::optional<std::int64_t> skippedBuild() const;
    void discardStaged();
    void releaseDownload();
    void scheduleAutomaticCheck();

    Options m_options;
    SoftwareUpdateUserDriving& m_driver;
    SoftwareUpdateRelaunchPostponing m_postponeRelaunch;
    // Used only by jobs of the worker (its prefix() excepted, which never changes).
    std::shared_ptr<SoftwareUpdateInstaller> m_installer;
    std::unique_ptr<Worker> m_worker;
    SoftwareUpdateDownloader m_downloader;
    std::optional<std::int64_t> m_runningBuild;
    bool m_starting = false;
    bool m_started = false;
    bool m_checkAsked = false;
    bool m_busy = false;
    // The download under way. Only this member and jobs of the worker hold it, and the member
    // lets go of it on the worker: whoever lets go last removes the directory, which blocks.
    std::shared_ptr<SoftwareUpdateDownloadDirectory> m_download;
    bool m_checksAutomatically = false;
    std::unique_ptr<Clock::Alarm> m_nextCheck;
    // The release unpacked and waiting for the user's go-ahead.
    std::optional<QString> m_staged;
    Task<> m_work;
    // Held by the engine alone: a coroutine resumed after the engine ended (a cancellation
    // resumes at the next turn of the loop) finds it expired and touches nothing.
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};

} // namespace vantro
