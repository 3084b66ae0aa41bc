#include "Updates/SoftwareUpdateEngine.h"
#include "Platform/Defaults/InMemoryUserDefaults.h"
#include "Updates/SoftwareUpdateArchive.h"
#include "Updates/SoftwareUpdateErrorClassifier.h"
#include "Updates/SoftwareUpdateFeedParser.h"
#include "Updates/SoftwareUpdateInstaller.h"

#include "support/EventLoop.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestCertificateAuthority.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <unistd.h>

#include <archive.h>
#include <archive_entry.h>
#include <openssl/evp.h>

namespace vantro {
namespace {

// An Ed25519 key pair made for the test.
struct SigningKey {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key { nullptr, &EVP_PKEY_free };

    SigningKey()
    {
        EVP_PKEY* made = nullptr;
        EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        EVP_PKEY_keygen_init(context);
        EVP_PKEY_keygen(context, &made);
        EVP_PKEY_CTX_free(context);
        key.reset(made);
    }
    QByteArray publicKey() const
    {
        QByteArray bytes(32, '\0');
        size_t size = 32;
        EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(bytes.data()), &size);
        return bytes;
    }
    QByteArray sign(const QByteArray& message) const
    {
        QByteArray signature(64, '\0');
        size_t size = 64;
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key.get());
        EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &size,
            reinterpret_cast<const unsigned char*>(message.constData()), static_cast<size_t>(message.size()));
        EVP_MD_CTX_free(context);
        return signature;
    }
};

// One entry of a test archive.
struct Entry {
    QByteArray path;
    QByteArray contents;
    mode_t type = AE_IFREG;
    int mode = 0644;
    QByteArray linkTarget = {};
};

QByteArray makeArchive(const std::vector<Entry>& entries)
{
    QByteArray buffer(1 << 20, '\0');
    size_t used = 0;
    archive* writer = archive_write_new();
    archive_write_set_format_pax_restricted(writer);
    archive_write_add_filter_gzip(writer);
    archive_write_open_memory(writer, buffer.data(), static_cast<size_t>(buffer.size()), &used);
    for (const Entry& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.path.constData());
        archive_entry_set_filetype(entry, e.type);
        archive_entry_set_perm(entry, e.mode);
        if (e.type == AE_IFLNK)
            archive_entry_set_symlink(entry, e.linkTarget.constData());
        if (e.type == AE_IFREG)
            archive_entry_set_size(entry, e.contents.size());
        archive_write_header(writer, entry);
        if (e.type == AE_IFREG)
            archive_write_data(writer, e.contents.constData(), static_cast<size_t>(e.contents.size()));
        archive_entry_free(entry);
    }
    archive_write_close(writer);
    archive_write_free(writer);
    buffer.truncate(static_cast<qsizetype>(used));
    return buffer;
}

QByteArray script(const QByteArray& marker)
{
    return "#!/bin/sh\necho " + marker + " > \"$(dirname \"$0\")/../relaunched\"\n";
}

std::vector<Entry> goodRelease()
{
    return { { "bin/", {}, AE_IFDIR, 0755 }, { "bin/vantro", script("new"), AE_IFREG, 0755 },
        { "share/vantro/README", "version 2.1" } };
}

QByteArray feedFor(const QUrl& archive, qint64 length, const QByteArray& signature, const char* build = "210")
{
    return "<?xml version=\"1.0\"?><rss version=\"2.0\" "
           "xmlns:vantro=\"urn:halvorane:vantro:update\"><channel>"
           "<item><vantro:version>2.1</vantro:version><vantro:build>"
        + QByteArray(build)
        + "</vantro:build><description>&lt;p&gt;Fixes&lt;/p&gt;</description><enclosure url=\""
        + archive.toEncoded() + "\" length=\"" + QByteArray::number(length)
        + "\" type=\"application/gzip\" vantro:edSignature=\"" + signature.toBase64()
        + "\"/></item></channel></rss>";
}

// Records what the engine reports and answers "install" to both questions.
struct RecordingDriver final : SoftwareUpdateUserDriving {
    QStringList calls;
    std::optional<int> failure;
    std::uint64_t received = 0;
    bool answerInstall = true;

