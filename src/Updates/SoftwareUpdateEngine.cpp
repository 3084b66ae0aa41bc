#include "Updates/SoftwareUpdateEngine.h"

#include "API/IsolatedNetworkRequest.h"
#include "API/NetworkReplyCollector.h"
#include "API/NetworkTransportError.h"
#include "Platform/Defaults/UserDefaultsStoring.h"
#include "Support/AwaitSignal.h"
#include "Support/CodedError.h"
#include "Support/SecureFileDescriptor.h"
#include "Support/Spawn.h"
#include "Support/SystemContinuousClock.h"
#include "Updates/SoftwareUpdateArchive.h"
#include "Updates/SoftwareUpdateConfiguration.h"
#include "Updates/SoftwareUpdateErrorCode.h"
#include "Updates/SoftwareUpdateFeedParser.h"
#include "Updates/SoftwareUpdateItemFactory.h"
#include "Updates/SoftwareUpdateSignature.h"
#include "Updates/SoftwareUpdateTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <fcntl.h>

#include <sys/stat.h>
#include <unistd.h>

namespace vantro {
namespace {

// A failure the engine reports to the user driver by its code; it never carries a server's text.
class UpdateStepError : public CodedError<UpdateStepError, SoftwareUpdateErrorCode> {
public:
    using CodedError::CodedError;

    // One text for every code: the code, which the user driver receives, tells them apart.
    static const char* describe(Code) noexcept { return "software update step failed"; }
};

bool isHttps(const QUrl& url)
{
    return url.isValid() && url.scheme() == u"https" && !url.host().isEmpty();
}

// A private directory (0700) for one download; removed with everything in it on destruction.
class PrivateDirectory {
public:
    explicit PrivateDirectory(const QString& root)
    {
        QDir().mkpath(root);
        QByteArray pattern = QFile::encodeName(root + QStringLiteral("/download-XXXXXX"));
        if (mkdtemp(pattern.data()) != nullptr)
            m_path = QFile::decodeName(pattern);
    }
    ~PrivateDirectory()
    {
        if (!m_path.isEmpty())
            QDir(m_path).removeRecursively();
    }
    const QString& path() const { return m_path; }

