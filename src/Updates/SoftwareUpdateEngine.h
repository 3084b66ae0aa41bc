#pragma once

#include "Support/Task.h"
#include "Updates/SoftwareUpdateChecking.h"
#include "Updates/SoftwareUpdateErrorCode.h"
#include "Updates/SoftwareUpdateFeedItem.h"
#include "Updates/SoftwareUpdateInstaller.h"

#include <QSslConfiguration>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace vantro {

class UserDefaultsStoring;

// The updater itself: reads the signed feed, offers the newest build above the running one,
// downloads the archive (https only, capped at its declared length) into a private directory,
// verifies its Ed25519 signature with the build's public key before anything is unpacked,
// unpacks it beside the install prefix refusing any entry that would leave it, swaps it in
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
        QSslConfiguration sslConfiguration = QSslConfiguration::defaultConfiguration();
        std::chrono::milliseconds inactivityTimeout { std::chrono::seconds(15) };
        std::chrono::milliseconds feedTotalTimeout { std::chrono::seconds(20) };
        std::chrono::milliseconds archiveTotalTimeout { std::chrono::minutes(10) };
        // Remembers the build the user chose to skip.
        std::shared_ptr<UserDefaultsStoring> defaults;
        // Starts the installed binary after this process has ended.
        std::function<bool(const QString& executable)> relaunch;
        // Quits this application once the relaunch is arranged.
        std::function<void()> terminateApplication;
    };

    static constexpr qint64 maximumFeedSize = 1024 * 1024;
    static constexpr int maximumRedirects = 5;
    static inline const QString skippedBuildKey = QStringLiteral("SoftwareUpdateSkippedBuild");

    SoftwareUpdateEngine(Options options, SoftwareUpdateUserDriving& driver,
        SoftwareUpdateRelaunchPostponing postponeRelaunch);

    // The production updater: the running install's prefix, downloads under the user's cache
    // directory, the system's certificate authorities.
    static SoftwareUpdaterFactory productionFactory(std::int64_t currentBuild,
        std::shared_ptr<UserDefaultsStoring> defaults, std::function<void()> terminate);
    ~SoftwareUpdateEngine() override;

    // False where the install prefix is not the user's own (the package manager updates it).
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
    Task<> m_work;
};

} // namespace vantro
