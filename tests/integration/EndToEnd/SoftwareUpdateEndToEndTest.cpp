// Updates as a person trying the local trial receives them: the releases published with the
// commands scripts/run prints, pasted into a terminal in some other folder, are offered with
// the version About and every log line name once installed, when the trial is started again
// with scripts/run,
// downloaded, verified and installed by the update window, and the release started in place
// of the old one runs as that build against the same service (which kept the sign-in) and is
// not offered again. A release holding an empty directory and a private (0700) one installs,
// and the release after it installs over it too. The installation keeps its receipt, and the
// person stays signed in throughout.
#include "AccessibleSnapshot.h"
#include "DesktopApplicationHarness.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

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

// Whether an element of the application shows a text holding one of `fragments`.
bool showsTextHolding(qint64 pid, const QStringList& fragments)
{
    const QList<test::AccessibleNode> nodes = test::accessibleSnapshot(pid);
    return std::any_of(nodes.begin(), nodes.end(), [&](const test::AccessibleNode& node) {
        return std::any_of(fragments.begin(), fragments.end(), [&](const QString& fragment) {
            return node.name.contains(fragment) || node.text.contains(fragment);
        });
    });
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs a shell command to its end (two minutes at most) in `directory` (the test's own when
// empty); its exit code, its output in `output`.
int runCommand(const QString& command, const QProcessEnvironment& environment, QByteArray* output,
    const QString& directory = {})
{
    QProcess process;
    process.setProcessEnvironment(environment);
    if (!directory.isEmpty())
        process.setWorkingDirectory(directory);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("sh"), { QStringLiteral("-c"), command });
    const bool finished = process.waitForFinished(120000);
    *output = process.readAll();
    return finished && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// The commands the terminal printed to make a release of this build and publish it.
QStringList printedReleaseCommands(const QByteArray& printed)
{
    const QList<QByteArray> lines = printed.split('\n');
    QStringList commands;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!lines[i].contains("To make one of this build and publish it"))
            continue;
        // The commands are the block indented below the sentence that announces them.
        qsizetype j = i + 1;
        while (j < lines.size() && !lines[j].startsWith("    "))
            ++j;
        for (; j < lines.size() && lines[j].startsWith("    "); ++j)
            commands << QString::fromLocal8Bit(lines[j].trimmed());
        break;
    }
    return commands;
}

// What the terminal showed and what the service and the application logged, printed when the
// case failed (however it ended).
struct TerminalOnFailure {
    const QByteArray& printed;
    QString serviceLog;
    QString applicationLog;
    ~TerminalOnFailure()
    {
        if (::testing::Test::HasFailure())
            std::cerr << "The terminal:\n"
                      << printed.toStdString() << "\nThe service's log:\n"
                      << readFile(serviceLog).toStdString() << "\nThe application's log:\n"
                      << readFile(applicationLog).toStdString();
    }
};

// The installation's identifier, from its receipt.
QString installationID(const QString& prefix)
{
    return QJsonDocument::fromJson(
        readFile(prefix + QStringLiteral("/share/vantro/VantroInstallReceipt.json")))
        .object()
        .value(QStringLiteral("installationID"))
        .toString();
}

// A release the updater started is no child of this test: it is ended by its process id when
// the case ends, however it ends.
struct RelaunchedApplication {
    QString executable;
    ~RelaunchedApplication()
    {
        for (const qint64 pid : DesktopApplicationHarness::processesRunning(executable)) {
            ::kill(static_cast<pid_t>(pid), SIGTERM);
            if (!DesktopApplicationHarness::waitFor(
                    [pid] { return !QFile::exists(QStringLiteral("/proc/%1").arg(pid)); }, 8s))
                ::kill(static_cast<pid_t>(pid), SIGKILL);
        }
    }
};

class TrialUpdates {
public:
    explicit TrialUpdates(DesktopApplicationHarness& harness)
        : m_harness(harness)
        , m_prefix(harness.home() + QStringLiteral("/.local/share/vantro/trial"))
    {
    }

    const QString& prefix() const { return m_prefix; }
    QString executable() const { return m_prefix + QStringLiteral("/bin/vantro"); }
    QByteArray& printed() { return m_printed; }