    // Removes what downloads of an earlier run left under `root` (a run that was killed).
    static void sweep(const QString& root)
    {
        const QDir directory(root);
        for (const QString& name : directory.entryList(
                 { QStringLiteral("download-*") }, QDir::Dirs | QDir::Hidden | QDir::NoSymLinks)) {
            const SecureFileDescriptor parent(
                open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (parent.isValid())
                SoftwareUpdateTree::removeAt(parent.get(), name);
        }
    }

private:
    QString m_path;
};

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
    void read()
    {
        m_inactivity.start();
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

// The release's build number file in an unpacked tree (a regular file, not a link).
std::optional<QByteArray> readReleaseBuild(const QString& tree)
{
    const QFileInfo info(tree + u'/' + SoftwareUpdateInstaller::releaseBuildPath);
    QFile file(info.filePath());
    if (info.isSymLink() || !info.isFile() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.read(64);
}

} // namespace

struct SoftwareUpdateEngine::Fetched {
    int status = 0;
    QByteArray body;
};

SoftwareUpdateEngine::SoftwareUpdateEngine(
    Options options, SoftwareUpdateUserDriving& driver, SoftwareUpdateRelaunchPostponing postponeRelaunch)
    : m_options(std::move(options))
    , m_driver(driver)
    , m_postponeRelaunch(std::move(postponeRelaunch))
    , m_installer(m_options.installPrefix)
    , m_network(isolatedNetworkAccessManager())
{
    if (!m_options.relaunch) {
        m_options.relaunch = [](const QString& executable) {
            return SoftwareUpdateInstaller::launchAfterExit(getpid(), executable);
        };
    }
}

SoftwareUpdaterFactory SoftwareUpdateEngine::productionFactory(
    std::int64_t currentBuild, std::shared_ptr<UserDefaultsStoring> defaults, std::function<void()> terminate)
{
    return [currentBuild, defaults = std::move(defaults), terminate = std::move(terminate)](
               const SoftwareUpdateConfiguration& configuration, SoftwareUpdateUserDriving& driver,
               SoftwareUpdateRelaunchPostponing postponeRelaunch) -> std::unique_ptr<SoftwareUpdateChecking> {
        Options options;
        options.feedURL = configuration.feedURL;
        options.publicKey = configuration.publicKeyBytes();
        options.currentBuild = currentBuild;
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
    // Quitting while a release waits to be installed: it is downloaded again next time.
    discardStaged();
}

void SoftwareUpdateEngine::discardStaged()
{
    if (m_staged)
        m_installer.discard(*m_staged);
    m_staged.reset();
}

bool SoftwareUpdateEngine::start()
{
    if (m_started)
        return true;
    if (!isHttps(m_options.feedURL) || m_options.publicKey.size() != 32 || !m_installer.claim())
        return false;
    PrivateDirectory::sweep(m_options.downloadRoot);
    m_started = true;
    m_driver.requestUpdatePermission([this](SoftwareUpdateUserDriving::PermissionResponse response) {
        m_checksAutomatically = response.automaticallyCheckForUpdates && m_options.clock;
        scheduleAutomaticCheck();
    });
    return true;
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

QCoro::Task<SoftwareUpdateEngine::Fetched> SoftwareUpdateEngine::fetch(QUrl url, qint64 cap,
    std::chrono::milliseconds totalTimeout, std::function<void(qint64)> onProgress, std::stop_token token)
{
    for (int redirects = 0;; ++redirects) {
        if (!isHttps(url))
            throw UpdateStepError(redirects == 0 ? SoftwareUpdateErrorCode::feedInsecureAddress
                                                 : SoftwareUpdateErrorCode::downloadInsecureRedirect);
        // The engine sends no header fields of its own.
        QNetworkReply* reply = m_network->get(
            isolatedNetworkRequest(url, HttpFields {}, m_options.sslConfiguration.configuration()));
        qint64 reported = 0;
        if (onProgress) {
            QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                [&reported, onProgress](qint64 received, qint64) {
                    if (received > reported) {
                        onProgress(received - reported);
                        reported = received;
                    }
                });
        }
        const auto collector = std::make_unique<NetworkReplyCollector>(
            reply, NetworkReplyCollector::Limits { m_options.inactivityTimeout, totalTimeout, cap });
        if (!collector->isSettled())
            co_await awaitSignal(collector.get(), &NetworkReplyCollector::settled, token);
        HttpResponse response;
        try {
            response = collector->takeResponse();
        } catch (const NetworkTransportError& error) {
            throw UpdateStepError(error.code() == NetworkTransportError::Code::bodyTooLarge
                    ? SoftwareUpdateErrorCode::downloadTooLarge
                    : SoftwareUpdateErrorCode::downloadFailed);
        }
        if (response.statusCode >= 300 && response.statusCode < 400) {
            const auto location = response.headerFields.joinedValue("location");
            if (!location || redirects >= maximumRedirects)
                throw UpdateStepError(SoftwareUpdateErrorCode::downloadFailed);
            url = url.resolved(QUrl(QString::fromUtf8(*location), QUrl::StrictMode));
            continue;
        }
        co_return Fetched { response.statusCode, response.body ? response.body->bytes() : QByteArray() };
    }
}

QCoro::Task<qint64> SoftwareUpdateEngine::fetchToFile(
    QUrl url, qint64 cap, QFile& file, std::function<void(qint64)> onProgress, std::stop_token token)
{
    for (int redirects = 0;; ++redirects) {
        if (!isHttps(url))
            throw UpdateStepError(SoftwareUpdateErrorCode::downloadInsecureRedirect);
        if (!file.resize(0) || !file.seek(0))
            throw UpdateStepError(SoftwareUpdateErrorCode::downloadFailed);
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
            throw UpdateStepError(*sink.failure());
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (sink.isRedirect()) {
            const QByteArray location = reply->rawHeader("Location");
            if (location.isEmpty() || redirects >= maximumRedirects)
                throw UpdateStepError(SoftwareUpdateErrorCode::downloadFailed);
            url = url.resolved(QUrl(QString::fromUtf8(location), QUrl::StrictMode));
            continue;
        }
        if (reply->error() != QNetworkReply::NoError || status != 200 || !file.flush())
            throw UpdateStepError(SoftwareUpdateErrorCode::downloadFailed);
        co_return sink.written();
    }
}

QCoro::Task<> SoftwareUpdateEngine::check(std::stop_token token)
{
    try {
        Fetched feed;
        try {
            feed = co_await fetch(m_options.feedURL, maximumFeedSize, m_options.feedTotalTimeout, {}, token);
        } catch (const UpdateStepError& error) {
            // Any failure to read the feed is the feed's.
            throw UpdateStepError(error.code() == SoftwareUpdateErrorCode::feedInsecureAddress
                    ? error.code()
                    : SoftwareUpdateErrorCode::feedUnavailable);
        }
        if (feed.status != 200)
            throw UpdateStepError(SoftwareUpdateErrorCode::feedUnavailable);
        const auto items = SoftwareUpdateFeedParser::parse(feed.body);
        if (!items)
            throw UpdateStepError(SoftwareUpdateErrorCode::feedMalformed);
        const auto item = SoftwareUpdateFeedParser::newest(*items, m_options.currentBuild, skippedBuild());
        if (!item) {
            finish();
            m_driver.updateNotFound([] {});
            co_return;
        }
        offer(*item);
    } catch (const UpdateStepError& error) {
        fail(error.code());
    } catch (const CancellationError&) {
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
    std::optional<QString> staging;
    try {
        m_driver.downloadStarted([this] { m_work.cancel(); });
        m_driver.expectedContentLength(item.contentLength);
        const auto offeredBuild = SoftwareUpdateItemFactory::parseBuild(item.version);
        if (!offeredBuild)
            throw UpdateStepError(SoftwareUpdateErrorCode::releaseBuildRefused);
        // Never more than the product's own maximum, whatever length the feed declares.
        const qint64 cap = static_cast<qint64>(std::min<std::uint64_t>(
            item.contentLength, static_cast<std::uint64_t>(m_options.maximumArchiveSize)));

        // Written privately as it arrives; nothing is unpacked before the signature holds.
        const PrivateDirectory downloads(m_options.downloadRoot);
        if (downloads.path().isEmpty())
            throw UpdateStepError(SoftwareUpdateErrorCode::downloadFailed);
        QFile file(downloads.path() + QStringLiteral("/archive"));
        if (!file.open(
                QIODevice::ReadWrite | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            throw UpdateStepError(SoftwareUpdateErrorCode::downloadFailed);
        const qint64 received = co_await fetchToFile(
            item.archiveURL, cap, file,
            [this](qint64 delta) { m_driver.downloadReceived(static_cast<std::uint64_t>(delta)); }, token);
        if (static_cast<std::uint64_t>(received) != item.contentLength)
            throw UpdateStepError(SoftwareUpdateErrorCode::downloadFailed);
        if (item.edSignature.isEmpty())
            throw UpdateStepError(SoftwareUpdateErrorCode::signatureMissing);
        {
            // The whole archive is the signed message; it is read from the file, mapped.
            uchar* mapped = received > 0 ? file.map(0, received) : nullptr;
            if (!mapped)
                throw UpdateStepError(SoftwareUpdateErrorCode::signatureInvalid);
            const bool verified = SoftwareUpdateSignature::verify(
                QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), received), item.edSignature,
                m_options.publicKey);
            file.unmap(mapped);
            if (!verified)
                throw UpdateStepError(SoftwareUpdateErrorCode::signatureInvalid);
        }
        file.close();

        m_driver.extractionStarted();
        staging = m_installer.makeStagingDirectory();
        if (!staging)
            throw UpdateStepError(SoftwareUpdateErrorCode::installLocationNotWritable);
        if (SoftwareUpdateArchive::unpack(
                file.fileName(), *staging, SoftwareUpdateArchive::unpackLimit(received))
            != SoftwareUpdateArchive::Outcome::unpacked)
            throw UpdateStepError(SoftwareUpdateErrorCode::unpackRefused);
        const QFileInfo binary(*staging + QStringLiteral("/bin/vantro"));
        if (!binary.isFile() || binary.isSymLink() || !binary.isExecutable())
            throw UpdateStepError(SoftwareUpdateErrorCode::unpackRefused);
        // The build number inside the signed archive must be the one offered, and newer than
        // this one: an old signed release offered under a higher number is a rollback.
        const auto released = readReleaseBuild(*staging);
        bool parsed = false;
        const qint64 releasedBuild = released ? released->trimmed().toLongLong(&parsed) : 0;
        if (!parsed || releasedBuild != *offeredBuild || releasedBuild <= m_options.currentBuild)
            throw UpdateStepError(SoftwareUpdateErrorCode::releaseBuildRefused);
        m_driver.extractionProgress(1.0);
        m_staged = *staging;
        staging.reset();
        readyToInstall(*m_staged);
    } catch (const UpdateStepError& error) {
        if (staging)
            m_installer.discard(*staging);
        fail(error.code());
    } catch (const CancellationError&) {
        // Cancelled by the user: the coordinator has already closed the offer.
        if (staging)
            m_installer.discard(*staging);
        finish();
    }
}

void SoftwareUpdateEngine::readyToInstall(const QString& stagingDirectory)
{
    m_driver.readyToInstallAndRelaunch([this, stagingDirectory](SoftwareUpdateChoice choice) {
        if (choice == SoftwareUpdateChoice::install) {
            install(stagingDirectory);
            return;
        }
        // Installed later: the next check downloads it again.
        discardStaged();
        finish();
    });
}

void SoftwareUpdateEngine::install(const QString& stagingDirectory)
{
    m_driver.installing(false, [] {});
    m_staged.reset();
    if (!m_installer.install(stagingDirectory)) {
        fail(SoftwareUpdateErrorCode::installationFailed);
        return;
    }
    const QString executable = m_installer.prefix() + QStringLiteral("/bin/vantro");
    auto relaunch = [this, executable] {
        const bool relaunched = m_options.relaunch(executable);
        finish();
        m_driver.installedAndRelaunched(relaunched, [] {});
        if (m_options.terminateApplication)
            m_options.terminateApplication();
    };
    if (!m_postponeRelaunch || !m_postponeRelaunch(relaunch))
        relaunch();
}

} // namespace vantro
