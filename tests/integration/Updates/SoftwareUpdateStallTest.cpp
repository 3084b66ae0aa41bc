// A release as large as real ones get, installed by the real updater against a loopback https
// feed over an install that holds thousands of files, with what a killed run left beside it
// and a disk that is slow to take the download: while the prefix is claimed and swept, the
// archive downloaded and written, its signature verified, the archive unpacked and the tree
// swapped in, the GUI thread keeps turning. A timer on the GUI thread measures the longest gap
// between two of its turns from the updater's start to the relaunch, less the time it only waited
// for a processor; it must stay under 100 ms.
#include "Updates/SoftwareUpdateEngine.h"
#include "Updates/SoftwareUpdateErrorCode.h"

#include "support/EventLoop.h"
#include "support/FileTlsServer.h"
#include "support/StallMeter.h"
#include "support/TestCertificateAuthority.h"
#include "support/UpdateReleaseBuilder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <optional>
#include <thread>

namespace vantro {
namespace {

using namespace std::chrono_literals;
using Releases = test::UpdateReleaseBuilder;

// Answers install to both of the updater's questions and notes where it is.
struct InstallingDriver final : SoftwareUpdateUserDriving {
    std::function<void()> onDownloadStarted;
    std::function<void()> onExtractionStarted;
    std::optional<int> failure;
    bool relaunched = false;

    void requestUpdatePermission(std::function<void(PermissionResponse)> reply) override
    {
        reply({ false, false });
    }
    void userInitiatedCheckStarted(Action) override { }
    void updateFound(const SoftwareUpdateFeedItem&, ChoiceReply reply) override
    {
        reply(SoftwareUpdateChoice::install);
    }
    void releaseNotesDownloaded(const QByteArray&, const QString&) override { }
    void releaseNotesFailed(int) override { }
    void updateNotFound(Action acknowledgement) override
    {
        failure = 0;
        acknowledgement();
    }
    void updaterFailed(int code, Action acknowledgement) override
    {
        failure = code;
        acknowledgement();
    }
    void downloadStarted(Action) override { onDownloadStarted(); }
    void expectedContentLength(std::uint64_t) override { }
    void downloadReceived(std::uint64_t) override { }
    void extractionStarted() override { onExtractionStarted(); }
    void extractionProgress(double) override { }
    void readyToInstallAndRelaunch(ChoiceReply reply) override { reply(SoftwareUpdateChoice::install); }
    void installing(bool, Action) override { }
    void installedAndRelaunched(bool done, Action acknowledgement) override
    {
        relaunched = done;
        acknowledgement();
    }
    void dismissInstallation() override { }
    void showUpdateInFocus() override { }
};

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

TEST(SoftwareUpdateStallTest, DownloadingAndInstallingA130MegabyteReleaseNeverStallsTheGuiThread)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // The installed release holds thousands of files, all of which claiming it walks.
    constexpr int installedFiles = 6000;
    const QString prefix = root.filePath(QStringLiteral("prefix"));
    ASSERT_TRUE(QDir().mkpath(prefix + QStringLiteral("/bin")));
    ASSERT_TRUE(QDir().mkpath(prefix + QStringLiteral("/share/vantro/old")));
    ASSERT_TRUE(writeFile(prefix + QStringLiteral("/bin/vantro"), "#!/bin/sh\n"));
    ASSERT_TRUE(writeFile(prefix + QStringLiteral("/share/vantro/VantroReleaseBuild"), "1\n"));
    QByteArray manifest = "bin/vantro\nshare/vantro/VantroInstallManifest\nshare/vantro/VantroReleaseBuild\n";
    for (int index = 0; index < installedFiles; ++index) {
        const QByteArray name = "share/vantro/old/file-" + QByteArray::number(index);
        ASSERT_TRUE(writeFile(prefix + u'/' + QString::fromLatin1(name), name));
        manifest += name + '\n';
    }
    ASSERT_TRUE(writeFile(prefix + QStringLiteral("/share/vantro/VantroInstallManifest"), manifest));
    // What a run killed in the middle of an update leaves: a partial staged tree beside the
    // prefix and a partial download, each of thousands of files, swept when the updater starts.
    for (const QString& leftover :
        { QStringLiteral(".prefix.update-killed"), QStringLiteral("cache/download-killed") }) {
        ASSERT_TRUE(QDir().mkpath(root.filePath(leftover)));
        for (int index = 0; index < installedFiles; ++index)
            ASSERT_TRUE(
                writeFile(root.filePath(leftover + QStringLiteral("/part-") + QString::number(index)), "x"));
    }

