// An update as a person receives it, against the local service's signed feed (a test key the
// service made; the development build is pointed at it through its test information file):
// the application, installed by the real install step, finds the newer release at launch,
// the update window offers it, the person updates, the release is downloaded and verified,
// and "Install and Restart" swaps it in for the prefix and starts it again. The new release
// is in the prefix, the installation keeps its receipt, and the person is still signed in
// with every preference as it was.
#include "AccessibleSnapshot.h"
#include "DesktopApplicationHarness.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <iostream>

namespace vantro {
namespace {

using namespace std::chrono_literals;
using test::DesktopApplicationHarness;

// The update window paints its heading; its buttons and notes are what the bus shows of it.
const QStringList skip { QStringLiteral("跳过此版本"), QStringLiteral("Skip This Version") };
const QStringList updateNow { QStringLiteral("立即更新"), QStringLiteral("Update Now") };
const QStringList installLater { QStringLiteral("稍后安装"), QStringLiteral("Install Later") };
const QStringList installAndRestart { QStringLiteral("安装并重新启动"),
    QStringLiteral("Install and Restart") };

// Whether the application shows an element named one of `names`. Read at most once a second:
// every read walks the application's whole accessible tree on its main thread, which also
// carries the download: on a loaded machine, reading it without pause can starve the download.
bool showsNow(qint64 pid, const QStringList& names);
bool shows(qint64 pid, const QStringList& names)
{
    static QElapsedTimer sinceLastRead;
    if (sinceLastRead.isValid() && sinceLastRead.elapsed() < 1000)
        return false;
    sinceLastRead.start();
    return showsNow(pid, names);
}

bool showsNow(qint64 pid, const QStringList& names)
{
    const QList<test::AccessibleNode> nodes = test::accessibleSnapshot(pid);
    return std::any_of(nodes.begin(), nodes.end(), [&](const test::AccessibleNode& node) {
        return names.contains(node.name) || names.contains(node.text);
    });
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& contents)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(contents) == contents.size();
}

// Runs a program to its end (two minutes at most); its exit code, its output in `output`.
int runLong(const QString& program, const QStringList& arguments, QByteArray* output)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    const bool finished = process.waitForFinished(120000);
    *output = process.readAll();
    return finished && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// The processes running `executable` (their /proc/<pid>/exe names it).
QList<qint64> processesRunning(const QString& executable)
{
    QList<qint64> found;
    const QString wanted = QFileInfo(executable).canonicalFilePath();
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (isPid && !wanted.isEmpty()
            && QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() == wanted)
            found << pid;
    }
    return found;
}

// What the service saw, printed when the case failed (however it ended).
struct StatusOnFailure {
    const test::EmulatorProcess& emulator;
    ~StatusOnFailure()
    {
        if (::testing::Test::HasFailure())
            std::cerr << QJsonDocument(emulator.status()).toJson().toStdString();
    }
};

// The application the updater started again is no child of this test: it is ended by its
// process id when the case ends, however it ends.
struct RelaunchedApplication {
    QString executable;
    ~RelaunchedApplication()
    {
        for (const qint64 pid : processesRunning(executable)) {
            ::kill(static_cast<pid_t>(pid), SIGTERM);
            if (!DesktopApplicationHarness::waitFor(
                    [pid] { return !QFile::exists(QStringLiteral("/proc/%1").arg(pid)); }, 8s))
                ::kill(static_cast<pid_t>(pid), SIGKILL);
        }
    }
};

// The release the feed offers: this build installed by the install step into a tree of its
// own, marked as build 2, without an install receipt (a release never carries one), as one
// uncompressed tar archive.
::testing::AssertionResult buildRelease(const QString& tree, const QString& archive)
{
    QByteArray installed;
    if (runLong(QStringLiteral("cmake"),
            { QStringLiteral("--install"), QStringLiteral(VANTRO_BUILD_DIRECTORY), QStringLiteral("--prefix"),
                tree },
            &installed)
        != 0)
        return ::testing::AssertionFailure() << "the install step failed: " << installed.toStdString();
    if (!writeFile(tree + QStringLiteral("/share/vantro/VantroReleaseBuild"), "2\n")
        || !QFile::remove(tree + QStringLiteral("/share/vantro/VantroInstallReceipt.json")))
        return ::testing::AssertionFailure() << "the release tree cannot be marked";
    QByteArray packed;
    if (runLong(QStringLiteral("tar"),
            { QStringLiteral("-C"), tree, QStringLiteral("-cf"), archive, QStringLiteral(".") }, &packed)
        != 0)
        return ::testing::AssertionFailure() << "tar failed: " << packed.toStdString();
    return ::testing::AssertionSuccess();
}

