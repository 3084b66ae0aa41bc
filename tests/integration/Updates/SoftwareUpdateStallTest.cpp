// A release as large as real ones get, installed by the real updater against a loopback https
// feed: while its signature is verified, its archive unpacked and the tree swapped in, the
// GUI thread keeps turning. A timer on the GUI thread measures the longest gap between two of
// its turns from the start of the verification to the relaunch; it must stay under 100 ms.
#include "Updates/SoftwareUpdateEngine.h"
#include "Updates/SoftwareUpdateErrorCode.h"

#include "support/EventLoop.h"
#include "support/LoopbackHttpServer.h"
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

namespace vantro {
namespace {

using namespace std::chrono_literals;
using Releases = test::UpdateReleaseBuilder;

// Answers install to both of the updater's questions and notes where it is.
struct InstallingDriver final : SoftwareUpdateUserDriving {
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
    void downloadStarted(Action) override { }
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

TEST(SoftwareUpdateStallTest, VerifyingUnpackingAndInstallingA130MegabyteReleaseNeverStallsTheGuiThread)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString prefix = root.filePath(QStringLiteral("prefix"));
    ASSERT_TRUE(QDir().mkpath(prefix + QStringLiteral("/bin")));
    ASSERT_TRUE(QDir().mkpath(prefix + QStringLiteral("/share/vantro")));
    ASSERT_TRUE(writeFile(prefix + QStringLiteral("/bin/vantro"), "#!/bin/sh\n"));
    ASSERT_TRUE(writeFile(prefix + QStringLiteral("/share/vantro/VantroReleaseBuild"), "1\n"));
    ASSERT_TRUE(writeFile(prefix + QStringLiteral("/share/vantro/VantroInstallManifest"),
        "bin/vantro\nshare/vantro/VantroInstallManifest\nshare/vantro/VantroReleaseBuild\n"));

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

    TestCertificateAuthority authority;
    LoopbackHttpServer server;
    ASSERT_TRUE(server.listen(authority.serverConfiguration()));
    const QByteArray feed = Releases::feed({ { QStringLiteral("1.1"), 2,
        server.url(QStringLiteral("/release.tar")), archive.size(), releases.sign(archive) } });
    server.setHandler([&](const LoopbackHttpRequest& request) {
        if (request.path() == u"/feed.xml")
            return LoopbackHttpResponse::status(200).body(feed);
        return LoopbackHttpResponse::status(200).body(archive);
    });

    // The GUI thread's turns, timed from the start of the verification to the relaunch.
    QElapsedTimer sinceLastTurn;
    QElapsedTimer measured;
    qint64 longestGap = 0;
    bool measuring = false;
    QTimer turns;
    turns.setInterval(5);
    QObject::connect(&turns, &QTimer::timeout, [&] {
        if (measuring)
            longestGap = std::max(longestGap, sinceLastTurn.elapsed());
        sinceLastTurn.start();
    });
    turns.start();

    InstallingDriver driver;
    driver.onExtractionStarted = [&] {
        measuring = true;
        measured.start();
        sinceLastTurn.start();
    };
    SoftwareUpdateEngine::Options options;
    options.feedURL = server.url(QStringLiteral("/feed.xml"));
    options.publicKey = releases.publicKey();
    options.installPrefix = prefix;
    options.downloadRoot = root.filePath(QStringLiteral("cache"));
    options.sslConfiguration = authority.clientConfiguration();
    options.relaunch = [&](const QString&) {
        measuring = false;
        return true;
    };
    SoftwareUpdateEngine engine(options, driver, {});
    ASSERT_TRUE(engine.start());
    engine.checkInBackground();
    ASSERT_TRUE(test::runUntil([&] { return driver.relaunched || driver.failure; }, 10min));
    ASSERT_FALSE(driver.failure) << *driver.failure;
    ASSERT_TRUE(measured.isValid());
    const qint64 steps = measured.elapsed();
    EXPECT_EQ(QFile(prefix + QStringLiteral("/share/vantro/data/part-129")).size(), 1000 * 1000);

    // The gap includes the timer's own interval.
    const qint64 stall = longestGap - turns.interval();
    std::cout << "Verifying, unpacking and installing " << archive.size() / 1'000'000 << " MB took " << steps
              << " ms; the GUI thread's longest stall meanwhile: " << stall << " ms\n";
    EXPECT_LT(stall, 100) << "the GUI thread stalled during the verification, unpack or install";
}

} // namespace
} // namespace vantro