    // What the script and every Vantro it ran printed so far (the release the updater starts
    // writes where the one it replaced did).
    const QByteArray& output()
    {
        m_printed += m_harness.application().readAll();
        return m_printed;
    }
    // The updater's lines go to the application's log file, which every release of the trial
    // appends to; the terminal hears nothing of them.
    QByteArray log() const
    {
        return readFile(m_harness.home() + QStringLiteral("/.local/state/Vantro/Vantro.log"));
    }
    bool logged(const QByteArray& message, std::chrono::milliseconds bound)
    {
        const QByteArray line = "channel=vantro.updates level=info " + message + '\n';
        return DesktopApplicationHarness::waitFor([&] { return log().contains(line); }, bound);
    }
    // The lines of the log from byte `from` on that name a build (every line does) but not
    // `version` and `build`.
    QList<QByteArray> linesStampedOtherwise(qsizetype from, const QString& version, qint64 build) const
    {
        const QByteArray stamp = " app=" + version.toUtf8() + " build=" + QByteArray::number(build) + ' ';
        QList<QByteArray> otherwise;
        for (const QByteArray& line : log().mid(from).split('\n')) {
            if (line.contains(" build=") && !line.contains(stamp))
                otherwise << line;
        }
        return otherwise;
    }

    // The trial's running Vantro: its process id once exactly one runs.
    qint64 runningVantro(std::chrono::milliseconds bound = 90s)
    {
        qint64 pid = 0;
        DesktopApplicationHarness::waitFor(
            [&] {
                const QList<qint64> running = DesktopApplicationHarness::processesRunning(executable());
                pid = running.size() == 1 ? running.front() : 0;
                return pid != 0;
            },
            bound);
        return pid;
    }

    // The running trial is offered `version`, updates, installs and restarts: true once the
    // release that replaced it says it runs `build` and the feed offers it nothing newer.
    ::testing::AssertionResult install(const QString& version, qint64 build, const QString& screenshot,
        const std::function<void()>& whileReady = {})
    {
        ::testing::AssertionResult done = installSteps(version, build, screenshot, whileReady);
        if (!done) {
            output(); // what was printed up to the failure, for the terminal shown with it
            done << "\nthe service saw: "
                 << QJsonDocument(m_harness.emulator().status()).toJson().toStdString();
        }
        return done;
    }

private:
    ::testing::AssertionResult installSteps(const QString& version, qint64 build, const QString& screenshot,
        const std::function<void()>& whileReady)
    {
        const qint64 pid = runningVantro();
        if (pid == 0)
            return ::testing::AssertionFailure() << "no trial Vantro runs";
        // The log says when each step is done; the window is read only then (every read
        // walks the application's accessible tree on the thread that also carries the download).
        const QByteArray number = QByteArray::number(build);
        if (!logged("the feed offers build " + number, 90s))
            return ::testing::AssertionFailure() << "the feed did not offer build " << build;
        const bool offered = DesktopApplicationHarness::waitFor(
            [&] { return shows(pid, updateNow) && showsNow(pid, skip); }, 30s);
        DesktopApplicationHarness::screenshot(screenshot + QStringLiteral("-offered"));
        if (!offered)
            return ::testing::AssertionFailure()
                << "the update window never offered " << version.toStdString();
        if (!showsNow(pid, { QStringLiteral("• Vantro ") + version }))
            return ::testing::AssertionFailure()
                << "the release notes of " << version.toStdString() << " are not shown";
        if (!test::pressAccessibleButton(pid, updateNow))
            return ::testing::AssertionFailure() << "Update Now could not be pressed";
        const bool downloaded = logged("build " + number + " is verified and ready to install", 180s)
            && DesktopApplicationHarness::waitFor(
                [&] { return shows(pid, installAndRestart) && showsNow(pid, installLater); }, 30s);
        DesktopApplicationHarness::screenshot(screenshot + QStringLiteral("-ready"));
        if (!downloaded)
            return ::testing::AssertionFailure() << "release " << build << " was never ready to install";
        if (whileReady)
            whileReady();
        const QByteArray running = "the installed build is " + number;
        if (log().contains("channel=vantro.updates level=info " + running + '\n'))
            return ::testing::AssertionFailure() << "build " << build << " ran before it was installed";
        // Every install leaves this line; the earlier releases' lines are already there.
        const QByteArray installed = "level=info the installed release starts once this one has quit\n";
        const qsizetype installedBefore = log().count(installed);
        if (!test::pressAccessibleButton(pid, installAndRestart))
            return ::testing::AssertionFailure() << "Install and Restart could not be pressed";
        // The install walks and replaces the whole prefix before the old Vantro quits, and then
        // the quit has Vantro's own bound (its termination work, then the teardown); a
        // sanitized build's exit and start each take many seconds on a loaded two-core machine.
        if (!DesktopApplicationHarness::waitFor(
                [&] { return log().count(installed) > installedBefore; }, 180s))
            return ::testing::AssertionFailure() << "build " << build << " was not installed";
        if (!DesktopApplicationHarness::waitFor(
                [&] { return !QFile::exists(QStringLiteral("/proc/%1").arg(pid)); }, 75s))
            return ::testing::AssertionFailure() << "the old Vantro did not quit to install";
        // What the log holds from here on the release started in its place wrote.
        const qsizetype relaunchedFrom = log().size();
        if (!logged(running, 90s))
            return ::testing::AssertionFailure()
                << "the release started again did not report build " << build;
        // Its every line, the first one included, is stamped with the version the update window
        // offered and the build it runs, not the trial's first ones.
        if (!log().mid(relaunchedFrom).contains("operation=application stage=lifecycle"))
            return ::testing::AssertionFailure() << "the release started again wrote no lifecycle line";
        if (const QList<QByteArray> otherwise = linesStampedOtherwise(relaunchedFrom, version, build);
            !otherwise.isEmpty())
            return ::testing::AssertionFailure()
                << "the log of build " << build << " is stamped otherwise: " << otherwise.join('\n').toStdString();
        return ::testing::AssertionSuccess();
    }

public:
    // Quits the trial (the script ends the running Vantro and the service) and runs
    // scripts/run again; the window of the trial's Vantro is up once it returns true.
    bool startAgain()
    {
        if (!m_harness.quit())
            return false;
        m_printed += "\n--- scripts/run again ---\n";
        return m_harness.startThroughTrialScript(&m_printed);
    }

private:
    DesktopApplicationHarness& m_harness;
    QString m_prefix;
    QByteArray m_printed;
};