TEST(SoftwareUpdateEndToEndTest, AReleaseOnTheLocalFeedIsInstalledAndTheUserKeepsSignInAndPreferences)
{
    if (const QString missing = DesktopApplicationHarness::missingFacility(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    if (QStandardPaths::findExecutable(QStringLiteral("tar")).isEmpty())
        GTEST_SKIP() << "tar is not installed";
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());

    auto harness = std::make_unique<DesktopApplicationHarness>();
    harness->emulator().serveUpdates();
    harness->useTheInstallStep();
    ASSERT_TRUE(harness->start()) << harness->error().toStdString();
    const StatusOnFailure status { harness->emulator() };
    const QString prefix = harness->prefix();
    const RelaunchedApplication relaunched { prefix + QStringLiteral("/bin/vantro") };
    ASSERT_TRUE(harness->signInToReady()) << harness->error().toStdString();
    EXPECT_TRUE(harness->serviceSaw(QStringLiteral("GET /updates/feed.xml 200"), 20s))
        << "the launch did not check the feed";
    ASSERT_EQ(readFile(prefix + QStringLiteral("/share/vantro/VantroReleaseBuild")), "1\n");

    // The user's data as the update must leave it.
    ASSERT_TRUE(harness->quit()) << harness->error().toStdString();
    const QByteArray preferences = harness->preferences();
    const int signIns = harness->serviceCount(QStringLiteral("POST /v1/auth/sms/verify 200"));
    const QByteArray receipt = harness->installReceipt();
    ASSERT_FALSE(preferences.isEmpty());
    ASSERT_FALSE(DesktopApplicationHarness::keyringSessionItems().isEmpty());

    const QString archive = scratch.filePath(QStringLiteral("vantro-1.1.0.tar"));
    ASSERT_TRUE(buildRelease(scratch.filePath(QStringLiteral("release")), archive));
    ASSERT_EQ(
        harness->emulator().publish(archive, 2, QStringLiteral("1.1.0")), QStringLiteral("published 2"));

    // The next launch finds the release and offers it.
    const int feedReads = harness->serviceCount(QStringLiteral("GET /updates/feed.xml 200"));
    ASSERT_TRUE(harness->launch(true)) << harness->error().toStdString();
    const qint64 pid = harness->application().processId();
    const bool offeredIt = DesktopApplicationHarness::waitFor(
        [&] { return shows(pid, updateNow) && showsNow(pid, skip); }, 30s);
    DesktopApplicationHarness::screenshot(QStringLiteral("update-offered"));
    ASSERT_TRUE(offeredIt) << "the update window never offered the release";
    EXPECT_GT(harness->serviceCount(QStringLiteral("GET /updates/feed.xml 200")), feedReads);
    EXPECT_TRUE(showsNow(pid, { QStringLiteral("• Vantro 1.1.0") })) << "the release notes are not shown";

    // The release is build 2 once installed: the relaunch reads the same information file.
    QJsonObject information = QJsonDocument::fromJson(readFile(harness->informationFilePath())).object();
    information.insert(QStringLiteral("CFBundleVersion"), QStringLiteral("2"));
    information.insert(QStringLiteral("CFBundleShortVersionString"), QStringLiteral("1.1.0"));
    ASSERT_TRUE(writeFile(harness->informationFilePath(), QJsonDocument(information).toJson()));

    ASSERT_TRUE(test::pressAccessibleButton(pid, updateNow));
    const bool downloaded = DesktopApplicationHarness::waitFor(
        [&] { return shows(pid, installAndRestart) && showsNow(pid, installLater); }, 180s);
    DesktopApplicationHarness::screenshot(QStringLiteral("update-ready"));
    ASSERT_TRUE(downloaded) << "the release was never ready to install";
    EXPECT_EQ(harness->serviceCount(QStringLiteral("GET /updates/vantro-2.tar 200")), 1);
    EXPECT_EQ(readFile(prefix + QStringLiteral("/share/vantro/VantroReleaseBuild")), "1\n")
        << "nothing is installed before the user says so";

    const int usageReads = harness->serviceCount(QStringLiteral("GET /v1/billing/status 200"));
    ASSERT_TRUE(test::pressAccessibleButton(pid, installAndRestart));
    ASSERT_TRUE(harness->application().waitForFinished(60000)) << "the application did not quit to install";
    EXPECT_EQ(harness->application().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(harness->application().exitCode(), 0);

    // The prefix holds the new release, listed as Vantro's own, with the installation's receipt.
    EXPECT_EQ(readFile(prefix + QStringLiteral("/share/vantro/VantroReleaseBuild")), "2\n");
    EXPECT_TRUE(QFileInfo(prefix + QStringLiteral("/bin/vantro")).isExecutable());
    EXPECT_EQ(harness->installReceipt(), receipt) << "the installation changed its identity";
    EXPECT_TRUE(readFile(prefix + QStringLiteral("/share/vantro/VantroInstallManifest"))
                    .contains("share/vantro/VantroReleaseBuild\n"));
    EXPECT_EQ(QDir(QFileInfo(prefix).path())
                  .entryList({ QStringLiteral(".prefix.update-*") }, QDir::AllEntries | QDir::Hidden),
        QStringList())
        << "the old tree or a staged one was left beside the prefix";

    // Started again by itself, signed in: it reaches the ready screen, which reads the usage.
    // The relaunch waits for the old process to be gone, and a sanitized build's exit (its leak
    // check) and start each take many seconds on a loaded two-core machine.
    qint64 restarted = 0;
    EXPECT_TRUE(DesktopApplicationHarness::waitFor(
        [&] {
            const QList<qint64> running = processesRunning(relaunched.executable);
            restarted = running.isEmpty() ? 0 : running.first();
            return restarted != 0;
        },
        90s))
        << "the new release was not started";
    const bool signedIn = DesktopApplicationHarness::waitFor(
        [&] { return harness->serviceCount(QStringLiteral("GET /v1/billing/status 200")) > usageReads; },
        60s);
    DesktopApplicationHarness::screenshot(QStringLiteral("update-relaunched"));
    EXPECT_TRUE(signedIn) << "the new release did not come back signed in";
    EXPECT_EQ(harness->serviceCount(QStringLiteral("POST /v1/auth/sms/verify 200")), signIns)
        << "the new release asked to sign in again";
    EXPECT_FALSE(DesktopApplicationHarness::keyringSessionItems().isEmpty());
    EXPECT_EQ(harness->preferences(), preferences) << "the preferences changed across the update";
}

} // namespace
} // namespace vantro
