/*
 * Drives the software update engine from the feed check to the relaunch against loopback TLS
 * servers, signed archives and a throwaway install tree, and also tests the manifest, tree
 * removal, feed parser, path checks and relaunch helper on their own. EngineFixture builds the
 * prefix, serves a feed and an archive, and passes its fields to the engine as options, so a test
 * sets those fields first and calls engine() afterwards. The engine reports to RecordingDriver,
 * whose list of calls and failure code the tests wait for and compare. Some steps run on the
 * engine's worker, so tests pump the event loop until a condition holds and then look at the disk.
 */
#include "Updates/SoftwareUpdateEngine.h"
#include "Platform/Defaults/InMemoryUserDefaults.h"
#include "Support/FakeClock.h"
#include "Support/SecureFileDescriptor.h"
#include "Updates/SoftwareUpdateArchive.h"
#include "Updates/SoftwareUpdateErrorClassifier.h"
#include "Updates/SoftwareUpdateErrorCode.h"
#include "Updates/SoftwareUpdateFeedParser.h"
#include "Updates/SoftwareUpdateInstaller.h"
#include "Updates/SoftwareUpdateManifest.h"
#include "Updates/SoftwareUpdateTree.h"

#include "support/EventLoop.h"
#include "support/FileTlsServer.h"
#include "support/ForkedChild.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestCertificateAuthority.h"
#include "support/UpdateReleaseBuilder.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <future>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <sanitizer/allocator_interface.h>

namespace vantro {
namespace {

using Entry = test::UpdateReleaseBuilder::Entry;
using Releases = test::UpdateReleaseBuilder;

// Uses the builder's default compression; the test that cancels an unpack calls Releases::archive
// itself to turn compression off.
QByteArray makeArchive(const std::vector<Entry>& entries)
{
    return Releases::archive(entries);
}

// A stand-alone program that proves it ran. Started as prefix/bin/vantro, its directory is
// prefix/bin and two levels up is the fixture's root, so the marker lands in root/relaunched,
// beside the prefix. Since it is written outside the prefix, replacing the tree does not remove
// it.
QByteArray script(const QByteArray& marker)
{
    return "#!/bin/sh\necho " + marker + " > \"$(dirname \"$0\")/../../relaunched\"\n";
}

// The smallest release the engine accepts. The build number must stay the last entry: the case of
// a release without one takes it away with pop_back. The default of 210 is newer than the 200 the
// fixture's prefix holds, and equals the default build in feedFor.
std::vector<Entry> goodRelease(const QByteArray& build = "210")
{
    return { { "bin/", {}, S_IFDIR, 0755 }, { "bin/vantro", script("new"), S_IFREG, 0755 },
        { "share/vantro/README", "version 2.1" }, { "share/vantro/VantroReleaseBuild", build + '\n' } };
}

// The build in the feed is given apart from the one inside the archive, so that the two can
// disagree: a feed that says 210 for an archive that holds 205 must be refused. The length and
// signature are likewise taken as given and not checked here.
QByteArray feedFor(const QUrl& archive, qint64 length, const QByteArray& signature, qint64 build = 210)
{
    return Releases::feed(
        { { QStringLiteral("2.1"), build, archive, length, signature, QStringLiteral("<p>Fixes</p>") } });
}

// Records what the engine reports and answers "install" to both questions.
struct RecordingDriver final : SoftwareUpdateUserDriving {
    QStringList calls;
    // The code of the last failure. A run that is cancelled or finds nothing new leaves it empty,
    // so an empty value alone does not mean that a release was installed.
    std::optional<int> failure;
    // Sum of the piece lengths reported. After a complete download it equals the archive's size,
    // with nothing counted twice.
    std::uint64_t received = 0;
    // When false, the offered release is answered with skip, which the engine remembers for later
    // checks.
    bool answerInstall = true;
    // When false, the question is left unanswered, so the engine stays at the point where a staged
    // release waits for the user.
    bool answerReady = true;
    // Runs when the release is ready, before the answer.
    std::function<void()> beforeInstallAnswer;

    bool allowAutomaticChecks = true;

    void requestUpdatePermission(std::function<void(PermissionResponse)> reply) override
    {
        reply({ allowAutomaticChecks, false });
    }
    void userInitiatedCheckStarted(Action) override { }
    void updateFound(const SoftwareUpdateFeedItem& item, ChoiceReply reply) override
    {
        calls << QStringLiteral("found ") + item.version;
        // The reply is given inside the callback, so the engine must cope with an answer that
        // arrives before its own call to the driver has returned. The recorded version is the
        // build number, as in "found 210", not the "2.1" shown to users.
        reply(answerInstall ? SoftwareUpdateChoice::install : SoftwareUpdateChoice::skip);
    }
    void releaseNotesDownloaded(const QByteArray&, const QString&) override { }
    void releaseNotesFailed(int) override { }
    void updateNotFound(Action acknowledgement) override
    {
        calls << QStringLiteral("not found");
        // Acknowledged at once, as there is no user to close a message.
        acknowledgement();
    }
    void updaterFailed(int code, Action acknowledgement) override
    {
        calls << QStringLiteral("failed");
        failure = code;
        acknowledgement();
    }
    void downloadStarted(Action cancel) override
    {
        calls << QStringLiteral("download");
        // Kept for a test to call later. It still works once the download is complete: the unpack
        // is cancelled through the same function.
        cancelDownload = std::move(cancel);
    }
    // The cancellation the last download handed over.
    Action cancelDownload;
    void expectedContentLength(std::uint64_t) override { }
    // Runs on every piece stored.
    std::function<void()> onReceived;
    void downloadReceived(std::uint64_t length) override
    {
        received += length;
        if (onReceived)
            onReceived();
    }
    void extractionStarted() override { calls << QStringLiteral("extract"); }
    void extractionProgress(double) override { }
    void readyToInstallAndRelaunch(ChoiceReply reply) override
    {
        calls << QStringLiteral("ready");
        // Runs between the staging of the release and the consent to install it, which is the
        // moment a test needs to change the disk under the engine.
        if (beforeInstallAnswer)
            beforeInstallAnswer();
        if (answerReady)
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

    // Whether the driver expects no more calls: a failure, one of the final reports, an offer that
    // was skipped, or a ready release left unanswered. A cancelled update reaches none of these,
    // so tests that cancel wait for isBusy() to turn false instead. Being settled does not mean
    // that the engine has finished cleaning up, which is why most callers wait for both.
    bool settled() const
    {
        return failure || calls.contains(QStringLiteral("relaunched"))
            || calls.contains(QStringLiteral("not found")) || calls.contains(QStringLiteral("not relaunched"))
            || (!answerInstall && !calls.isEmpty())
            || (!answerReady && calls.contains(QStringLiteral("ready")));
    }
};

QByteArray readFile(const QString& path)
{
    // A missing file and an empty one both give empty bytes, so compare with contents that are not
    // empty when the file has to exist.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What the install step lists for the fixture's prefix.
const QByteArray ownManifest = "bin/vantro\nshare/vantro/VantroInstallManifest\n"
                               "share/vantro/VantroInstallReceipt.json\nshare/vantro/VantroReleaseBuild\n";

// A manifest's entries as "<kind letter> <path>".
QStringList listedIn(const QByteArray& manifest)
{
    QStringList listed;
    // A manifest that does not parse gives an empty list, which then fails the comparison in the
    // test and needs no check of its own.
    const auto parsed = SoftwareUpdateManifest::parse(manifest);
    // Just two letters are used: a link is listed as "f " too, since whatever is not a directory
    // falls in that branch.
    for (const SoftwareUpdateManifest::Entry& entry :
        parsed ? parsed->entries : QList<SoftwareUpdateManifest::Entry> {})
        listed << (entry.kind == SoftwareUpdateManifest::Kind::directory ? QStringLiteral("d ")
                                                                         : QStringLiteral("f "))
                + entry.path;
    return listed;
}

// Every entry under a directory with its kind and contents (links as their targets), to show
// that nothing in it changed.
QStringList snapshot(const QString& directory)
{
    // Paths are relative to the directory given, so a tree that was renamed compares equal to its
    // earlier snapshot. Modes and times are not recorded; a test that cares about them has to call
    // stat.
    QStringList entries;
    // Hidden is needed for the staged trees, whose names begin with a dot, and System for links
    // whose target does not exist. The iterator does not descend into linked directories, so a
    // link back to the prefix cannot make it loop.
    QDirIterator it(directory, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString relative = QDir(directory).relativeFilePath(info.filePath());
        // Asked before isDir(), which follows links: a link to a directory would otherwise be
        // recorded as a directory and a changed target would go unseen.
        if (info.isSymLink())
            entries << relative + QStringLiteral(" -> ") + info.symLinkTarget();
        else if (info.isDir())
            entries << relative + u'/';
        else
            entries << relative + u'=' + QString::fromLatin1(readFile(info.filePath()).toBase64());
    }
    // The file system promises no order, so two listings of the same tree can be compared once
    // both are sorted.
    entries.sort();
    return entries;
}

// A TLS server in a process of its own on the loopback interface: it answers a request with a
// body that has no declared length and sends zeros until the client goes away.
class EndlessTlsServer : public test::ScriptedTlsServer {
public:
    // The script is a static constant, so it can be passed to the base class before this object's
    // own part is constructed.
    explicit EndlessTlsServer(const QSslConfiguration& configuration)
        : ScriptedTlsServer(configuration, script)
    {
    }

private:
    // Takes the certificate and key files as arguments, lets the system choose a port and prints
    // it for the parent to read. It accepts a single connection, so each download needs a server
    // of its own. With no Content-Length in the reply, the client cannot tell from the headers how
    // much will come. The send fails once the client has gone, and that ends the process.
    static constexpr const char* script = R"(
import socket, ssl, sys
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(sys.argv[1], sys.argv[2])
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(1)
print(listener.getsockname()[1], flush=True)
connection = context.wrap_socket(listener.accept()[0], server_side=True)
request = b""
while b"\r\n\r\n" not in request:
    request += connection.recv(4096)
connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/gzip\r\nConnection: close\r\n\r\n")
chunk = bytes(256 * 1024)
try:
    while True:
        connection.sendall(chunk)
except OSError:
    pass
)";
};

// The memory this process holds: under AddressSanitizer the bytes allocated and not yet freed
// (its resident set also counts the quarantine of freed blocks, which says nothing about what
// the code keeps), elsewhere the resident set.
qint64 heldBytes()
{
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
    return static_cast<qint64>(__sanitizer_get_current_allocated_bytes());
#endif
#endif
    // Answers -1 where the status file cannot be read or has no such line.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The line reads like "VmRSS:    20480 kB": dropping the six characters of the label, trimming
    // and taking the first word leaves 20480, and times 1024 that is 20971520 bytes.
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return -1;
}

// A complete update environment in one temporary directory: the installed prefix, the download
// cache, and beside the prefix whatever trees the engine stages. The engine is made by each test,
// after it has set the fields, because engine() copies them into the options. The served bodies
// are different: they are read at each request and can be swapped between two checks of one
// engine.
struct EngineFixture : ::testing::Test {
    TestCertificateAuthority authority;
    LoopbackHttpServer server;
    // Holds the prefix one level down, so that the staged trees and stray files which turn up
    // beside the prefix stay inside the temporary directory and can be listed.
    QTemporaryDir root;
    QString prefix;
    // Signs the archives, and its public half is what engine() passes on unless a test gives
    // another key.
    Releases signingKey;
    RecordingDriver driver;
    // The same store goes to each engine a test makes, so a second engine sees what the first one
    // saved, as a second launch of the application would.
    std::shared_ptr<InMemoryUserDefaults> defaults = std::make_shared<InMemoryUserDefaults>();
    QByteArray archiveBody;
    QByteArray feedBody;
    // When set, it is served in place of archiveBody. usePackage() does not clear it, so a test
    // with several cases has to reset it between them.
    std::optional<LoopbackHttpResponse> archiveResponse;
    // Counts the requests to quit, since really quitting would end the test process.
    int terminations = 0;
    // The executables the engine asked to have started, in order.
    QStringList relaunched;
    // Time moves only when a test advances it, so the daily check can be tested without waiting.
    std::shared_ptr<FakeContinuousClock> clock = std::make_shared<FakeContinuousClock>();
    // Left empty, the engine keeps its own default.
    std::optional<std::chrono::milliseconds> inactivityTimeout;
    // Run on the engine's worker (see SoftwareUpdateEngine::Options).
    std::function<void()> beforeDownloadWrite;
    std::function<void()> beforeStagedRemoval;

