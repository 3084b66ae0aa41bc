#include "Updates/SoftwareUpdateEngine.h"

#include "Platform/Defaults/UserDefaultsStoring.h"
#include "Support/CancellationError.h"
#include "Support/MainThread.h"
#include "Support/Spawn.h"
#include "Support/SystemContinuousClock.h"
#include "Support/Worker.h"
#include "Updates/SoftwareUpdateConfiguration.h"
#include "Updates/SoftwareUpdateDownloadDirectory.h"
#include "Updates/SoftwareUpdateFeedParser.h"
#include "Updates/SoftwareUpdateItemFactory.h"
#include "Updates/SoftwareUpdateStaging.h"
#include "Updates/SoftwareUpdateStepError.h"

#include <QLoggingCategory>
#include <QScopeGuard>
#include <QStandardPaths>

#include <algorithm>
#include <expected>
#include <unistd.h>

namespace vantro {
namespace {

Q_LOGGING_CATEGORY(updatesLog, "vantro.updates")

SoftwareUpdateDownloader::Options downloaderOptions(const SoftwareUpdateEngine::Options& options)
{
    return { options.sslConfiguration, options.inactivityTimeout, options.feedTotalTimeout,
        options.archiveTotalTimeout };
}

// The test hooks of Options, in test builds; nothing in the others.
std::function<void()> beforeDownloadWrite([[maybe_unused]] const SoftwareUpdateEngine::Options& options)
{
#ifdef VANTRO_TESTING
    return options.beforeDownloadWrite;
#else
    return {};
#endif
}

std::function<void()> beforeStagedRemoval([[maybe_unused]] const SoftwareUpdateEngine::Options& options)
{
#ifdef VANTRO_TESTING
    return options.beforeStagedRemoval;
#else
    return {};
#endif
}

} // namespace

SoftwareUpdateEngine::SoftwareUpdateEngine(
    Options options, SoftwareUpdateUserDriving& driver, SoftwareUpdateRelaunchPostponing postponeRelaunch)
    : m_options(std::move(options))
    , m_driver(driver)
    , m_postponeRelaunch(std::move(postponeRelaunch))
    , m_installer(std::make_shared<SoftwareUpdateInstaller>(m_options.installPrefix))
    , m_worker(std::make_unique<Worker>(QStringLiteral("vantro-update")))
    , m_downloader(downloaderOptions(m_options))
{
    if (!m_options.relaunch) {
        m_options.relaunch = [](const QString& executable) {
            return SoftwareUpdateInstaller::launchAfterExit(getpid(), executable);
        };
    }
}

SoftwareUpdaterFactory SoftwareUpdateEngine::productionFactory(
    std::shared_ptr<UserDefaultsStoring> defaults, std::function<void()> terminate)
{
    return [defaults = std::move(defaults), terminate = std::move(terminate)](
               const SoftwareUpdateConfiguration& configuration, SoftwareUpdateUserDriving& driver,
               SoftwareUpdateRelaunchPostponing postponeRelaunch) -> std::unique_ptr<SoftwareUpdateChecking> {
        Options options;
        options.feedURL = configuration.feedURL;
        options.publicKey = configuration.publicKeyBytes();
        options.downloadRoot = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
            + QStringLiteral("/vantro/updates");
        options.defaults = defaults;
        options.terminateApplication = terminate;
        options.clock
            = std::shared_ptr<ContinuousClock>(std::shared_ptr<void>(), &SystemContinuousClock::shared());
        return std::make_unique<SoftwareUpdateEngine>(
            std::move(options), driver, std::move(postponeRelaunch));
    };
}

SoftwareUpdateEngine::~SoftwareUpdateEngine()
{
    m_work.cancel();
    // Quitting while a release waits to be installed (it is downloaded again next time) or
    // while one downloads: the trees go on the worker, which outlives the engine until its
    // last job has run; the application's quit waits for the workers, within its deadline.
    discardStaged();
    releaseDownload();
}

void SoftwareUpdateEngine::discardStaged()
{
    if (m_staged) {
        m_worker->post(
            [installer = m_installer, staged = *m_staged, before = beforeStagedRemoval(m_options)] {
                if (before)
                    before();
                installer->discard(staged);
            });
    }
    m_staged.reset();
}

void SoftwareUpdateEngine::releaseDownload()
{
    if (m_download)
        m_worker->post([download = std::exchange(m_download, nullptr)]() mutable { download.reset(); });
}

bool SoftwareUpdateEngine::start()
{
    if (m_starting || m_started)
        return true;
    if (!SoftwareUpdateDownloader::isHttps(m_options.feedURL) || m_options.publicKey.size() != 32)
        return false;
    m_starting = true;
    m_busy = true;
    m_work = spawn([this](std::stop_token token) { return claim(std::move(token)); });
    return true;
}

QCoro::Task<> SoftwareUpdateEngine::claim(std::stop_token token)
{
    const std::weak_ptr<int> alive = m_lifetime;
    // Claiming walks the whole prefix and sweeps what an earlier run left beside it and in
    // the download directory. The running build is the one installed in the prefix the
    // updater replaces: what the application was told about itself may come from elsewhere
    // (a test's information file).
    QCoro::Task<std::optional<std::int64_t>> claiming = m_worker->run<std::optional<std::int64_t>>(
        [installer = m_installer, downloadRoot = m_options.downloadRoot]() -> std::optional<std::int64_t> {
            if (!installer->claim()) {
                qCInfo(updatesLog,
                    "updates are off: the install prefix holds more than Vantro or is not this user's");
                return std::nullopt;
            }
            const std::optional<std::int64_t> build = installer->releaseBuild();
            if (!build) {
                qCInfo(updatesLog, "updates are off: the install prefix does not say which build it holds");
                return std::nullopt;
            }
            SoftwareUpdateDownloadDirectory::sweep(downloadRoot);
            return build;
        });
    std::optional<std::int64_t> build;
    try {
        build = co_await claiming;
    } catch (const CancellationError&) {
        co_return;
    }
    if (alive.expired() || token.stop_requested())
        co_return;
    m_starting = false;
    finish();
    if (!build)
        co_return;
    m_runningBuild = build;
    m_started = true;
    qCInfo(updatesLog, "the installed build is %lld", static_cast<long long>(*m_runningBuild));
    m_driver.requestUpdatePermission([this](SoftwareUpdateUserDriving::PermissionResponse response) {
        m_checksAutomatically = response.automaticallyCheckForUpdates && m_options.clock;
        scheduleAutomaticCheck();
    });
    if (std::exchange(m_checkAsked, false))
        checkInBackground();
}

void SoftwareUpdateEngine::scheduleAutomaticCheck()
{
    if (!m_checksAutomatically)
        return;
    m_nextCheck = m_options.clock->schedule(m_options.clock->now() + automaticCheckInterval, [this] {
        m_nextCheck.reset();
        checkInBackground();
        // Busy with an offer or an install the user has not answered: try again later.
        scheduleAutomaticCheck();
    });
}

void SoftwareUpdateEngine::checkInBackground()
{
    if (m_starting) {
        m_checkAsked = true;
        return;
    }
    if (!m_started || m_busy)
        return;
    scheduleAutomaticCheck();
    m_busy = true;
    m_work = spawn([this](std::stop_token token) { return check(std::move(token)); });
}

void SoftwareUpdateEngine::finish()
{
    m_busy = false;
}

void SoftwareUpdateEngine::fail(SoftwareUpdateErrorCode code)
{
    qCInfo(updatesLog, "the update failed (code %d)", static_cast<int>(code));
    discardStaged();
    finish();
    m_driver.updaterFailed(static_cast<int>(code), [] {});
}

std::optional<std::int64_t> SoftwareUpdateEngine::skippedBuild() const
{
    if (!m_options.defaults)
        return std::nullopt;
    const auto value = m_options.defaults->object(skippedBuildKey);
    if (value && std::holds_alternative<qint64>(*value))
        return std::get<qint64>(*value);
    return std::nullopt;
}

QCoro::Task<> SoftwareUpdateEngine::check(std::stop_token token)
{
    const std::weak_ptr<int> alive = m_lifetime;
    try {
        const QByteArray feed = co_await m_downloader.fetchFeed(m_options.feedURL, maximumFeedSize, token);
        const auto items = SoftwareUpdateFeedParser::parse(feed);
        if (!items)
            throw SoftwareUpdateStepError(SoftwareUpdateErrorCode::feedMalformed);
        const auto item = SoftwareUpdateFeedParser::newest(*items, *m_runningBuild, skippedBuild());
        if (!item) {
            qCInfo(updatesLog, "the feed offers nothing newer than build %lld",
                static_cast<long long>(*m_runningBuild));
            finish();
            m_driver.updateNotFound([] {});
            co_return;
        }
        qCInfo(updatesLog, "the feed offers build %s", qUtf8Printable(item->version));
        offer(*item);
    } catch (const SoftwareUpdateStepError& error) {
        if (!alive.expired())
            fail(error.code());
    } catch (const CancellationError&) {
        if (!alive.expired())
            finish();
    }
}

void SoftwareUpdateEngine::offer(const SoftwareUpdateFeedItem& item)
{
    m_driver.updateFound(item, [this, item](SoftwareUpdateChoice choice) {
        switch (choice) {
        case SoftwareUpdateChoice::install:
            m_work = spawn([this, item](std::stop_token token) { return download(item, std::move(token)); });
            return;
        case SoftwareUpdateChoice::skip:
            if (m_options.defaults) {
                if (const auto build = SoftwareUpdateItemFactory::parseBuild(item.version))
                    m_options.defaults->setObject(skippedBuildKey, qint64 { *build });
            }
            finish();
            return;
        case SoftwareUpdateChoice::dismiss:
            finish();
            return;
        }
    });
}

QCoro::Task<> SoftwareUpdateEngine::download(SoftwareUpdateFeedItem item, std::stop_token token)
{
    const std::weak_ptr<int> alive = m_lifetime;
    // Made, written and removed on the worker; removed whichever way this ends, before the
    // outcome is told.
    releaseDownload();
    m_download = std::make_shared<SoftwareUpdateDownloadDirectory>();
    const std::weak_ptr<SoftwareUpdateDownloadDirectory> download = m_download;
    std::optional<SoftwareUpdateErrorCode> failure;
    try {
        m_driver.downloadStarted([this] { m_work.cancel(); });
        m_driver.expectedContentLength(item.contentLength);
        const auto offeredBuild = SoftwareUpdateItemFactory::parseBuild(item.version);
        if (!offeredBuild)
            throw SoftwareUpdateStepError(SoftwareUpdateErrorCode::releaseBuildRefused);
        // Never more than the product's own maximum, whatever length the feed declares.
        const qint64 cap = static_cast<qint64>(std::min<std::uint64_t>(
            item.contentLength, static_cast<std::uint64_t>(m_options.maximumArchiveSize)));

        // Written privately as it arrives; nothing is unpacked before the signature holds.
        QCoro::Task<bool> making = m_worker->run<bool>(
            [made = m_download, root = m_options.downloadRoot] { return made->make(root); }, token);
        if (!co_await making)
            throw SoftwareUpdateStepError(SoftwareUpdateErrorCode::downloadFailed);
        if (alive.expired())
            co_return;
        // The transfer runs on the worker and stores each piece there; the driver hears of
        // the progress here. The pieces hold the download only while they are written: once
        // the engine has let go of it (cancelled, or ended), nothing more is stored.
        const auto writePiece = [download, before = beforeDownloadWrite(m_options)](const QByteArray& piece) {
            if (before)
                before();
            const auto held = download.lock();
            return held && held->append(piece);
        };
        // Runs on the worker, which may outlive the engine: it touches nothing of it there.
        const auto onProgress = [driver = &m_driver, alive](qint64 delta) {
            onMainThread([driver, alive, delta] {
                if (!alive.expired())
                    driver->downloadReceived(static_cast<std::uint64_t>(delta));
            });
        };
        const qint64 received = co_await m_downloader.fetchToFile(
            item.archiveURL, cap, *m_worker, writePiece, onProgress, token);
        if (alive.expired())
            co_return;
        if (static_cast<std::uint64_t>(received) != item.contentLength)
            throw SoftwareUpdateStepError(SoftwareUpdateErrorCode::downloadFailed);
        QCoro::Task<bool> closing
            = m_worker->run<bool>([written = m_download] { return written->finishWriting(); }, token);
        if (!co_await closing)
            throw SoftwareUpdateStepError(SoftwareUpdateErrorCode::downloadFailed);
        if (alive.expired())
            co_return;

        m_driver.extractionStarted();
        const SoftwareUpdateStaging::Request request { m_download->archivePath(), received, item.edSignature,
            m_options.publicKey, *offeredBuild, *m_runningBuild };
        // The job owns what it touches: the installer, the download (removed before the job
        // answers) and the token, which ends an unpack once the user cancels. It is awaited
        // whatever happens, so a staged tree it made is never lost.
        using Prepared = std::expected<QString, SoftwareUpdateErrorCode>;
        QCoro::Task<Prepared> preparing = m_worker->run<Prepared>(
            [installer = m_installer, downloaded = std::exchange(m_download, nullptr), request,
                token]() mutable {
                const auto removeDownload = qScopeGuard([&] { downloaded.reset(); });
                Prepared prepared = SoftwareUpdateStaging::prepare(request, *installer, token);
                if (prepared && token.stop_requested()) {
                    installer->discard(*prepared);
                    throw CancellationError();
                }
                return prepared;
            });
        const Prepared prepared = co_await preparing;
        if (alive.expired())
            co_return;
        if (!prepared)
            throw SoftwareUpdateStepError(prepared.error());
        if (token.stop_requested()) {
            // Cancelled after the job's last look at the token: what it staged goes too, before
            // the engine says it is idle again.
            QCoro::Task<> discarding = m_worker->run<void>(
                [installer = m_installer, staged = *prepared] { installer->discard(staged); });
            co_await discarding;
            if (alive.expired())
                co_return;
            throw CancellationError();
        }
        qCInfo(
            updatesLog, "build %lld is verified and ready to install", static_cast<long long>(*offeredBuild));
        m_driver.extractionProgress(1.0);
        m_staged = *prepared;
        readyToInstall(*m_staged);
        co_return;
    } catch (const SoftwareUpdateStepError& error) {
        failure = error.code();
    } catch (const CancellationError&) {
        // Cancelled by the user: the coordinator has already closed the offer.
    }
    if (alive.expired())
        co_return;
    if (m_download) {
        QCoro::Task<> removing = m_worker->run<void>(
            [removed = std::exchange(m_download, nullptr)]() mutable { removed.reset(); });
        co_await removing;
        if (alive.expired())
            co_return;
    }
    if (failure)
        fail(*failure);
    else
        finish();
}

void SoftwareUpdateEngine::readyToInstall(const QString& stagingDirectory)
{
    m_driver.readyToInstallAndRelaunch([this, stagingDirectory](SoftwareUpdateChoice choice) {
        if (choice == SoftwareUpdateChoice::install) {
            m_staged.reset();
            m_work = spawn([this, stagingDirectory](std::stop_token token) {
                return install(stagingDirectory, std::move(token));
            });
            return;
        }
        // Installed later: the next check downloads it again.
        discardStaged();
        finish();
    });
}

QCoro::Task<> SoftwareUpdateEngine::install(QString stagingDirectory, std::stop_token)
{
    const std::weak_ptr<int> alive = m_lifetime;
    m_driver.installing(false, [] {});
    // The exchange is one rename, but the checks before it walk the whole prefix and the old
    // tree is removed after it: the worker does it, and it is not interrupted once begun.
    QCoro::Task<bool> installing = m_worker->run<bool>(
        [installer = m_installer, stagingDirectory] { return installer->install(stagingDirectory); });
    const bool installed = co_await installing;
    if (alive.expired())
        co_return;
    if (!installed) {
        fail(SoftwareUpdateErrorCode::installationFailed);
        co_return;
    }
    if (!m_postponeRelaunch || !m_postponeRelaunch([this] { relaunch(); }))
        relaunch();
}

void SoftwareUpdateEngine::relaunch()
{
    const bool relaunched = m_options.relaunch(m_installer->prefix() + QStringLiteral("/bin/vantro"));
    if (relaunched)
        qCInfo(updatesLog, "the installed release starts once this one has quit");
    else
        qCWarning(updatesLog, "the installed release could not be started; it runs at the next start");
    finish();
    m_driver.installedAndRelaunched(relaunched, [] {});
    if (m_options.terminateApplication)
        m_options.terminateApplication();
}

} // namespace vantro