TEST(SoftwareUpdateEndToEndTest, ReleasesPublishedToTheTrialAreOfferedInstalledAndNeverOfferedAgain)
{
    if (const QString missing = DesktopApplicationHarness::missingFacility(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    if (QStandardPaths::findExecutable(QStringLiteral("tar")).isEmpty())
        GTEST_SKIP() << "tar is not installed";

    DesktopApplicationHarness harness;
    TrialUpdates trial(harness);
    ASSERT_TRUE(harness.startThroughTrialScript(&trial.printed())) << harness.error().toStdString();
    const TerminalOnFailure terminal { trial.printed(),
        harness.home() + QStringLiteral("/.local/state/vantro/local-service/run/service.log"),
        harness.home() + QStringLiteral("/.local/state/Vantro/Vantro.log") };
    const RelaunchedApplication relaunched { trial.executable() };
    ASSERT_TRUE(harness.signInToReady()) << harness.error().toStdString();
    EXPECT_TRUE(trial.logged("the feed offers nothing newer than build 1", 30s))
        << "the launch did not read the empty feed";
    const QString installation = installationID(trial.prefix());
    ASSERT_FALSE(installation.isEmpty());

    // The release made and published with the commands the terminal printed, pasted into one
    // terminal whose working folder is not the project's.
    const QStringList commands = printedReleaseCommands(trial.printed());
    ASSERT_GE(commands.size(), 4) << trial.printed().toStdString();
    const QString elsewhere = harness.home() + QStringLiteral("/Documents");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    QByteArray answer;
    ASSERT_EQ(runCommand(QStringLiteral("set -e\n") + commands.join(u'\n'), harness.trialEnvironment(), &answer,
                  elsewhere),
        0) << commands.join(u'\n').toStdString()
           << ": " << answer.toStdString();
    EXPECT_TRUE(answer.trimmed().endsWith("published 2")) << answer.toStdString();
    // Made in a new folder of its own under the temporary folder, and nowhere else.
    EXPECT_TRUE(QDir(elsewhere).isEmpty()) << "the commands wrote into the folder they ran in";
    const QDir temporary(harness.trialEnvironment().value(QStringLiteral("TMPDIR")));
    const QStringList made = temporary.entryList({ QStringLiteral("vantro-release.*") }, QDir::Dirs);
    ASSERT_EQ(made.size(), 1) << made.join(u' ').toStdString();
    const QString releaseTree = temporary.filePath(made.front() + QStringLiteral("/tree"));
    EXPECT_EQ(readFile(releaseTree + QStringLiteral("/share/vantro/VantroReleaseVersion")), "1.0.2\n");

    // Started again with scripts/run: the service kept the sign-in and the release, and the
    // new launch reads the feed and offers it.
    ASSERT_TRUE(trial.startAgain()) << harness.error().toStdString();
    EXPECT_EQ(harness.serviceCount(QStringLiteral("POST /v1/auth/sms/verify 200")), 0)
        << "the trial asked to sign in again";
    QByteArray preferences;
    ASSERT_TRUE(trial.install(QStringLiteral("1.0.2"), 2, QStringLiteral("update-2"),
        [&] { preferences = harness.preferences(); }));
    ASSERT_FALSE(preferences.isEmpty());
    EXPECT_TRUE(trial.logged("the feed offers nothing newer than build 2", 60s))
        << "the installed release was offered again";
    EXPECT_EQ(readFile(trial.prefix() + QStringLiteral("/share/vantro/VantroReleaseBuild")), "2\n");
    EXPECT_EQ(installationID(trial.prefix()), installation) << "the installation changed its identity";
    EXPECT_EQ(QDir(QFileInfo(trial.prefix()).path())
                  .entryList({ QStringLiteral(".trial.update-*") }, QDir::AllEntries | QDir::Hidden),
        QStringList())
        << "the old tree or a staged one was left beside the prefix";
    EXPECT_TRUE(DesktopApplicationHarness::waitFor(
        [&] { return harness.serviceCount(QStringLiteral("GET /v1/billing/status 200")) > 1; }, 60s))
        << "the release started again did not come back signed in";
    DesktopApplicationHarness::screenshot(QStringLiteral("update-2-relaunched"));
    // About names the build that runs now, as the log and the updater do, not the build the
    // program's own dictionary was made for.
    const qint64 relaunchedPid = trial.runningVantro();
    ASSERT_NE(relaunchedPid, 0);
    ASSERT_TRUE(test::pressAccessibleButton(
        relaunchedPid, { QStringLiteral("关于 Vantro"), QStringLiteral("About Vantro") }))
        << "About could not be opened";
    // ... and the version the update window offered, not the one the program was built with.
    const QStringList aboutBuild2 { QStringLiteral("版本 1.0.2（构建 2）"), QStringLiteral("Version 1.0.2 (build 2)") };
    EXPECT_TRUE(DesktopApplicationHarness::waitFor([&] { return showsTextHolding(relaunchedPid, aboutBuild2); }, 20s))
        << "About does not name version 1.0.2, build 2";
    EXPECT_FALSE(showsTextHolding(relaunchedPid, { QStringLiteral("（构建 1）"), QStringLiteral("(build 1)") }));
    DesktopApplicationHarness::screenshot(QStringLiteral("update-2-about"));
    EXPECT_EQ(harness.serviceCount(QStringLiteral("POST /v1/auth/sms/verify 200")), 0);
    EXPECT_EQ(harness.preferences(), preferences) << "the preferences changed across the update";

    // A release with an empty directory and a private one, then the release after it. The
    // next release is published while the first waits to be installed: the release started
    // after the install finds it on the feed at its launch.
    const auto publish = [&](qint64 build) {
        QByteArray said;
        const QString archive = releaseTree + QStringLiteral("-%1.tar").arg(build);
        const int packed = runCommand(QStringLiteral("echo %1 >'%2/share/vantro/VantroReleaseBuild' && "
                                                     "echo 1.0.%1 >'%2/share/vantro/VantroReleaseVersion' && "
                                                     "tar -C '%2' -cf '%3' .")
                                          .arg(build)
                                          .arg(releaseTree, archive),
            harness.trialEnvironment(), &said);
        return packed == 0 ? harness.emulator().publish(archive, build, QStringLiteral("1.0.%1").arg(build))
                           : QString::fromLocal8Bit(said);
    };
    ASSERT_TRUE(QDir().mkpath(releaseTree + QStringLiteral("/share/vantro/empty")));
    ASSERT_TRUE(QDir().mkpath(releaseTree + QStringLiteral("/share/vantro/private")));
    QFile(releaseTree + QStringLiteral("/share/vantro/private/data")).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::setPermissions(releaseTree + QStringLiteral("/share/vantro/private"),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    ASSERT_EQ(publish(3), QStringLiteral("published 3"));
    ASSERT_TRUE(trial.startAgain()) << harness.error().toStdString();
    EXPECT_TRUE(trial.output().contains("the trial keeps build 2"))
        << "scripts/run installed its older build over the update";
    ASSERT_TRUE(trial.install(QStringLiteral("1.0.3"), 3, QStringLiteral("update-3"), [&] {
        QDir(releaseTree + QStringLiteral("/share/vantro/empty")).removeRecursively();
        QDir(releaseTree + QStringLiteral("/share/vantro/private")).removeRecursively();
        EXPECT_EQ(publish(4), QStringLiteral("published 4"));
    }));
    const QByteArray manifest
        = readFile(trial.prefix() + QStringLiteral("/share/vantro/VantroInstallManifest"));
    EXPECT_TRUE(manifest.contains("\nd 0755 share/vantro/empty\n")) << manifest.toStdString();
    EXPECT_TRUE(manifest.contains("\nd 0700 share/vantro/private\n")) << manifest.toStdString();
    ASSERT_TRUE(trial.install(QStringLiteral("1.0.4"), 4, QStringLiteral("update-4")));
    EXPECT_TRUE(trial.logged("the feed offers nothing newer than build 4", 60s));
    EXPECT_FALSE(QFileInfo::exists(trial.prefix() + QStringLiteral("/share/vantro/empty")));
    EXPECT_EQ(installationID(trial.prefix()), installation);
    EXPECT_EQ(harness.serviceCount(QStringLiteral("POST /v1/auth/sms/verify 200")), 0);

    // A release downloaded and staged, and the trial quit before it is installed: the quit
    // ends cleanly (status 0) with the staged tree removed, and the installed build stays.
    ASSERT_EQ(publish(5), QStringLiteral("published 5"));
    ASSERT_TRUE(trial.startAgain()) << harness.error().toStdString();
    ASSERT_TRUE(trial.logged("the feed offers build 5", 90s));
    const qint64 staging = trial.runningVantro();
    ASSERT_NE(staging, 0);
    ASSERT_TRUE(DesktopApplicationHarness::waitFor([&] { return shows(staging, updateNow); }, 30s));
    ASSERT_TRUE(test::pressAccessibleButton(staging, updateNow));
    ASSERT_TRUE(trial.logged("build 5 is verified and ready to install", 180s));
    const auto stagedTrees = [&] {
        return QDir(QFileInfo(trial.prefix()).path())
            .entryList({ QStringLiteral(".trial.update-*") }, QDir::AllEntries | QDir::Hidden);
    };
    EXPECT_EQ(stagedTrees().size(), 1) << "the release is staged beside the prefix";
    ASSERT_TRUE(harness.quit()) << harness.error().toStdString();
    EXPECT_TRUE(stagedTrees().isEmpty()) << "the quit left the staged release behind";
    EXPECT_EQ(readFile(trial.prefix() + QStringLiteral("/share/vantro/VantroReleaseBuild")), "4\n");

    // Ending the script ends the release it followed, and the service.
    ASSERT_TRUE(harness.quit()) << harness.error().toStdString();
    EXPECT_TRUE(DesktopApplicationHarness::processesRunning(trial.executable()).isEmpty());
    EXPECT_TRUE(harness.emulator().pay().contains(QStringLiteral("not running")));
}

} // namespace
} // namespace vantro