    void requestUpdatePermission(std::function<void(PermissionResponse)> reply) override
    {
        reply({ true, false });
    }
    void userInitiatedCheckStarted(Action) override { }
    void updateFound(const SoftwareUpdateFeedItem& item, ChoiceReply reply) override
    {
        calls << QStringLiteral("found ") + item.version;
        reply(answerInstall ? SoftwareUpdateChoice::install : SoftwareUpdateChoice::skip);
    }
    void releaseNotesDownloaded(const QByteArray&, const QString&) override { }
    void releaseNotesFailed(int) override { }
    void updateNotFound(Action acknowledgement) override
    {
        calls << QStringLiteral("not found");
        acknowledgement();
    }
    void updaterFailed(int code, Action acknowledgement) override
    {
        calls << QStringLiteral("failed");
        failure = code;
        acknowledgement();
    }
    void downloadStarted(Action) override { calls << QStringLiteral("download"); }
    void expectedContentLength(std::uint64_t) override { }
    void downloadReceived(std::uint64_t length) override { received += length; }
    void extractionStarted() override { calls << QStringLiteral("extract"); }
    void extractionProgress(double) override { }
    void readyToInstallAndRelaunch(ChoiceReply reply) override
    {
        calls << QStringLiteral("ready");
        reply(SoftwareUpdateChoice::install);
    }
    void installing(bool, Action) override { calls << QStringLiteral("installing"); }
    void installedAndRelaunched(bool relaunched, Action acknowledgement) override
    {
        calls << (relaunched ? QStringLiteral("relaunched") : QStringLiteral("not relaunched"));
        acknowledgement();
    }
    void dismissInstallation() override { }
    void showUpdateInFocus() override { }