    void SetUp() override
    {
        // Comes before usePackage() at the end, because the feed holds the archive's full URL and
        // the port is not known until the server listens.
        ASSERT_TRUE(server.listen(authority.serverConfiguration()));
        prefix = root.filePath(QStringLiteral("prefix"));
        ASSERT_TRUE(QDir().mkpath(prefix + QStringLiteral("/bin")));
        ASSERT_TRUE(QDir().mkpath(prefix + QStringLiteral("/share/vantro")));
        // The old program writes "old" where the new one writes "new", so both the file's contents
        // and the marker tell which of the two is in place.
        writeFile(prefix + QStringLiteral("/bin/vantro"), script("old"));
        QFile::setPermissions(
            prefix + QStringLiteral("/bin/vantro"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        writeFile(prefix + QStringLiteral("/share/vantro/VantroInstallReceipt.json"), "{\"receipt\":1}");
        // The running build. The feed's default of 210 counts as newer, and 200 itself does not.
        writeFile(prefix + QStringLiteral("/share/vantro/VantroReleaseBuild"), "200\n");
        // Written last, and it must name each file put in the prefix above, itself included. A
        // prefix that holds something the manifest does not list gets no updater, and nearly every
        // test here would then fail.
        writeFile(prefix + u'/' + SoftwareUpdateInstaller::manifestPath, ownManifest);
        // Captures the fixture and not the bodies, so a later usePackage() changes the next answer
        // without a new handler.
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
        // A fatal assertion leaves just this function. The test that called it goes on and fails
        // later, so when several checks fail, look at the first one.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Random bytes do not compress: an archive holding them is as large as they are.
    static QByteArray randomBytes(qsizetype size)
    {
        QByteArray bytes(size, '\0');
        // Fills whole 32-bit words: a size that is not a multiple of four keeps up to three zero
        // bytes at the end. For 10 bytes, two words are filled and the last two bytes stay zero.
        QRandomGenerator::global()->fillRange(
            reinterpret_cast<quint32*>(bytes.data()), bytes.size() / sizeof(quint32));
        return bytes;
    }

    // `archive` and its feed served from `served` by a server in a process of its own, which
    // goes on sending however this process is held up.
    std::unique_ptr<test::FileTlsServer> serveFromProcess(const QByteArray& archive, const QTemporaryDir& served)
    {
        // The archive is written before the server starts and the feed after it, because the feed
        // needs the port the server got. The caller keeps the directory alive for as long as the
        // server runs, and checks isListening(): without a port no feed is written.
        writeFile(served.filePath(QStringLiteral("release.tar.gz")), archive);
        auto releases = std::make_unique<test::FileTlsServer>(authority.serverConfiguration(), served.path());
        if (releases->isListening()) {
            writeFile(served.filePath(QStringLiteral("feed.xml")),
                feedFor(releases->url(QStringLiteral("/release.tar.gz")), archive.size(),
                    signingKey.sign(archive)));
        }
        return releases;
    }

    // Signs whatever bytes it is given, so a malformed archive still carries a valid signature and
    // has to be refused for its contents. A test that wants a wrong signature or length passes its
    // own. The feed's build is 210 in each case; for another one, set feedBody directly.
    void usePackage(const QByteArray& archive, std::optional<QByteArray> signature = std::nullopt,
        std::optional<qint64> declaredLength = std::nullopt)
    {
        archiveBody = archive;
        feedBody = feedFor(server.url(QStringLiteral("/release.tar.gz")),
            declaredLength.value_or(archive.size()), signature.value_or(signingKey.sign(archive)));
    }

    // Builds an engine from the fields as they are now. An empty key or URL stands for the
    // fixture's own. The hooks are copied as well, so changing them afterwards does not reach an
    // engine already made, but what they capture by reference must live until the worker is done
    // with it.
    std::unique_ptr<SoftwareUpdateEngine> engine(QByteArray publicKey = {},
        qint64 maximumArchiveSize = SoftwareUpdateEngine::defaultMaximumArchiveSize, QUrl feedURL = {})
    {
        SoftwareUpdateEngine::Options options;
        options.maximumArchiveSize = maximumArchiveSize;
        options.clock = clock;
        options.feedURL = feedURL.isEmpty() ? server.url(QStringLiteral("/feed.xml")) : feedURL;
        options.publicKey = publicKey.isEmpty() ? signingKey.publicKey() : publicKey;
        options.installPrefix = prefix;
        options.downloadRoot = root.filePath(QStringLiteral("cache"));
        options.sslConfiguration = authority.clientConfiguration();
        if (inactivityTimeout)
            options.inactivityTimeout = *inactivityTimeout;
        options.defaults = defaults;
        // Runs the program to its end and takes exit code 0 as success, so the marker file is
        // there by the time the driver hears of the relaunch.
        options.relaunch = [this](const QString& executable) {
            relaunched << executable;
            return QProcess::execute(executable, {}) == 0;
        };
        options.terminateApplication = [this] { ++terminations; };
        options.beforeDownloadWrite = beforeDownloadWrite;
        options.beforeStagedRemoval = beforeStagedRemoval;
        return std::make_unique<SoftwareUpdateEngine>(
            options, driver, [](std::function<void()>) { return false; });
    }

    // Can be called again on the same engine, since start() is expected to succeed on one that
    // already runs. Replace the driver first: settled() would still be true from the earlier
    // check, and the wait could then end without the new result.
    void runCheck(SoftwareUpdateEngine& engine)
    {
        ASSERT_TRUE(engine.start());
        engine.checkInBackground();
        ASSERT_TRUE(test::runUntil([&] { return driver.settled() && !engine.isBusy(); }));
    }

    // Starts the engine and waits until it has examined the prefix; whether it runs.
    bool started(SoftwareUpdateEngine& engine)
    {
        // The order matters: start() just begins the examination of the prefix, isBusy() turns
        // false when that is over, and not before then does isRunning() give the verdict.
        return engine.start() && test::runUntil([&] { return !engine.isBusy(); }) && engine.isRunning();
    }

    QStringList downloadsLeft() const
    {
        // Lists whatever is in the cache, hidden names too, so an unexpected file counts as a
        // leftover as well.
        return QDir(root.filePath(QStringLiteral("cache")))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    // The install is exactly as it was, and nothing was left beside it.
    void expectOldInstallIntact()
    {
        EXPECT_EQ(readFile(prefix + QStringLiteral("/bin/vantro")), script("old"));
        // The README comes with the new release and is absent from the old install, so its
        // presence would reveal a partly replaced tree.
        EXPECT_FALSE(QFile::exists(prefix + QStringLiteral("/share/vantro/README")));
        const QStringList beside
            = QDir(root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        // Both lists are accepted because a release refused before its download may leave no cache
        // directory. Anything else beside the prefix, such as a staged tree or the marker of a
        // relaunch, fails here and is named in the message.
        EXPECT_TRUE(beside == QStringList { QStringLiteral("prefix") }
            || beside == (QStringList { QStringLiteral("cache"), QStringLiteral("prefix") }))
            << beside.join(u',').toStdString();
        EXPECT_TRUE(QDir(root.filePath(QStringLiteral("cache")))
                        .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
        // The two paths that archive entries in the refusal test aim at. From a tree staged beside
        // the prefix, "../escaped" would land in the root.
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
    // The served body is complete and each of its bytes was reported once.
    EXPECT_EQ(driver.received, static_cast<std::uint64_t>(archiveBody.size()));
    EXPECT_EQ(relaunched, QStringList { prefix + QStringLiteral("/bin/vantro") });
    EXPECT_EQ(readFile(root.filePath(QStringLiteral("relaunched"))), "new\n") << "the new binary ran";
    EXPECT_EQ(readFile(prefix + QStringLiteral("/share/vantro/README")), "version 2.1");
    EXPECT_EQ(readFile(prefix + QStringLiteral("/share/vantro/VantroInstallReceipt.json")), "{\"receipt\":1}")
        << "the receipt is carried over";
    // The listing is sorted by name. "relaunched" is the marker the new program wrote and not a
    // leftover of the engine.
    EXPECT_EQ(QDir(root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        (QStringList { QStringLiteral("cache"), QStringLiteral("prefix"), QStringLiteral("relaunched") }))
        << "no staging or old tree left";
    EXPECT_TRUE(QDir(root.filePath(QStringLiteral("cache")))
                    .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        << "no copy of the archive kept";
    EXPECT_EQ(terminations, 1);
    // The new tree lists exactly what it holds, directories too, so the next update may
    // replace it again.
    const QByteArray manifest = readFile(prefix + u'/' + SoftwareUpdateInstaller::manifestPath);
    // The archive has an entry for "bin/" but none for "share" or "share/vantro", and no receipt
    // or manifest at all. The written manifest must list them all the same, as it describes the
    // tree that was installed and not the archive.
    EXPECT_EQ(listedIn(manifest),
        (QStringList { "d bin", "f bin/vantro", "d share", "d share/vantro", "f share/vantro/README",
            "f share/vantro/VantroInstallManifest", "f share/vantro/VantroInstallReceipt.json",
            "f share/vantro/VantroReleaseBuild" }))
        << manifest.toStdString();
    // The newlines on both sides make this match a whole line of kind, octal mode and path, not a
    // part of a longer path.
    EXPECT_TRUE(manifest.contains("\nf 0755 bin/vantro\n")) << manifest.toStdString();
    EXPECT_TRUE(SoftwareUpdateInstaller(prefix).claim());
    for (const LoopbackHttpRequest& request : server.requests())
        EXPECT_TRUE(request.headerValues("cookie").isEmpty());
}

// A release may hold an empty directory and directories that withhold rights: the tree it
// leaves is listed whole, so the next release replaces it (and removes it) in turn; the build
// the updater compares with is the one installed. A private receipt stays private.
TEST_F(EngineFixture, WhateverDirectoriesAReleaseHoldsTheNextReleaseInstallsToo)
{
    const QString receipt = prefix + QStringLiteral("/share/vantro/VantroInstallReceipt.json");
    const QString privateCopy = root.filePath(QStringLiteral("receipt-original"));
    // The receipt becomes a hard link to a file outside the prefix with mode 0600, so it has two
    // names. The install must still carry over its contents and its mode. The other name stays in
    // the root, which is why "receipt-original" is in the listing further down.
    ASSERT_TRUE(QFile::rename(receipt, privateCopy));
    ASSERT_EQ(chmod(QFile::encodeName(privateCopy).constData(), 0600), 0);
    ASSERT_EQ(link(QFile::encodeName(privateCopy).constData(), QFile::encodeName(receipt).constData()), 0);

    // The directories cover different risks: an empty one appears in no file's path, one with mode
    // 0 cannot be written to once that mode is set, and one with 0555 refuses new and removed
    // entries. Each needs care when it is unpacked and again when the next release removes it.
    const auto release = [](const QByteArray& build) {
        auto entries = goodRelease(build);
        entries.push_back({ "share/vantro/empty/", {}, S_IFDIR, 0755 });
        entries.push_back({ "share/vantro/private/", {}, S_IFDIR, 0700 });
        entries.push_back({ "share/vantro/private/data", "p", S_IFREG, 0600 });
        entries.push_back({ "share/vantro/locked/", {}, S_IFDIR, 0 });
        entries.push_back({ "share/vantro/locked/data", "l" });
        entries.push_back({ "share/vantro/readonly/", {}, S_IFDIR, 0555 });
        entries.push_back({ "share/vantro/readonly/data", "r" });
        return makeArchive(entries);
    };
    usePackage(release("210"));
    auto first = engine();
    runCheck(*first);
    ASSERT_EQ(
        driver.calls.join(u','), QStringLiteral("found 210,download,extract,ready,installing,relaunched"))
        << driver.failure.value_or(0);
    // The engine read this number when it examined the old tree, and installing 210 does not
    // change it. A new engine over the same prefix then answers 210.
    EXPECT_EQ(first->runningBuild(), 200);
    const QStringList listed = listedIn(readFile(prefix + u'/' + SoftwareUpdateInstaller::manifestPath));
    for (const char* directory : { "d share/vantro/empty", "d share/vantro/private", "d share/vantro/locked",
             "d share/vantro/readonly" })
        EXPECT_TRUE(listed.contains(QLatin1String(directory))) << directory;
    for (const char* directory : { "empty", "private", "locked", "readonly" }) {
        struct stat status { };
        ASSERT_EQ(stat(QFile::encodeName(prefix + QStringLiteral("/share/vantro/") + QLatin1String(directory))
                           .constData(),
                      &status),
            0);
        // The owner's rights are added to what the archive asks for: mode 0 must still end with
        // rwx for the owner and 0555 must gain the write bit, or the next update could not empty
        // these directories.
        EXPECT_EQ(status.st_mode & S_IRWXU, S_IRWXU) << directory << ": the owner keeps every right";
        // The check for group and others goes the other way: they must not end up with a right to
        // write.
        EXPECT_EQ(status.st_mode & (S_IWGRP | S_IWOTH), 0u) << directory;
    }
    EXPECT_EQ(QFile::permissions(prefix + QStringLiteral("/share/vantro/private")) & QFile::ReadOther, 0)
        << "a private directory stays private";
    struct stat kept { };
    ASSERT_EQ(stat(QFile::encodeName(receipt).constData(), &kept), 0);
    EXPECT_EQ(kept.st_mode & 0777, 0600u) << "the receipt keeps its mode";
    EXPECT_EQ(readFile(receipt), "{\"receipt\":1}");
    EXPECT_TRUE(SoftwareUpdateInstaller(prefix).claim());

    // The next launch runs build 210: the same feed offers nothing, a newer release installs.
    driver = RecordingDriver {};
    auto second = engine();
    runCheck(*second);
    EXPECT_EQ(second->runningBuild(), 210);
    EXPECT_EQ(driver.calls.join(u','), QStringLiteral("not found"));
    // Written out because usePackage() puts 210 in the feed. Here both the feed and the archive
    // must say 220, as a mismatch between them is refused.
    archiveBody = release("220");
    feedBody = feedFor(
        server.url(QStringLiteral("/release.tar.gz")), archiveBody.size(), signingKey.sign(archiveBody), 220);
    driver = RecordingDriver {};
    // The engine that has just found nothing is used again, so a check without a result must leave
    // it able to install.
    runCheck(*second);
    EXPECT_EQ(
        driver.calls.join(u','), QStringLiteral("found 220,download,extract,ready,installing,relaunched"))
        << driver.failure.value_or(0);
    EXPECT_EQ(readFile(prefix + QStringLiteral("/share/vantro/VantroReleaseBuild")), "220\n");
    EXPECT_EQ(QDir(root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        (QStringList { QStringLiteral("cache"), QStringLiteral("prefix"), QStringLiteral("receipt-original"),
            QStringLiteral("relaunched") }))
        << "the old tree, locked directories and all, is gone";
    ASSERT_EQ(stat(QFile::encodeName(receipt).constData(), &kept), 0);
    EXPECT_EQ(kept.st_mode & 0777, 0600u);
}

TEST(SoftwareUpdateManifestTest, ReadsBothFormsAndRefusesWhatLeavesThePrefix)
{
    using Kind = SoftwareUpdateManifest::Kind;
    // The form the install step writes: bare paths with no leading line, kind or mode.
    const auto installStep = SoftwareUpdateManifest::parse("bin/vantro\nshare/vantro/VantroReleaseBuild\n");
    ASSERT_TRUE(installStep);
    EXPECT_EQ(installStep->files(), (QStringList { "bin/vantro", "share/vantro/VantroReleaseBuild" }));

    // The updater's form: a first line that marks it, then a kind letter, an octal mode and the
    // path. The path is the rest of the line, so "share/empty dir" stays one entry despite its
    // space.
    const QByteArray written = SoftwareUpdateManifest::formLine
        + "\nd 0755 bin\nf 0755 bin/vantro\nd 0700 share/empty dir\nl 0777 share/link\n";
    const auto updater = SoftwareUpdateManifest::parse(written);
    ASSERT_TRUE(updater);
    EXPECT_EQ(updater->entries,
        (QList<SoftwareUpdateManifest::Entry> { { "bin", Kind::directory, 0755 },
            { "bin/vantro", Kind::file, 0755 }, { "share/empty dir", Kind::directory, 0700 },
            { "share/link", Kind::link, 0777 } }));
    // Writing out what was read gives the same bytes, order included.
    EXPECT_EQ(updater->serialized(), written);

    // A listing is what is found on disk. The manifest covers it when nothing there is unknown to
    // the manifest, so adding one unlisted directory is enough to turn the answer to false.
    SoftwareUpdateTree::Listing listing;
    listing.directories = { "bin", "share", "share/empty dir" };
    listing.files = { "bin/vantro", "share/link" };
    EXPECT_TRUE(updater->covers(listing));
    listing.directories << "share/other";
    EXPECT_FALSE(updater->covers(listing)) << "a directory nobody listed";
    // "bin" and "share" lie on the way to files the manifest names, but "share/empty" is on the
    // way to none of them, so something other than the install step must have made it.
    EXPECT_FALSE(installStep->covers({ { "bin/vantro" }, { "bin", "share", "share/empty" }, {} }))
        << "the install step's form lists no empty directory";

    // In order: an absolute path, a path that climbs out, one with a "./" in front, then in the
    // updater's form a path that climbs, an unknown kind, a mode with the digit 8, which is not
    // octal, and a bare path without kind and mode. One bad line refuses the whole manifest.
    for (const QByteArray& bad : { QByteArray("/etc/passwd\n"), QByteArray("bin/../../x\n"),
             QByteArray("./bin\n"), SoftwareUpdateManifest::formLine + "\nf 0755 ../x\n",
             SoftwareUpdateManifest::formLine + "\nx 0755 bin\n",
             SoftwareUpdateManifest::formLine + "\nf 0855 bin\n",
             SoftwareUpdateManifest::formLine + "\nbin/vantro\n" }) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_FALSE(SoftwareUpdateManifest::parse(bad));
    }
}

// Leftovers of this user's are removed whole, whatever rights their directories withhold, and
// a link on the way is removed, never followed.
TEST(SoftwareUpdateTreeTest, RemovesDirectoriesThatWithholdTheirOwnersRights)
{
    QTemporaryDir root;
    const QString outside = root.filePath(QStringLiteral("outside"));
    ASSERT_TRUE(QDir().mkpath(outside));
    // The file that would be lost if the removal went through the link in the tree.
    QFile kept(outside + QStringLiteral("/kept"));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.close();
    const QString tree = root.filePath(QStringLiteral("tree"));
    // Three ways to be in the way of a removal: no rights at all on two levels, a directory whose
    // entries may not be unlinked, and one that can be listed but whose entries cannot be reached.
    for (const char* directory : { "/locked/inner", "/readonly", "/unsearchable" })
        ASSERT_TRUE(QDir().mkpath(tree + QLatin1String(directory)));
    for (const char* file : { "/locked/inner/a", "/readonly/b", "/unsearchable/c" }) {
        QFile f(tree + QLatin1String(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFile::link(outside, tree + QStringLiteral("/readonly/away")));
    // The inner directory is changed before the outer one: once "locked" has mode 0, an ordinary
    // user can no longer resolve the path to "inner". Root is not held back by these modes, so a
    // run as root does not exercise them.
    ASSERT_EQ(chmod(QFile::encodeName(tree + QStringLiteral("/locked/inner")).constData(), 0), 0);
    ASSERT_EQ(chmod(QFile::encodeName(tree + QStringLiteral("/locked")).constData(), 0), 0);
    ASSERT_EQ(chmod(QFile::encodeName(tree + QStringLiteral("/readonly")).constData(), 0555), 0);
    ASSERT_EQ(chmod(QFile::encodeName(tree + QStringLiteral("/unsearchable")).constData(), 0600), 0);

    // The removal starts from an open parent directory and a single name, so the way to that
    // parent is not looked up again.
    const SecureFileDescriptor parent(
        open(QFile::encodeName(root.path()).constData(), O_RDONLY | O_DIRECTORY));
    EXPECT_TRUE(SoftwareUpdateTree::removeAt(parent.get(), QStringLiteral("tree")));
    EXPECT_FALSE(QFileInfo::exists(tree));
    EXPECT_TRUE(QFile::exists(outside + QStringLiteral("/kept")));
}

TEST_F(EngineFixture, RefusedReleasesLeaveTheOldInstallUntouched)
{
    // The archive stays signed by signingKey while the engine is given this key's public half, so
    // a perfectly good release must fail.
    const Releases otherKey;
    // What to change from the good package and the failure expected of it. An empty key leaves the
    // fixture's own in use.
    struct Case {
        const char* name;
        std::function<void(EngineFixture&)> arrange;
        SoftwareUpdateFailure failure;
        QByteArray publicKey = {};
    };
    // Most of these archives carry a valid signature, because usePackage() signs the altered
    // bytes. They are refused for what they hold, yet end in the same class as a bad signature. In
    // the cases with builds 205 and 200 the feed still says 210, so it is the number inside the
    // signed archive that gives them away.
    const std::vector<Case> cases = {
        { "a flipped byte",
            [](EngineFixture& f) {
                QByteArray archive = makeArchive(goodRelease());
                // Signed before the change, so the signature belongs to the intact bytes. One bit
                // is flipped and the length stays the same, which leaves the signature as the one
                // thing that can tell.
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
                // The feed promises ten bytes fewer than the server sends. The signature covers
                // the full archive, so the length is all that is wrong.
                f.usePackage(archive, std::nullopt, archive.size() - 10);
            },
            SoftwareUpdateFailure::download },
        { "a body longer than declared, without a length",
            [](EngineFixture& f) {
                const QByteArray archive = makeArchive(goodRelease());
                f.usePackage(archive, std::nullopt, archive.size() - 10);
                // Without a Content-Length the excess cannot be seen in the headers: the engine
                // has to count the bytes as they come.
                f.archiveResponse = LoopbackHttpResponse::status(200).body(archive).withoutContentLength();
            },
            SoftwareUpdateFailure::download },
        { "a redirect to http",
            [](EngineFixture& f) {
                // The redirect leads from https to plain http, which is to be refused whatever the
                // new address would serve.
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
            SoftwareUpdateFailure::signatureVerification },
        { "an absolute entry",
            [](EngineFixture& f) {
                auto entries = goodRelease();
                entries.push_back({ "/tmp/vantro-update-escape", "x" });
                f.usePackage(makeArchive(entries));
            },
            SoftwareUpdateFailure::signatureVerification },
        { "a link leaving the directory",
            [](EngineFixture& f) {
                auto entries = goodRelease();
                // A link in "share" starts from "share": one ".." reaches the top of the release
                // and the other two go above it. The next entry would then be written through that
                // link.
                entries.push_back({ "share/out", {}, S_IFLNK, 0777, "../../.." });
                entries.push_back({ "share/out/escaped", "x" });
                f.usePackage(makeArchive(entries));
            },
            SoftwareUpdateFailure::signatureVerification },
        { "a device entry",
            [](EngineFixture& f) {
                auto entries = goodRelease();
                entries.push_back({ "dev", {}, S_IFCHR, 0600 });
                f.usePackage(makeArchive(entries));
            },
            SoftwareUpdateFailure::signatureVerification },
        { "no binary",
            [](EngineFixture& f) {
                // A single ordinary file, well packed and signed, but with no bin/vantro to start.
                f.usePackage(makeArchive({ { "share/vantro/README", "x" } }));
            },
            SoftwareUpdateFailure::signatureVerification },
        { "a link through a link that climbs out",
            [](EngineFixture& f) {
                auto entries = goodRelease();
                entries.push_back({ "d1/", {}, S_IFDIR, 0755 });
                entries.push_back({ "d1/d2/", {}, S_IFDIR, 0755 });
                // "l1" alone is harmless, since "../.." from d1/d2 is the top of the release. Read
                // as text, "esc" points to d1/d2/l1/../.., which is d1. Followed on disk, l1 leads
                // to the top and the two ".." after it climb two levels above. So a check of the
                // text of each target by itself is not enough.
                entries.push_back({ "d1/d2/l1", {}, S_IFLNK, 0777, "../.." });
                entries.push_back({ "esc", {}, S_IFLNK, 0777, "d1/d2/l1/../.." });
                f.usePackage(makeArchive(entries));
            },
            SoftwareUpdateFailure::signatureVerification },
        { "a link that leaves only once a later link exists",
            [](EngineFixture& f) {
                auto entries = goodRelease();
                // When "up" is unpacked there is no "here" yet, and "here/.." reads as the top
                // itself. Once "here" points to ".", the same target means the parent of the top.
                // The check must therefore take links into account that come later in the archive.
                entries.push_back({ "up", {}, S_IFLNK, 0777, "here/.." });
                entries.push_back({ "here", {}, S_IFLNK, 0777, "." });
                f.usePackage(makeArchive(entries));
            },
            SoftwareUpdateFailure::signatureVerification },
        { "an unpack bomb",
            [](EngineFixture& f) {
                auto entries = goodRelease();
                // Sixteen megabytes of zeros pack into a tiny archive, so neither the download's
                // size nor its signature warns of what the unpack would write.
                entries.push_back({ "share/vantro/zeros", QByteArray(16 * 1024 * 1024, '\0') });
                f.usePackage(makeArchive(entries));
            },
            SoftwareUpdateFailure::signatureVerification },
        { "an old signed release offered under a higher build",
            [](EngineFixture& f) { f.usePackage(makeArchive(goodRelease("205"))); },
            SoftwareUpdateFailure::signatureVerification },
        { "a release that is not newer than the running build",
            [](EngineFixture& f) { f.usePackage(makeArchive(goodRelease("200"))); },
            SoftwareUpdateFailure::signatureVerification },
        { "a release without its build number",
            [](EngineFixture& f) {
                auto entries = goodRelease();
                // Drops the last entry of goodRelease(), the VantroReleaseBuild file.
                entries.pop_back();
                f.usePackage(makeArchive(entries));
            },
            SoftwareUpdateFailure::signatureVerification },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case begins from the good package and a fresh driver, because arrange() sets just
        // what it changes. The engine is made after it, so that the case's key is taken up.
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

// An endless body, with a length in the feed far above any release: the download stops at the
// product's cap, holding no more than a small buffer of it in memory, also when the disk is
// far slower than the server (the pieces waiting for it must not pile up).
TEST_F(EngineFixture, AnEndlessDownloadStopsAtTheCapWithFlatMemory)
{
    // Large enough that keeping the body in memory would stand out clearly from the process's
    // normal ups and downs.
    constexpr qint64 cap = 48 * 1024 * 1024;
    struct Case {
        const char* name;
        std::chrono::microseconds writeDelay;
    };
    for (const Case& c : { Case { "a fast disk", std::chrono::microseconds(0) },
             Case { "a slow disk", std::chrono::microseconds(1500) } }) {
        SCOPED_TRACE(c.name);
        EndlessTlsServer endless(authority.serverConfiguration());
        ASSERT_TRUE(endless.isListening()) << endless.errors();
        // The declared length is a trillion bytes, so the engine's own cap has to end the download
        // and not the feed's number. The signature is filler: the download fails before there is
        // an archive to verify.
        feedBody = feedFor(
            endless.url(QStringLiteral("/release.tar.gz")), 1'000'000'000'000, QByteArray(64, 'S'));
        driver = RecordingDriver {};
        // Captures the delay by value, as the hook is copied into the engine and runs on its
        // worker.
        beforeDownloadWrite = [delay = c.writeDelay] { std::this_thread::sleep_for(delay); };
        auto updater = engine({}, cap);
        // Measured after the engine and the server exist, so that the difference is down to the
        // download.
        const qint64 before = heldBytes();
        qint64 peak = before;
        ASSERT_TRUE(updater->start());
        updater->checkInBackground();
        ASSERT_TRUE(test::runUntil(
            [&] {
                // Sampled each time the condition is polled, so the highest value seen during the
                // download counts and not the one at its end.
                peak = std::max(peak, heldBytes());
                return driver.settled() && !updater->isBusy();
            },
            std::chrono::seconds(90)));
        ASSERT_TRUE(driver.failure);
        EXPECT_EQ(*driver.failure, static_cast<int>(SoftwareUpdateErrorCode::downloadTooLarge));
        // The cap is 50331648 bytes and the margin 524288, so between 49807360 and 50331648 bytes
        // must have been stored. The piece that would go over the cap is not stored, and that is
        // why the total may fall short but not exceed it.
        EXPECT_GE(driver.received + 512 * 1024, static_cast<std::uint64_t>(cap)) << "stopped near the cap";
        EXPECT_LE(driver.received, static_cast<std::uint64_t>(cap));
        // A third of the cap is 16 MiB. If the pieces queued up behind a slow disk, the peak would
        // come near the whole 48 MiB.
        EXPECT_LT(peak - before, cap / 3) << "the body went to the file, not to memory";
        expectOldInstallIntact();
    }
}

// Writing a piece to a busy disk can take longer than the inactivity bound while the server
// goes on sending: only the server's silence counts against the bound.
TEST_F(EngineFixture, SlowWritesOfADownloadAreNotTakenForASilentServer)
{
    auto entries = goodRelease();
    // Padding that does not shrink makes the archive over 4 MiB, so it arrives in many pieces and
    // others are on their way while one is being written.
    entries.push_back({ "share/vantro/padding", randomBytes(4 * 1024 * 1024) });
    QTemporaryDir served;
    const QByteArray archive = makeArchive(entries);
    const auto servedFromProcess = serveFromProcess(archive, served);
    test::FileTlsServer& releases = *servedFromProcess;
    ASSERT_TRUE(releases.isListening()) << releases.errors();
    // The bound also covers the feed's request, which a busy machine must still answer in time.
    inactivityTimeout = std::chrono::seconds(3);
    // Atomic because the hook counts on the engine's worker while the test runs on this thread.
    std::atomic<int> stalls = 0;
    beforeDownloadWrite = [&] {
        // The first two pieces are held for 4 seconds each and the rest pass at once. Either stall
        // alone is longer than the bound of 3 seconds, so an engine that timed its own writes
        // would fail here.
        if (stalls++ < 2)
            std::this_thread::sleep_for(std::chrono::seconds(4));
    };
    auto updater = engine(
        {}, SoftwareUpdateEngine::defaultMaximumArchiveSize, releases.url(QStringLiteral("/feed.xml")));
    ASSERT_TRUE(updater->start());
    updater->checkInBackground();
    ASSERT_TRUE(
        test::runUntil([&] { return driver.settled() && !updater->isBusy(); }, std::chrono::seconds(60)));
    EXPECT_FALSE(driver.failure) << "failed with " << driver.failure.value_or(0);
    EXPECT_EQ(driver.received, static_cast<std::uint64_t>(archive.size()));
    EXPECT_EQ(relaunched, QStringList { prefix + QStringLiteral("/bin/vantro") });
}

// The user cancels, or the application quits, while pieces of a download wait for a slow disk:
// the pieces still queued are dropped, the update ends quietly, and no part of the archive is
// left behind.
TEST_F(EngineFixture, ADownloadStoppedWhileTheDiskIsSlowLeavesNothing)
{
    auto entries = goodRelease();
    entries.push_back({ "share/vantro/padding", randomBytes(8 * 1024 * 1024) });
    usePackage(makeArchive(entries));
    // Each piece takes 20 ms, so the download is still far from its end when the first piece has
    // been reported and the test stops it.
    beforeDownloadWrite = [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); };
    // The step gets the owning pointer itself, because quitting is tested by destroying the
    // engine.
    struct Case {
        const char* name;
        std::function<void(std::unique_ptr<SoftwareUpdateEngine>&)> stop;
    };
    for (const Case& c : {
             Case { "cancelled", [this](auto&) { driver.cancelDownload(); } },
             Case { "quit", [](auto& updater) { updater.reset(); } },
         }) {
        SCOPED_TRACE(c.name);
        driver = RecordingDriver {};
        auto updater = engine();
        ASSERT_TRUE(updater->start());
        updater->checkInBackground();
        ASSERT_TRUE(test::runUntil([&] { return driver.received > 0 || driver.settled(); }));
        // Being settled here would mean that the update had failed or finished before it could be
        // stopped, and the case would show nothing.
        ASSERT_FALSE(driver.settled()) << driver.calls.join(u',').toStdString();
        // The partial download is on disk at this point, so the empty cache further down is the
        // result of a removal.
        ASSERT_EQ(downloadsLeft().size(), 1);
        c.stop(updater);
        // After quitting there is no engine left to ask, so the pointer is tested first. The files
        // may go a little later than the engine does, hence the wait for the cache as well.
        ASSERT_TRUE(test::runUntil([&] { return (!updater || !updater->isBusy()) && downloadsLeft().isEmpty(); }))
            << downloadsLeft().join(u',').toStdString();
        // No "failed" may follow: stopping at the user's wish is not reported as an error.
        EXPECT_EQ(driver.calls.join(u','), QStringLiteral("found 210,download"));
        EXPECT_FALSE(driver.failure);
        EXPECT_LT(driver.received, static_cast<std::uint64_t>(archiveBody.size()));
        expectOldInstallIntact();
    }
}

TEST_F(EngineFixture, NoNewerBuildAndASkippedBuildAreNotOffered)
{
    // The feed offers the very build that runs. Equal is not newer, so there is nothing to offer.
    feedBody = feedFor(
        server.url(QStringLiteral("/release.tar.gz")), archiveBody.size(), signingKey.sign(archiveBody), 200);
    auto updater = engine();
    runCheck(*updater);
    EXPECT_EQ(driver.calls.join(u','), QStringLiteral("not found"));

    usePackage(archiveBody);
    // The answer to skip is given once, by this driver. The next check uses a fresh driver that
    // would install, so "not found" there comes from what the engine remembered.
    driver = RecordingDriver {};
    driver.answerInstall = false;
    runCheck(*updater);
    EXPECT_EQ(driver.calls.join(u','), QStringLiteral("found 210"));
    driver = RecordingDriver {};
    runCheck(*updater);
    EXPECT_EQ(driver.calls.join(u','), QStringLiteral("not found")) << "the skipped build is remembered";
    // An older build than the skipped one, still newer than the running one.
    feedBody = feedFor(
        server.url(QStringLiteral("/release.tar.gz")), archiveBody.size(), signingKey.sign(archiveBody), 205);
    driver = RecordingDriver {};
    runCheck(*updater);
    EXPECT_EQ(driver.calls.join(u','), QStringLiteral("not found")) << "nothing below a skipped build";
    expectOldInstallIntact();
}

TEST_F(EngineFixture, ARunningApplicationChecksAgainEveryDayWhenAllowed)
{
    using namespace std::chrono_literals;
    // Counts the requests for the feed that the server has received so far, over all checks.
    const auto feedRequests = [this] {
        return std::count_if(server.requests().begin(), server.requests().end(),
            [](const LoopbackHttpRequest& request) { return request.path() == u"/feed.xml"; });
    };
    feedBody = feedFor(
        server.url(QStringLiteral("/release.tar.gz")), archiveBody.size(), signingKey.sign(archiveBody), 200);
    auto updater = engine();
    runCheck(*updater);
    EXPECT_EQ(feedRequests(), 1);

    // 23 hours and then one more make exactly a day. isBusy() is asked right after each step with
    // no event loop between them, so advancing the clock must start the check by itself.
    clock->advance(23h);
    EXPECT_FALSE(updater->isBusy()) << "not before a day has passed";
    clock->advance(1h);
    EXPECT_TRUE(updater->isBusy()) << "a day after the last check";
    ASSERT_TRUE(test::runUntil([&] { return !updater->isBusy(); }));
    EXPECT_EQ(feedRequests(), 2);
    EXPECT_EQ(driver.calls.join(u','), QStringLiteral("not found,not found"));

    // A release published meanwhile is found by the next day's check.
    usePackage(archiveBody);
    driver = RecordingDriver {};
    driver.answerInstall = false;
    clock->advance(24h);
    ASSERT_TRUE(test::runUntil([&] { return driver.settled() && !updater->isBusy(); }));
    EXPECT_EQ(driver.calls.join(u','), QStringLiteral("found 210"));

    // Where the user declined automatic checks, only the checks asked for run.
    updater.reset();
    driver = RecordingDriver {};
    driver.allowAutomaticChecks = false;
    auto declined = engine();
    ASSERT_TRUE(started(*declined));
    // Three days pass, enough for several daily checks if there were any.
    clock->advance(72h);
    EXPECT_FALSE(declined->isBusy());
    EXPECT_TRUE(driver.calls.isEmpty());
}

TEST_F(EngineFixture, OnlyAPrefixThatIsVantrosOwnIsClaimed)
{
    const QString link = root.filePath(QStringLiteral("linked-prefix"));
    // The link points to a prefix that would be claimed under its own name, so being a link is the
    // one reason to refuse it.
    ASSERT_TRUE(QFile::link(prefix, link));
    // Someone else's install: a system directory, or (when the tests run as root, who may
    // write anywhere) a directory given to another user.
    QString foreign = QStringLiteral("/usr");
    if (geteuid() == 0) {
        foreign = root.filePath(QStringLiteral("foreign"));
        ASSERT_TRUE(QDir().mkpath(foreign + QStringLiteral("/share/vantro")));
        // The manifest names the tree's only file, itself, so nothing but the owner speaks against
        // the claim.
        writeFile(foreign + QStringLiteral("/share/vantro/VantroInstallManifest"),
            "share/vantro/VantroInstallManifest\n");
        ASSERT_EQ(chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
    }
    // Vantro's own layout, but in a parent that others may rename entries of.
    const QString open = root.filePath(QStringLiteral("open"));
    ASSERT_TRUE(QDir().mkpath(open + QStringLiteral("/prefix/share/vantro")));
    writeFile(open + QStringLiteral("/prefix/share/vantro/VantroInstallManifest"),
        "share/vantro/VantroInstallManifest\n");
    // Set with chmod, because the mode of a directory made by mkpath depends on the umask.
    ASSERT_EQ(chmod(QFile::encodeName(open).constData(), 0777), 0);
    // The same with the sticky bit, as /tmp: nobody else may rename the prefix.
    const QString sticky = root.filePath(QStringLiteral("sticky"));
    ASSERT_TRUE(QDir().mkpath(sticky + QStringLiteral("/prefix/share/vantro")));
    writeFile(sticky + QStringLiteral("/prefix/share/vantro/VantroInstallManifest"),
        "share/vantro/VantroInstallManifest\n");
    // The layout and rights equal those of the open directory but for the sticky bit, so the
    // different answers to the two cases come from that bit alone.
    ASSERT_EQ(chmod(QFile::encodeName(sticky).constData(), 01777), 0);
    // Without any manifest (an install from before the manifest existed).
    const QString unlisted = root.filePath(QStringLiteral("unlisted"));
    ASSERT_TRUE(QDir().mkpath(unlisted + QStringLiteral("/bin")));
    writeFile(unlisted + QStringLiteral("/bin/vantro"), script("old"));
    // A manifest that names a path outside the prefix.
    const QString climbing = root.filePath(QStringLiteral("climbing"));
    ASSERT_TRUE(QDir().mkpath(climbing + QStringLiteral("/share/vantro")));
    // The second path leads to a file that really exists, the fixture's own program, so it is
    // refused for leaving the prefix and not for being missing.
    writeFile(climbing + QStringLiteral("/share/vantro/VantroInstallManifest"),
        "share/vantro/VantroInstallManifest\n../prefix/bin/vantro\n");

    struct Case {
        const char* name;
        QString prefix;
        bool claimed;
    };
    for (const Case& c : {
             Case { "Vantro's own", prefix, true },
             Case { "someone else's", foreign, false },
             Case { "missing", root.filePath(QStringLiteral("missing")), false },
             Case { "a link", link, false },
             Case { "in a parent writable by others", open + QStringLiteral("/prefix"), false },
             Case { "in a sticky parent writable by others", sticky + QStringLiteral("/prefix"), true },
             Case { "without a manifest", unlisted, false },
             Case { "with a manifest that climbs", climbing, false },
         }) {
        SCOPED_TRACE(c.name);
        // Each claim is made by a new installer, and nothing is carried from one case to the next.
        EXPECT_EQ(SoftwareUpdateInstaller(c.prefix).claim(), c.claimed);
    }
}

// A prefix shared with other programs, as `cmake --install --prefix ~/.local` leaves it: the
// manifest lists Vantro's files, and everything else in it belongs to someone else.
TEST_F(EngineFixture, ASharedOrUnnumberedPrefixRunsNoUpdaterAndIsLeftUntouched)
{
    ASSERT_TRUE(QDir().mkpath(prefix + QStringLiteral("/share/keyrings")));
    ASSERT_TRUE(QDir().mkpath(prefix + QStringLiteral("/lib/python3/site-packages/tool")));
    writeFile(prefix + QStringLiteral("/bin/other-program"), "#!/bin/sh\n");
    writeFile(prefix + QStringLiteral("/share/keyrings/login.keyring"), "secret");
    writeFile(prefix + QStringLiteral("/lib/python3/site-packages/tool/__init__.py"), "x = 1\n");
    // A link whose target is not Vantro's either, so that the prefix holds foreign files,
    // directories and a link.
    ASSERT_TRUE(QFile::link(QStringLiteral("other-program"), prefix + QStringLiteral("/bin/alias")));

    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    // The cases build on each other and must keep their order: the second clears what was there
    // for the first and leaves an empty directory, and the third removes that directory and then
    // the build number.
    for (const Case& c : {
             Case { "other programs beside Vantro", [] {} },
             Case { "only an empty directory beside Vantro",
                 [this] {
                     for (const char* path : { "/bin/other-program", "/bin/alias" })
                         QFile::remove(prefix + QLatin1String(path));
                     QDir(prefix + QStringLiteral("/share/keyrings")).removeRecursively();
                     QDir(prefix + QStringLiteral("/lib")).removeRecursively();
                     QDir().mkpath(prefix + QStringLiteral("/share/empty"));
                 } },
             // Vantro's own, but it does not say which build it holds: nothing can be
             // compared with it (the information the application was started with is not
             // the installed tree's).
             Case { "Vantro's own without its build number",
                 [this] {
                     QDir(prefix + QStringLiteral("/share/empty")).removeRecursively();
                     QFile::remove(prefix + QStringLiteral("/share/vantro/VantroReleaseBuild"));
                 } },
         }) {
        SCOPED_TRACE(c.name);
        c.arrange();
        // Taken after the case has been arranged and over the whole root, so a new cache directory
        // or staged tree would show as a change just as an altered prefix would.
        const QStringList arranged = snapshot(root.path());
        driver = RecordingDriver {};
        auto updater = engine();
        // A check asked for while the prefix is examined is dropped with the updater.
        ASSERT_TRUE(updater->start());
        updater->checkInBackground();
        ASSERT_TRUE(test::runUntil([&] { return !updater->isBusy(); }));
        EXPECT_FALSE(updater->isRunning());
        EXPECT_FALSE(updater->runningBuild());
        // Asked again after the examination is over. The events are then processed so that a check
        // wrongly queued would get its chance to run and be noticed.
        updater->checkInBackground();
        QCoreApplication::processEvents();
        // Destroyed before the comparisons, so that they also cover what the engine does when it
        // ends.
        updater.reset();
        EXPECT_TRUE(driver.calls.isEmpty()) << driver.calls.join(u',').toStdString();
        // The server's record is not cleared between cases, so this holds for all the cases so
        // far.
        EXPECT_TRUE(server.requests().isEmpty()) << "no feed read";
        EXPECT_EQ(snapshot(root.path()), arranged);
    }
}

// Between the check and the install, the prefix is renamed away and a link to another
// directory put in its place: the update fails and neither directory loses anything.
TEST_F(EngineFixture, ALinkPlantedAtThePrefixBeforeTheInstallIsNeverFollowed)
{
    const QString victim = root.filePath(QStringLiteral("victim"));
    const QString moved = root.filePath(QStringLiteral("moved"));
    ASSERT_TRUE(QDir().mkpath(victim + QStringLiteral("/data")));
    writeFile(victim + QStringLiteral("/data/precious"), "keep me");
    // Runs while the driver is asked about the ready release: the prefix has been checked and the
    // new tree staged, but consent is still to come. Renaming first frees the name for the link.
    driver.beforeInstallAnswer = [&] {
        ASSERT_TRUE(QDir().rename(prefix, moved));
        ASSERT_TRUE(QFile::link(victim, prefix));
    };
    const QStringList victimBefore = snapshot(victim);
    // Compared later with the snapshot of "moved". That works because the recorded paths are
    // relative to the directory.
    const QStringList prefixBefore = snapshot(prefix);
    auto updater = engine();
    runCheck(*updater);
    ASSERT_TRUE(driver.failure);
    EXPECT_EQ(*driver.failure, static_cast<int>(SoftwareUpdateErrorCode::installationFailed));
    EXPECT_EQ(snapshot(victim), victimBefore);
    EXPECT_EQ(snapshot(moved), prefixBefore);
    EXPECT_EQ(QFileInfo(prefix).symLinkTarget(), victim) << "the link itself is left as it was";
    EXPECT_TRUE(relaunched.isEmpty());
    EXPECT_EQ(terminations, 0);
    // The staged tree's name holds the prefix's name with a dot in front, so it appears just when
    // hidden entries are listed.
    EXPECT_TRUE(QDir(root.path())
                    .entryList({ QStringLiteral(".prefix.update-*") }, QDir::AllEntries | QDir::Hidden)
                    .isEmpty())
        << "the staged release is removed";
}

// A staged release never outlives the run that made it: not when the run quits while it
// waits (the engine ends at once and its worker removes the tree), and not when the run was
// killed (its leftovers go at the next launch).
TEST_F(EngineFixture, NoStagedReleaseRemainsAfterQuitOrTheNextLaunch)
{
    const auto staged = [this] {
        return QDir(root.path())
            .entryList({ QStringLiteral(".prefix.update-*") }, QDir::AllEntries | QDir::Hidden);
    };
    // The removal is held until the engine has ended: were it done by the ending itself, on
    // this thread, the hold would only end by its time-out.
    std::promise<void> ended;
    std::shared_future<void> endedSeen = ended.get_future().share();
    std::promise<std::thread::id> removedOn;
    // Says which thread does the removal and then holds it. The time-out keeps the test from
    // hanging if that thread turns out to be the one that would release it.
    beforeStagedRemoval = [&] {
        removedOn.set_value(std::this_thread::get_id());
        endedSeen.wait_for(std::chrono::seconds(10));
    };
    driver.answerReady = false;
    auto updater = engine();
    ASSERT_TRUE(updater->start());
    updater->checkInBackground();
    ASSERT_TRUE(test::runUntil([&] { return driver.settled(); }));
    // The driver also settles on a failure, and then there would be no staged release to look at.
    ASSERT_TRUE(driver.calls.contains(QStringLiteral("ready"))) << driver.calls.join(u',').toStdString();
    EXPECT_EQ(staged().size(), 1);
    updater.reset();
    // The tree is still there after the engine has ended, so its destructor did not wait for the
    // removal that the hook is holding.
    EXPECT_EQ(staged().size(), 1) << "the ending waited for the removal";
    ended.set_value();
    std::future<std::thread::id> removal = removedOn.get_future();
    ASSERT_EQ(removal.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_NE(removal.get(), std::this_thread::get_id()) << "removed on the GUI thread";
    // This wait is needed for more than the check: the hook uses local variables of this test by
    // reference, so the removal must be over before they go.
    EXPECT_TRUE(test::runUntil([&] { return staged().isEmpty(); }))
        << "quitting while ready removes the staged release";
    // A promise takes one value and throws on a second, so the next engine, which removes
    // leftovers too, must not run the same hook.
    beforeStagedRemoval = nullptr;

    // What a run killed during the unpack leaves: a partial tree, and a partial download.
    ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral(".prefix.update-killed/share/vantro"))));
    writeFile(root.filePath(QStringLiteral(".prefix.update-killed/share/vantro/README")), "partial");
    // A link from the leftover back to the live install: a removal that followed it would delete
    // the prefix's files, and the snapshot taken below would no longer match.
    ASSERT_TRUE(QFile::link(prefix, root.filePath(QStringLiteral(".prefix.update-killed/share/back"))));
    ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("cache/download-killed"))));
    writeFile(root.filePath(QStringLiteral("cache/download-killed/archive")), "partial");
    const QStringList prefixBefore = snapshot(prefix);
    // No check is made here. The removal belongs to the start, so it is done by the time the
    // prefix has been examined.
    auto next = engine();
    ASSERT_TRUE(started(*next));
    EXPECT_TRUE(staged().isEmpty());
    EXPECT_FALSE(QFile::exists(root.filePath(QStringLiteral("cache/download-killed"))));
    EXPECT_EQ(snapshot(prefix), prefixBefore) << "the link in the leftover is removed, not followed";
}

// Cancelling the download while the release is unpacked (on the worker) ends the unpack: the
// update ends quietly, nothing it wrote remains, and the next check installs a release.
TEST_F(EngineFixture, CancellingDuringTheUnpackEndsItAndLeavesNothing)
{
    auto entries = goodRelease();
    entries.push_back({ "share/vantro/data/", {}, S_IFDIR, 0755 });
    // Random bytes do not compress: the unpack takes long enough to be caught in the middle.
    for (int i = 0; i < 256; ++i) {
        // 256 files of 128 KiB make 32 MiB to write, which gives the test time to see the first
        // file and cancel before the last.
        QByteArray contents(128 * 1024, '\0');
        QRandomGenerator::global()->fillRange(
            reinterpret_cast<quint32*>(contents.data()), contents.size() / sizeof(quint32));
        entries.push_back({ "share/vantro/data/" + QByteArray::number(i), contents });
    }
    usePackage(Releases::archive(entries, Releases::Compression::none));
    const auto staged = [this] {
        return QDir(root.path())
            .entryList({ QStringLiteral(".prefix.update-*") }, QDir::AllEntries | QDir::Hidden);
    };
    auto updater = engine();
    ASSERT_TRUE(updater->start());
    updater->checkInBackground();
    ASSERT_TRUE(test::runUntil(
        [&] {
            // The entries are unpacked in the archive's order, so the file "0" shows that the
            // large part has begun, with 255 files still to come.
            const QStringList trees = staged();
            return trees.size() == 1
                && QFile::exists(root.filePath(trees.front() + QStringLiteral("/share/vantro/data/0")));
        },
        std::chrono::minutes(2)));
    // Calling an empty std::function throws, so its presence is asserted first.
    ASSERT_TRUE(driver.cancelDownload);
    driver.cancelDownload();
    // A cancelled update never settles the driver, so the end is seen by the engine no longer
    // being busy.
    ASSERT_TRUE(test::runUntil([&] { return !updater->isBusy(); }));
    EXPECT_EQ(driver.calls.join(u','), QStringLiteral("found 210,download,extract"));
    EXPECT_FALSE(driver.failure);
    EXPECT_TRUE(staged().isEmpty()) << "the stopped unpack left its tree";
    expectOldInstallIntact();

    usePackage(makeArchive(goodRelease()));
    // The same engine and the same build once more: cancelling is not skipping, so 210 is offered
    // again and installs.
    driver = RecordingDriver {};
    runCheck(*updater);
    EXPECT_EQ(
        driver.calls.join(u','), QStringLiteral("found 210,download,extract,ready,installing,relaunched"))
        << driver.failure.value_or(0);
}

// A real run killed with SIGKILL in the middle of unpacking a large release leaves a partial
// staged tree and its download behind; the next launch over the same prefix removes both and
// the install is as it was.
TEST_F(EngineFixture, AKillDuringTheUnpackLeavesNothingAfterTheNextLaunch)
{
    // 1024 files of 64 KiB make 64 MiB, and the number of the last file, 1023, later tells whether
    // the unpack had ended.
    constexpr int files = 1024;
    auto entries = goodRelease();
    entries.push_back({ "share/vantro/data/", {}, S_IFDIR, 0755 });
    for (int i = 0; i < files; ++i) {
        // The unpacked size stays within the unpack limit and the unpack takes long enough to
        // be caught in the middle.
        entries.push_back({ "share/vantro/data/" + QByteArray::number(i), randomBytes(64 * 1024) });
    }
    // Served by a process of its own: the forked run must not share a server with the test.
    QTemporaryDir served;
    const QByteArray archive = makeArchive(entries);
    const auto servedFromProcess = serveFromProcess(archive, served);
    test::FileTlsServer& releases = *servedFromProcess;
    ASSERT_TRUE(releases.isListening()) << releases.errors();
    // The forked run inherits this. If it does finish the unpack, it waits at the question and
    // does not install, so the prefix stays as it was even when the kill comes late.
    driver.answerReady = false;
    const QStringList prefixBefore = snapshot(prefix);
    const auto staged = [this] {
        return QDir(root.path())
            .entryList({ QStringLiteral(".prefix.update-*") }, QDir::AllEntries | QDir::Hidden);
    };
    const auto downloads = [this] {
        return QDir(root.filePath(QStringLiteral("cache")))
            .entryList({ QStringLiteral("download-*") }, QDir::AllEntries | QDir::Hidden);
    };
    // Looks at the disk, because the forked run changes its own copy of the driver and nothing it
    // records is seen here.
    const auto unpacking = [&] {
        const QStringList trees = staged();
        return trees.size() == 1
            && QFile::exists(root.filePath(trees.front() + QStringLiteral("/share/vantro/data/0")));
    };

    // The kill has to land between the first and the last file of the unpack, and a busy machine
    // can let the whole unpack pass between seeing its first file and the kill. Such a late kill
    // still leaves a (complete) staged tree that the next launch must remove, so the round is
    // checked all the same and then played again, until one kill lands in the middle.
    const auto killedRound = [&](bool& landedMidUnpack) {
        test::ForkedChild run([&](const std::function<void()>&) {
            auto updater = engine({}, SoftwareUpdateEngine::defaultMaximumArchiveSize,
                releases.url(QStringLiteral("/feed.xml")));
            if (!updater->start())
                return;
            updater->checkInBackground();
            test::runUntil([&] { return driver.settled(); }, std::chrono::minutes(5));
        });
        // Waited for without this process's event loop: the forked run shares its wake-up
        // descriptors, and an event loop here would take the run's wake-ups from it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        // Polled every 2 ms, so that as little of the unpack as possible passes between its first
        // file and the kill.
        while (!unpacking() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // Just for the message of the next assertion: -1 says that there is no download at all,
        // any other number how far it got.
        const auto downloaded = [&] {
            const QStringList present = downloads();
            return present.isEmpty()
                ? qint64 { -1 }
                : QFileInfo(
                    root.filePath(QStringLiteral("cache/") + present.front() + QStringLiteral("/archive")))
                      .size();
        };
        ASSERT_TRUE(unpacking()) << "the run began to unpack; downloaded " << downloaded() << " of "
                                 << archive.size();
        const int status = run.kill();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        const QStringList left = staged();
        ASSERT_EQ(left.size(), 1);
        // Files are unpacked in order, so a missing last file means that the kill landed before
        // the unpack was through.
        landedMidUnpack = !QFile::exists(
            root.filePath(left.front() + QStringLiteral("/share/vantro/data/") + QString::number(files - 1)));
        EXPECT_EQ(downloads().size(), 1) << "the killed run's download is left behind";
        EXPECT_EQ(snapshot(prefix), prefixBefore);

        // Uses the fixture's own server address and asks for no check: cleaning up needs nothing
        // from the network.
        auto next = engine();
        ASSERT_TRUE(started(*next));
        EXPECT_TRUE(staged().isEmpty()) << staged().join(u',').toStdString();
        EXPECT_TRUE(downloads().isEmpty()) << downloads().join(u',').toStdString();
        EXPECT_EQ(snapshot(prefix), prefixBefore);
        EXPECT_EQ(QDir(root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            (QStringList { QStringLiteral("cache"), QStringLiteral("prefix") }));
    };
    constexpr int rounds = 5;
    bool landedMidUnpack = false;
    // Ends with the first kill that lands in the middle or with the first failed check, and gives
    // up after five rounds. Each round leaves a clean root, so the next can start from the same
    // state.
    for (int round = 0; round < rounds && !landedMidUnpack && !HasFailure(); ++round)
        killedRound(landedMidUnpack);
    EXPECT_TRUE(landedMidUnpack) << "none of " << rounds << " kills came before the unpack ended";
    EXPECT_TRUE(relaunched.isEmpty());
    EXPECT_EQ(terminations, 0);
}

TEST(SoftwareUpdateFeedParserTest, ReadsItemsAndLeavesOutIncompleteOnes)
{
    const QByteArray signature = QByteArray(64, 'S').toBase64();
    // Four items: a complete one with build 210, one whose archive is offered over http, one with
    // "2.3" where a whole number belongs, and an informational one with build 240 and no archive.
    // The second and third are left out. The last stays although it lacks an enclosure, since
    // there is nothing to download for it.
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
    // The item's version is the build number, the value that comparisons use, and not the "2.1"
    // that users see.
    EXPECT_EQ((*items)[0].version, QStringLiteral("210"));
    EXPECT_TRUE((*items)[0].isCritical);
    EXPECT_EQ((*items)[0].itemDescription, QStringLiteral("notes"));
    EXPECT_EQ((*items)[0].contentLength, 5u);
    EXPECT_EQ((*items)[0].edSignature, QByteArray(64, 'S'));
    EXPECT_TRUE((*items)[1].isInformationOnly);

    // The arguments after the items are the running build and, if given, the skipped one. With 200
    // running, both 210 and 240 are newer and the higher wins. Skipping 240 rules out both,
    // skipping 205 neither, and with 240 running nothing is newer.
    EXPECT_EQ(SoftwareUpdateFeedParser::newest(*items, 200)->version, QStringLiteral("240"));
    EXPECT_FALSE(SoftwareUpdateFeedParser::newest(*items, 200, 240)) << "nothing at or below a skipped build";
    EXPECT_EQ(SoftwareUpdateFeedParser::newest(*items, 200, 205)->version, QStringLiteral("240"));
    EXPECT_FALSE(SoftwareUpdateFeedParser::newest(*items, 240));

    // Empty input, another RSS version, another root element, a document cut short and tags that
    // do not match. Each gives no result at all, which differs from a valid feed without items.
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
    // A target is resolved from the directory that holds the link. For "a/b/c" that is a/b:
    // "../../x" goes up two levels to the top and stays inside, and a third ".." leaves.
    // "b/../../.." from a/ passes a/b, a and the top, and ends above it. Absolute and empty
    // targets are refused.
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
    // "a/../../x" enters one directory and leaves two, so it ends outside. In "a/..b" the dots are
    // part of a name, so the check must look at whole components and not search the text for two
    // dots.
    for (const auto& [path, contained] : std::initializer_list<std::pair<const char*, bool>> {
             { "bin/vantro", true }, { "./bin", true }, { "../x", false }, { "a/../../x", false },
             { "/abs", false }, { "", false }, { "a/..b", true } }) {
        SCOPED_TRACE(path);
        EXPECT_EQ(SoftwareUpdateArchive::isContainedPath(QString::fromLatin1(path)), contained);
    }
}

// The pids of the `sleep` processes whose parent's command line holds every one of `arguments`.
std::set<pid_t> sleepsUnder(const QByteArrayList& arguments)
{
    std::set<pid_t> found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        // Directories in /proc that are not processes have names that do not convert to a number.
        const pid_t pid = static_cast<pid_t>(entry.toInt(&numeric));
        if (!numeric)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        // A process may end between the listing and this open, so a file that is gone is skipped
        // and not an error.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (comm) state ppid ..."
        const QByteArray line = stat.readAll();
        // The command name can itself hold spaces and brackets, so the last closing bracket marks
        // its end. In "42 (sleep) S 17 ..." the brackets are at 3 and 9, which gives the five
        // characters "sleep". What follows from two places after the bracket is "S 17 ...", so the
        // second field is the parent, 17.
        const qsizetype close = line.lastIndexOf(')');
        if (close < 0 || line.mid(line.indexOf('(') + 1, close - line.indexOf('(') - 1) != "sleep")
            continue;
        const QByteArrayList fields = line.mid(close + 2).split(' ');
        if (fields.size() < 2)
            continue;
        QFile parent(QStringLiteral("/proc/%1/cmdline").arg(QString::fromLatin1(fields[1])));
        if (!parent.open(QIODevice::ReadOnly))
            continue;
        const QByteArrayList parentArguments = parent.readAll().split('\0');
        // The command line is split at its zero bytes and compared by whole arguments, so looking
        // for pid 12 does not match a process that was given 123.
        if (std::ranges::all_of(arguments, [&](const QByteArray& a) { return parentArguments.contains(a); }))
            found.insert(pid);
    }
    return found;
}

TEST(SoftwareUpdateInstallerTest, RelaunchWaitsForTheProcessToEnd)
{
    QTemporaryDir dir;
    const QString marker = dir.filePath(QStringLiteral("ran"));
    const QString program = dir.filePath(QStringLiteral("program"));

    // Lives until its input is closed.
    QProcess waitedFor;
    // Reads from a pipe this test holds, so the test decides when it ends, by closing the write
    // channel.
    waitedFor.start(QStringLiteral("/bin/cat"), {});
    ASSERT_TRUE(waitedFor.waitForStarted());
    const QByteArray waitedPid = QByteArray::number(waitedFor.processId());
    {
        // Says whether the process waited for was still there when it ran, then its process
        // group and session and the signals it ignores; the marker appears whole, by a rename.
        const QByteArray target = QFile::encodeName(marker);
        // The block closes the file before the program is started: its text is then written out in
        // full, and Linux refuses to execute a file that is still open for writing.
        QFile file(program);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // In /proc/<pid>/stat the fields 5 and 6 are the process group and the session. Cutting at
        // spaces works because the script's own name, which is field 2, has none. The output is
        // three lines: "early" or "after", the two ids, and the mask of ignored signals in
        // hexadecimal.
        file.write("#!/bin/sh\n{ if kill -0 " + waitedPid
            + " 2>/dev/null; then echo early; else echo after; fi\n"
              "  cut -d' ' -f5,6 /proc/$$/stat\n"
              "  sed -n 's/^SigIgn:[[:space:]]*//p' /proc/$$/status; } > \""
            + target + ".part\" && mv \"" + target + ".part\" \"" + target + "\"\n");
    }
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // A broken pipe is ignored by the application (as by most network programs); the release
    // it starts gets the default back.
    struct sigaction ignore { };
    // An ignored signal stays ignored across exec, so without a reset by the relaunch the new
    // program would inherit this.
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous { };
    ASSERT_EQ(sigaction(SIGPIPE, &ignore, &previous), 0);
    const bool launched
        = SoftwareUpdateInstaller::launchAfterExit(static_cast<pid_t>(waitedFor.processId()), program);
    // Restored before the result is asserted, so that a failure here does not leave the rest of
    // the test process with SIGPIPE ignored.
    sigaction(SIGPIPE, &previous, nullptr);
    ASSERT_TRUE(launched);
    EXPECT_FALSE(SoftwareUpdateInstaller::launchAfterExit(1, QStringLiteral("relative/path")));
    // The relaunch looks, finds the process alive and sleeps before it looks again: two of its
    // sleeps seen while the process lives show it waiting (and no fixed wait is needed to see it).
    // Each look walks every process of the machine: on a busy one it takes a while.
    std::set<pid_t> sleeps;
    EXPECT_TRUE(test::runUntil(
        [&] {
            // Collects distinct pids over many looks. One sleep seen twice counts once, so
            // reaching two means that the relaunch looked again in between. If the marker appears
            // early, the wait ends as well and the next check reports it.
            sleeps.merge(sleepsUnder({ waitedPid, QFile::encodeName(program) }));
            return sleeps.size() >= 2 || QFile::exists(marker);
        },
        std::chrono::seconds(30)));
    EXPECT_FALSE(QFile::exists(marker)) << "started before the process ended";

    waitedFor.closeWriteChannel();
    // Also collects the child's exit status. Until then an ended process still answers to kill -0,
    // and the relaunch would go on waiting.
    ASSERT_TRUE(waitedFor.waitForFinished());
    EXPECT_TRUE(test::runUntil([&] { return QFile::exists(marker); }));
    QFile ran(marker);
    ASSERT_TRUE(ran.open(QIODevice::ReadOnly));
    // The new release takes the old one's place: same process group and session (a new
    // session is a new scheduling group, which a loaded machine starved), nothing ignored
    // that the shell would not ignore of its own.
    const QByteArrayList lines = ran.readAll().split('\n');
    // The script prints three lines and the last newline adds an empty piece, so fewer than three
    // means that part of the output is missing.
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], "after");
    EXPECT_EQ(lines[1], QByteArray::number(getpgrp()) + ' ' + QByteArray::number(getsid(0)));
    bool parsed = false;
    const qulonglong ignored = lines[2].toULongLong(&parsed, 16);
    ASSERT_TRUE(parsed) << lines[2].toStdString();
    // Signal n has bit n - 1 in the mask. SIGPIPE is 13 on Linux, so the bit is 0x1000, and a line
    // of 0000000000001000 would mean that it is still ignored.
    EXPECT_EQ(ignored & (1ULL << (SIGPIPE - 1)), 0U) << "SIGPIPE is still ignored";
}

} // namespace
} // namespace vantro
