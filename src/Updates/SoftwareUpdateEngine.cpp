#include "Updates/SoftwareUpdateEngine.h"

#include "API/IsolatedNetworkRequest.h"
#include "API/NetworkReplyCollector.h"
#include "API/NetworkTransportError.h"
#include "Platform/Defaults/UserDefaultsStoring.h"
#include "Support/AwaitSignal.h"
#include "Support/CodedError.h"
#include "Support/Spawn.h"
#include "Updates/SoftwareUpdateArchive.h"
#include "Updates/SoftwareUpdateConfiguration.h"
#include "Updates/SoftwareUpdateErrorCode.h"
#include "Updates/SoftwareUpdateFeedParser.h"
#include "Updates/SoftwareUpdateItemFactory.h"
#include "Updates/SoftwareUpdateSignature.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStandardPaths>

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

private:
    QString m_path;
};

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
    , m_network(std::make_unique<QNetworkAccessManager>())
{
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    m_network->setAutoDeleteReplies(false);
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
        return std::make_unique<SoftwareUpdateEngine>(
            std::move(options), driver, std::move(postponeRelaunch));
    };
}

SoftwareUpdateEngine::~SoftwareUpdateEngine()
{
    m_work.cancel();
}

bool SoftwareUpdateEngine::start()
{
    if (m_started)
        return true;
    if (!isHttps(m_options.feedURL) || m_options.publicKey.size() != 32 || !m_installer.isUserOwnedPrefix())
        return false;
    m_started = true;
    m_driver.requestUpdatePermission([](SoftwareUpdateUserDriving::PermissionResponse) {});
    return true;
}

void SoftwareUpdateEngine::checkInBackground()
{
    if (!m_started || m_busy)
        return;
    m_busy = true;
    m_work = spawn([this](std::stop_token token) { return check(std::move(token)); });
}

void SoftwareUpdateEngine::finish()
{
    m_busy = false;
}

void SoftwareUpdateEngine::fail(SoftwareUpdateErrorCode code)
{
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
        QNetworkReply* reply
            = m_network->get(isolatedNetworkRequest(url, HttpFields {}, m_options.sslConfiguration));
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
    try {
        m_driver.downloadStarted([this] { m_work.cancel(); });
        m_driver.expectedContentLength(item.contentLength);
        const Fetched archive = co_await fetch(
            item.archiveURL, static_cast<qint64>(item.contentLength), m_options.archiveTotalTimeout,
            [this](qint64 delta) { m_driver.downloadReceived(static_cast<std::uint64_t>(delta)); }, token);
        if (archive.status != 200 || static_cast<std::uint64_t>(archive.body.size()) != item.contentLength)
            throw UpdateStepError(SoftwareUpdateErrorCode::downloadFailed);

        // Kept privately while it is checked; nothing is unpacked before the signature holds.
        const PrivateDirectory downloads(m_options.downloadRoot);
        if (downloads.path().isEmpty())
            throw UpdateStepError(SoftwareUpdateErrorCode::downloadFailed);
        QFile file(downloads.path() + QStringLiteral("/archive"));
        if (!file.open(
                QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)
            || file.write(archive.body) != archive.body.size() || !file.flush())
            throw UpdateStepError(SoftwareUpdateErrorCode::downloadFailed);
        file.close();
        if (item.edSignature.isEmpty())
            throw UpdateStepError(SoftwareUpdateErrorCode::signatureMissing);
        if (!SoftwareUpdateSignature::verify(archive.body, item.edSignature, m_options.publicKey))
            throw UpdateStepError(SoftwareUpdateErrorCode::signatureInvalid);

        m_driver.extractionStarted();
        const auto staging = m_installer.makeStagingDirectory();
        if (!staging)
            throw UpdateStepError(SoftwareUpdateErrorCode::installLocationNotWritable);
        if (SoftwareUpdateArchive::unpack(archive.body, *staging)
            != SoftwareUpdateArchive::Outcome::unpacked) {
            QDir(*staging).removeRecursively();
            throw UpdateStepError(SoftwareUpdateErrorCode::unpackRefused);
        }
        const QFileInfo binary(*staging + QStringLiteral("/bin/vantro"));
        if (!binary.isFile() || binary.isSymLink() || !binary.isExecutable()) {
            QDir(*staging).removeRecursively();
            throw UpdateStepError(SoftwareUpdateErrorCode::unpackRefused);
        }
        m_driver.extractionProgress(1.0);
        readyToInstall(*staging);
    } catch (const UpdateStepError& error) {
        fail(error.code());
    } catch (const CancellationError&) {
        // Cancelled by the user: the coordinator has already closed the offer.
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
        QDir(stagingDirectory).removeRecursively();
        finish();
    });
}

void SoftwareUpdateEngine::install(const QString& stagingDirectory)
{
    m_driver.installing(false, [] {});
    if (!m_installer.install(stagingDirectory)) {
        QDir(stagingDirectory).removeRecursively();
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