    bool settled() const
    {
        return failure || calls.contains(QStringLiteral("relaunched"))
            || calls.contains(QStringLiteral("not found")) || calls.contains(QStringLiteral("not relaunched"))
            || (!answerInstall && !calls.isEmpty());
    }
};

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct EngineFixture : ::testing::Test {
    TestCertificateAuthority authority;
    LoopbackHttpServer server;
    QTemporaryDir root;
    QString prefix;
    SigningKey signingKey;
    RecordingDriver driver;
    std::shared_ptr<InMemoryUserDefaults> defaults = std::make_shared<InMemoryUserDefaults>();
    QByteArray archiveBody;
    QByteArray feedBody;
    std::optional<LoopbackHttpResponse> archiveResponse;
    int terminations = 0;
    QStringList relaunched;

    void SetUp() override
    {
        ASSERT_TRUE(server.listen(authority.serverConfiguration()));
        prefix = root.filePath(QStringLiteral("prefix"));
        ASSERT_TRUE(QDir().mkpath(prefix + QStringLiteral("/bin")));
        ASSERT_TRUE(QDir().mkpath(prefix + QStringLiteral("/share/vantro")));
        writeFile(prefix + QStringLiteral("/bin/vantro"), script("old"));
        QFile::setPermissions(
            prefix + QStringLiteral("/bin/vantro"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        writeFile(prefix + QStringLiteral("/share/vantro/VantroInstallReceipt.json"), "{\"receipt\":1}");
        server.setHandler([this](const LoopbackHttpRequest& request) {
            if (request.path() == u"/feed.xml")
                return LoopbackHttpResponse::status(200)
                    .header("Content-Type", "application/rss+xml")
                    .body(feedBody);
            if (request.path() == u"/release.tar.gz")
                return archiveResponse ? *archiveResponse
                                       : LoopbackHttpResponse::status(200).body(archiveBody);
            return LoopbackHttpResponse::status(404);
        });
        usePackage(makeArchive(goodRelease()));
    }

    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    void usePackage(const QByteArray& archive, std::optional<QByteArray> signature = std::nullopt,
        std::optional<qint64> declaredLength = std::nullopt)
    {
        archiveBody = archive;
        feedBody = feedFor(server.url(QStringLiteral("/release.tar.gz")),
            declaredLength.value_or(archive.size()), signature.value_or(signingKey.sign(archive)));
    }

    std::unique_ptr<SoftwareUpdateEngine> engine(QByteArray publicKey = {})
    {
        SoftwareUpdateEngine::Options options;
        options.feedURL = server.url(QStringLiteral("/feed.xml"));
        options.publicKey = publicKey.isEmpty() ? signingKey.publicKey() : publicKey;
        options.currentBuild = 200;
        options.installPrefix = prefix;
        options.downloadRoot = root.filePath(QStringLiteral("cache"));
        options.sslConfiguration = authority.clientConfiguration();
        options.defaults = defaults;
        options.relaunch = [this](const QString& executable) {
            relaunched << executable;
            return QProcess::execute(executable, {}) == 0;
        };
        options.terminateApplication = [this] { ++terminations; };
        return std::make_unique<SoftwareUpdateEngine>(
            options, driver, [](std::function<void()>) { return false; });
    }

    void runCheck(SoftwareUpdateEngine& engine)
    {
        ASSERT_TRUE(engine.start());
        engine.checkInBackground();
        ASSERT_TRUE(test::runUntil([&] { return driver.settled() && !engine.isBusy(); }));
    }

    // The install is exactly as it was, and nothing was left beside it.
    void expectOldInstallIntact()
    {
        EXPECT_EQ(readFile(prefix + QStringLiteral("/bin/vantro")), script("old"));
        EXPECT_FALSE(QFile::exists(prefix + QStringLiteral("/share/vantro/README")));
        const QStringList beside
            = QDir(root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        EXPECT_TRUE(beside == QStringList { QStringLiteral("prefix") }
            || beside == (QStringList { QStringLiteral("cache"), QStringLiteral("prefix") }))
            << beside.join(u',').toStdString();
        EXPECT_TRUE(QDir(root.filePath(QStringLiteral("cache")))
                        .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
        EXPECT_FALSE(QFile::exists(root.filePath(QStringLiteral("escaped"))));
        EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/vantro-update-escape")));
        EXPECT_EQ(terminations, 0);
    }
};

TEST_F(EngineFixture, AGoodReleaseIsVerifiedInstalledAndRelaunched)
{
    auto updater = engine();
    runCheck(*updater);
    EXPECT_EQ(
        driver.calls.join(u','), QStringLiteral("found 210,download,extract,ready,installing,relaunched"))
        << driver.failure.value_or(0);
    EXPECT_EQ(driver.received, static_cast<std::uint64_t>(archiveBody.size()));
    EXPECT_EQ(relaunched, QStringList { prefix + QStringLiteral("/bin/vantro") });
    EXPECT_EQ(readFile(prefix + QStringLiteral("/relaunched")), "new\n") << "the new binary ran";
    EXPECT_EQ(readFile(prefix + QStringLiteral("/share/vantro/README")), "version 2.1");
    EXPECT_EQ(readFile(prefix + QStringLiteral("/share/vantro/VantroInstallReceipt.json")), "{\"receipt\":1}")
        << "the receipt is carried over";
    EXPECT_EQ(QDir(root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        (QStringList { QStringLiteral("cache"), QStringLiteral("prefix") }))
        << "no staging or old tree left";
    EXPECT_EQ(terminations, 1);
    for (const LoopbackHttpRequest& request : server.requests())
        EXPECT_TRUE(request.headerValues("cookie").isEmpty());
}

TEST_F(EngineFixture, RefusedReleasesLeaveTheOldInstallUntouched)
{
    const SigningKey otherKey;
    struct Case {
        const char* name;
        std::function<void(EngineFixture&)> arrange;
        SoftwareUpdateFailure failure;
        QByteArray publicKey = {};
    };
    const std::vector<Case> cases = {
        { "a flipped byte",
            [](EngineFixture& f) {
                QByteArray archive = makeArchive(goodRelease());
                const QByteArray signature = f.signingKey.sign(archive);
                archive[archive.size() / 2] = static_cast<char>(archive[archive.size() / 2] ^ 0x01);
                f.usePackage(archive, signature);
            },
            SoftwareUpdateFailure::signatureVerification },
        { "a wrong key", [](EngineFixture&) {}, SoftwareUpdateFailure::signatureVerification,
            otherKey.publicKey() },
        { "a body longer than declared",
            [](EngineFixture& f) {
                const QByteArray archive = makeArchive(goodRelease());
                f.usePackage(archive, std::nullopt, archive.size() - 10);
            },
            SoftwareUpdateFailure::download },
        { "a body longer than declared, without a length",
            [](EngineFixture& f) {
                const QByteArray archive = makeArchive(goodRelease());
                f.usePackage(archive, std::nullopt, archive.size() - 10);
                f.archiveResponse = LoopbackHttpResponse::status(200).body(archive).withoutContentLength();
            },
            SoftwareUpdateFailure::download },
        { "a redirect to http",
            [](EngineFixture& f) {
                f.archiveResponse = LoopbackHttpResponse::status(302).header(
                    "Location", "http://127.0.0.1:1/release.tar.gz");
            },
            SoftwareUpdateFailure::download },
        { "a dot-dot entry",
            [](EngineFixture& f) {
                auto entries = goodRelease();
                entries.push_back({ "../escaped", "x" });
                f.usePackage(makeArchive(entries));
            },
            SoftwareUpdateFailure::installation },
        { "an absolute entry",
            [](EngineFixture& f) {
                auto entries = goodRelease();
                entries.push_back({ "/tmp/vantro-update-escape", "x" });
                f.usePackage(makeArchive(entries));
            },
            SoftwareUpdateFailure::installation },
        { "a link leaving the directory",
            [](EngineFixture& f) {
                auto entries = goodRelease();
                entries.push_back({ "share/out", {}, AE_IFLNK, 0777, "../../.." });
                entries.push_back({ "share/out/escaped", "x" });
                f.usePackage(makeArchive(entries));
            },
            SoftwareUpdateFailure::installation },
        { "a device entry",
            [](EngineFixture& f) {
                auto entries = goodRelease();
                entries.push_back({ "dev", {}, AE_IFCHR, 0600 });
                f.usePackage(makeArchive(entries));
            },
            SoftwareUpdateFailure::installation },
        { "no binary",
            [](EngineFixture& f) {
                f.usePackage(makeArchive({ { "share/vantro/README", "x" } }));
            },
            SoftwareUpdateFailure::installation },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        driver = RecordingDriver {};
        archiveResponse.reset();
        usePackage(makeArchive(goodRelease()));
        c.arrange(*this);
        auto updater = engine(c.publicKey);
        runCheck(*updater);
        ASSERT_TRUE(driver.failure);
        EXPECT_EQ(SoftwareUpdateErrorClassifier::classify(*driver.failure), c.failure);
        EXPECT_FALSE(driver.calls.contains(QStringLiteral("installing")));
        expectOldInstallIntact();
        EXPECT_TRUE(relaunched.isEmpty());
    }
}

TEST_F(EngineFixture, NoNewerBuildAndASkippedBuildAreNotOffered)
{
    feedBody = feedFor(server.url(QStringLiteral("/release.tar.gz")), archiveBody.size(),
        signingKey.sign(archiveBody), "200");
    auto updater = engine();
    runCheck(*updater);
    EXPECT_EQ(driver.calls.join(u','), QStringLiteral("not found"));

    usePackage(archiveBody);
    driver = RecordingDriver {};
    driver.answerInstall = false;
    runCheck(*updater);
    EXPECT_EQ(driver.calls.join(u','), QStringLiteral("found 210"));
    driver = RecordingDriver {};
    runCheck(*updater);
    EXPECT_EQ(driver.calls.join(u','), QStringLiteral("not found")) << "the skipped build is remembered";
    expectOldInstallIntact();
}

TEST_F(EngineFixture, AnInstallTheUserDoesNotOwnIsLeftToThePackageManager)
{
    const QString link = root.filePath(QStringLiteral("linked-prefix"));
    ASSERT_TRUE(QFile::link(prefix, link));
    // Someone else's install: a system directory, or (when the tests run as root, who may
    // write anywhere) a directory given to another user.
    QString foreign = QStringLiteral("/usr");
    if (geteuid() == 0) {
        foreign = root.filePath(QStringLiteral("foreign"));
        ASSERT_TRUE(QDir().mkpath(foreign));
        ASSERT_EQ(chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
    }
    struct Case {
        const char* name;
        QString prefix;
    };
    for (const Case& c : { Case { "someone else's", foreign },
             Case { "missing", root.filePath(QStringLiteral("missing")) }, Case { "a link", link } }) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(SoftwareUpdateInstaller(c.prefix).isUserOwnedPrefix());
    }
    EXPECT_TRUE(SoftwareUpdateInstaller(prefix).isUserOwnedPrefix());
}

TEST(SoftwareUpdateFeedParserTest, ReadsItemsAndLeavesOutIncompleteOnes)
{
    const QByteArray signature = QByteArray(64, 'S').toBase64();
    const QByteArray feed
        = "<rss version=\"2.0\" xmlns:vantro=\"urn:halvorane:vantro:update\"><channel><title>t</title>"
          "<item><vantro:version>2.1</vantro:version><vantro:build>210</vantro:build><vantro:critical/>"
          "<description>notes</description><enclosure url=\"https://u.example/a.tgz\" length=\"5\" "
          "vantro:edSignature=\""
        + signature
        + "\"/></item>"
          "<item><vantro:version>2.2</vantro:version><vantro:build>220</vantro:build>"
          "<enclosure url=\"http://u.example/a.tgz\" length=\"5\" vantro:edSignature=\""
        + signature
        + "\"/></item>"
          "<item><vantro:version>2.3</vantro:version><vantro:build>2.3</vantro:build></item>"
          "<item><vantro:version>2.4</vantro:version><vantro:build>240</vantro:build><vantro:informationOnly/"
          "></item>"
          "</channel></rss>";
    const auto items = SoftwareUpdateFeedParser::parse(feed);
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 2u) << "http archive and non-numeric build left out";
    EXPECT_EQ((*items)[0].version, QStringLiteral("210"));
    EXPECT_TRUE((*items)[0].isCritical);
    EXPECT_EQ((*items)[0].itemDescription, QStringLiteral("notes"));
    EXPECT_EQ((*items)[0].contentLength, 5u);
    EXPECT_EQ((*items)[0].edSignature, QByteArray(64, 'S'));
    EXPECT_TRUE((*items)[1].isInformationOnly);

    EXPECT_EQ(SoftwareUpdateFeedParser::newest(*items, 200)->version, QStringLiteral("240"));
    EXPECT_EQ(SoftwareUpdateFeedParser::newest(*items, 200, 240)->version, QStringLiteral("210"));
    EXPECT_FALSE(SoftwareUpdateFeedParser::newest(*items, 240));

    for (const char* bad : { "", "<rss version=\"1.0\"><channel/></rss>", "<feed/>", "<rss version=\"2.0\">",
             "<rss version=\"2.0\"><channel></rss>" }) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(SoftwareUpdateFeedParser::parse(QByteArray(bad)));
    }
}

TEST(SoftwareUpdateArchiveTest, LinkAndPathContainment)
{
    struct Case {
        const char* entry;
        const char* target;
        bool inside;
    };
    const Case links[] = {
        { "bin/vantro", "../lib/vantro", true },
        { "a/b/c", "../../x", true },
        { "a/b/c", "../../../x", false },
        { "top", "..", false },
        { "top", ".", true },
        { "a/link", "/etc/passwd", false },
        { "a/link", "", false },
        { "a/link", "b/../../..", false },
    };
    for (const Case& c : links) {
        SCOPED_TRACE(std::string(c.entry) + " -> " + c.target);
        EXPECT_EQ(SoftwareUpdateArchive::linkStaysInside(
                      QString::fromLatin1(c.entry), QString::fromLatin1(c.target)),
            c.inside);
    }
    for (const auto& [path, contained] : std::initializer_list<std::pair<const char*, bool>> {
             { "bin/vantro", true }, { "./bin", true }, { "../x", false }, { "a/../../x", false },
             { "/abs", false }, { "", false }, { "a/..b", true } }) {
        SCOPED_TRACE(path);
        EXPECT_EQ(SoftwareUpdateArchive::isContainedPath(QString::fromLatin1(path)), contained);
    }
}

TEST(SoftwareUpdateInstallerTest, RelaunchWaitsForTheProcessToEnd)
{
    QTemporaryDir dir;
    const QString marker = dir.filePath(QStringLiteral("ran"));
    const QString program = dir.filePath(QStringLiteral("program"));
    {
        QFile file(program);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\ntouch \"" + QFile::encodeName(marker) + "\"\n");
    }
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QProcess waitedFor;
    waitedFor.start(QStringLiteral("/bin/sleep"), { QStringLiteral("0.5") });
    ASSERT_TRUE(waitedFor.waitForStarted());
    ASSERT_TRUE(SoftwareUpdateInstaller::launchAfterExit(static_cast<pid_t>(waitedFor.processId()), program));
    EXPECT_FALSE(SoftwareUpdateInstaller::launchAfterExit(1, QStringLiteral("relative/path")));
    QThread::msleep(200);
    EXPECT_FALSE(QFile::exists(marker)) << "started before the process ended";
    ASSERT_TRUE(waitedFor.waitForFinished());
    EXPECT_TRUE(test::runUntil([&] { return QFile::exists(marker); }));
}

} // namespace
} // namespace vantro