    // 130 files of a megabyte of random bytes (which do not compress), as an uncompressed tar.
    std::vector<Releases::Entry> entries { { "bin/", {}, S_IFDIR, 0755 },
        { "bin/vantro", "#!/bin/sh\nexit 0\n", S_IFREG, 0755 },
        { "share/vantro/VantroReleaseBuild", "2\n" } };
    for (int index = 0; index < 130; ++index) {
        QByteArray contents(1000 * 1000, '\0');
        QRandomGenerator::global()->fillRange(
            reinterpret_cast<quint32*>(contents.data()), contents.size() / sizeof(quint32));
        entries.push_back({ "share/vantro/data/part-" + QByteArray::number(index), contents });
    }
    const Releases releases;
    const QByteArray archive = Releases::archive(entries, Releases::Compression::none);
    entries.clear();
    ASSERT_GE(archive.size(), 130'000'000);

    // Served by a process of its own, so that what the measurement sees is the updater's
    // work and not the server's.
    TestCertificateAuthority authority;
    QTemporaryDir served;
    ASSERT_TRUE(served.isValid());
    ASSERT_TRUE(writeFile(served.filePath(QStringLiteral("release.tar")), archive));
    const test::FileTlsServer server(authority.serverConfiguration(), served.path());
    ASSERT_TRUE(server.isListening());
    ASSERT_TRUE(writeFile(served.filePath(QStringLiteral("feed.xml")),
        Releases::feed({ { QStringLiteral("1.1"), 2, server.url(QStringLiteral("/release.tar")),
            archive.size(), releases.sign(archive) } })));

    // The GUI thread's turns, timed from the updater's start to the relaunch.
    QElapsedTimer measured;
    std::optional<test::StallMeter> meter;
    qint64 longestStall = -1;
    qint64 unhinderedStall = -1;

    qint64 startedDownloadAt = -1;
    qint64 startedVerifyingAt = -1;
    InstallingDriver driver;
    driver.onDownloadStarted = [&] { startedDownloadAt = measured.elapsed(); };
    driver.onExtractionStarted = [&] { startedVerifyingAt = measured.elapsed(); };
    SoftwareUpdateEngine::Options options;
    options.feedURL = server.url(QStringLiteral("/feed.xml"));
    options.publicKey = releases.publicKey();
    options.installPrefix = prefix;
    options.downloadRoot = root.filePath(QStringLiteral("cache"));
    options.sslConfiguration = authority.clientConfiguration();
    options.relaunch = [&](const QString&) {
        longestStall = meter->longest();
        unhinderedStall = meter->unhindered();
        return true;
    };
    // A disk slow to take the download: every piece waits a little before it is written.
    options.beforeDownloadWrite = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); };
    SoftwareUpdateEngine engine(options, driver, {});
    meter.emplace();
    measured.start();
    ASSERT_TRUE(engine.start());
    engine.checkInBackground();
    ASSERT_TRUE(test::runUntil([&] { return driver.relaunched || driver.failure; }, 10min));
    ASSERT_FALSE(driver.failure) << *driver.failure;
    const qint64 steps = measured.elapsed();
    EXPECT_EQ(QFile(prefix + QStringLiteral("/share/vantro/data/part-129")).size(), 1000 * 1000);
    EXPECT_FALSE(QFile::exists(root.filePath(QStringLiteral(".prefix.update-killed"))));
    EXPECT_FALSE(QFile::exists(root.filePath(QStringLiteral("cache/download-killed"))));

    // A stretch includes the timer's own interval. Time the thread spent ready to run while
    // another process had the processor (a loaded machine) is not the updater's doing.
    const qint64 stall = unhinderedStall - 5;
    std::cout << "Claiming and sweeping took " << startedDownloadAt << " ms (with the feed), downloading "
              << archive.size() / 1'000'000 << " MB " << startedVerifyingAt - startedDownloadAt
              << " ms, verifying, unpacking and installing " << steps - startedVerifyingAt
              << " ms; the GUI thread's longest stall meanwhile: " << stall << " ms (" << longestStall - 5
              << " ms with the time it waited for a processor)\n";
    EXPECT_LT(stall, 100) << "the GUI thread stalled while the update claimed, downloaded or installed";
}

} // namespace
} // namespace vantro
