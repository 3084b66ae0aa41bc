// scripts/run without a service's addresses runs the local trial: it makes a private
// authority under the user's state directory, starts the local service with it, installs
// this build's application into the trial's own prefix and launches it against the service.
// A person then signs in with any mainland number and the code the terminal shows, passes the
// onboarding and reaches the ready screen; running the script again meanwhile only brings the
// running trial forward; ending the script ends the application and the service with it.
#include "DesktopApplicationHarness.h"
#include "EntryApplication.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSslCertificate>

namespace vantro {
namespace {

using namespace std::chrono_literals;
using test::DesktopApplicationHarness;

// The command the terminal printed on the line after the one that holds `introduction`.
QString printedCommandAfter(const QByteArray& printed, const QByteArray& introduction)
{
    const QList<QByteArray> lines = printed.split('\n');
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].contains(introduction))
            return QString::fromLocal8Bit(lines[i + 1].trimmed());
    }
    return {};
}

// The bytes of every file in a directory, by name.
QMap<QString, QByteArray> filesIn(const QString& directory)
{
    QMap<QString, QByteArray> files;
    for (const QString& name : QDir(directory).entryList(QDir::Files)) {
        QFile file(QDir(directory).filePath(name));
        if (file.open(QIODevice::ReadOnly))
            files.insert(name, file.readAll());
    }
    return files;
}

TEST(LocalTrialEndToEndTest, ReachesTheReadyScreenAndAgainOnlyRaisesItAndStopsTheServiceWithTheApplication)
{
    if (const QString missing = DesktopApplicationHarness::missingFacility(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    DesktopApplicationHarness harness;
    QByteArray printed;
    ASSERT_TRUE(harness.startThroughTrialScript(&printed)) << harness.error().toStdString() << "\n"
                                                           << printed.toStdString();

    // What the terminal tells the person.
    for (const char* line : { "verification code 246810", "mainland China mobile number", "English only",
             "--pay", "The service stops when Vantro quits.", "share/vantro/VantroReleaseBuild",
             "run scripts/run again", "scripts/run --fresh" }) {
        EXPECT_TRUE(printed.contains(line)) << "no \"" << line << "\" in:\n" << printed.toStdString();
    }

    // The authority is the user's own, readable by nobody else, and the service's
    // certificate is the one it issued.
    const QString state = harness.home() + QStringLiteral("/.local/state/vantro/local-service");
    const QString authority = state + QStringLiteral("/authority");
    for (const char* key : { "authority-key.pem", "server-key.pem" }) {
        const QFile::Permissions permissions = QFile::permissions(authority + u'/' + QLatin1String(key));
        EXPECT_TRUE(permissions.testFlag(QFile::ReadOwner)) << key;
        EXPECT_FALSE(permissions.testFlag(QFile::ReadGroup) || permissions.testFlag(QFile::ReadOther)) << key;
    }
    const QList<QSslCertificate> own
        = QSslCertificate::fromPath(authority + QStringLiteral("/authority.pem"));
    const QList<QSslCertificate> served = QSslCertificate::fromPath(harness.emulator().authorityPath());
    ASSERT_EQ(own.size(), 1);
    ASSERT_EQ(served.size(), 1);
    EXPECT_EQ(own.front(), served.front());
    const QString binary = harness.home() + QStringLiteral("/.local/share/vantro/trial/bin/vantro");
    EXPECT_TRUE(QFile::exists(binary));

    ASSERT_TRUE(harness.signInToReady()) << harness.error().toStdString();

    // What the service keeps of the sign-in is its owner's alone.
    const QString saved = state + QStringLiteral("/run/saved");
    EXPECT_EQ(QFileInfo(saved).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther), 0);
    const QMap<QString, QByteArray> kept = filesIn(saved);
    ASSERT_TRUE(kept.contains(QStringLiteral("accounts.json")));
    for (const QString& name : kept.keys())
        EXPECT_EQ(QFile::permissions(saved + u'/' + name) & (QFile::ReadGroup | QFile::ReadOther), 0)
            << name.toStdString();

    // A second run while the trial runs: the person had moved on to another application. The
    // script brings the running trial's window back, says so in one line and leaves the
    // service, its state and the running Vantro alone.
    test::EntryApplication elsewhere(QStringLiteral("Vantro trial elsewhere"));
    ASSERT_TRUE(elsewhere.start()) << elsewhere.error().toStdString();
    ASSERT_TRUE(elsewhere.activate()) << elsewhere.error().toStdString();
    const QList<qint64> services
        = DesktopApplicationHarness::processesRunning(QStringLiteral(VANTRO_LOCAL_SERVICE));
    const QList<qint64> vantros = DesktopApplicationHarness::processesRunning(binary);
    ASSERT_EQ(vantros.size(), 1);
    const QMap<QString, QByteArray> runFiles = filesIn(state + QStringLiteral("/run"));
    QProcess again;
    again.setProcessEnvironment(harness.trialEnvironment());
    again.setProcessChannelMode(QProcess::MergedChannels);
    again.start(QDir(qEnvironmentVariable("VANTRO_SOURCE_DIR")).filePath(QStringLiteral("scripts/run")), {});
    ASSERT_TRUE(again.waitForFinished(60000));
    const QByteArray said = again.readAll();
    EXPECT_EQ(again.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(again.exitCode(), 0) << said.toStdString();
    EXPECT_EQ(said.count('\n'), 1) << said.toStdString();
    EXPECT_TRUE(said.contains("already running")) << said.toStdString();
    EXPECT_TRUE(
        DesktopApplicationHarness::waitFor([&] { return test::focusedWindow() == harness.window(); }, 10s))
        << "the running trial's window was not brought forward";
    EXPECT_EQ(DesktopApplicationHarness::processesRunning(QStringLiteral(VANTRO_LOCAL_SERVICE)), services);
    EXPECT_EQ(DesktopApplicationHarness::processesRunning(binary), vantros);
    EXPECT_EQ(filesIn(saved), kept);
    for (const QString& name : { QStringLiteral("Info.json"), QStringLiteral("authority.pem") })
        EXPECT_EQ(filesIn(state + QStringLiteral("/run")).value(name), runFiles.value(name))
            << name.toStdString();
    // The command the terminal printed for paying still reaches the running service.
    const QString pay = printedCommandAfter(printed, "to mark it paid");
    ASSERT_FALSE(pay.isEmpty());
    const QByteArray answer
        = DesktopApplicationHarness::run(QStringLiteral("sh"), { QStringLiteral("-c"), pay });
    EXPECT_TRUE(answer.contains("no such pending order") || answer.startsWith("paid"))
        << answer.toStdString();

    // The script passes the end on to the application, which quits as it would by itself,
    // and then stops the service: its control socket no longer answers.
    ASSERT_TRUE(harness.quit()) << harness.error().toStdString();
    EXPECT_TRUE(harness.emulator().pay().contains(QStringLiteral("not running")))
        << harness.emulator().pay().toStdString();
    EXPECT_TRUE(DesktopApplicationHarness::processesRunning(binary).isEmpty());

    // From launch to quit the application printed nothing into the terminal: what follows the
    // script's own words is empty.
    printed += harness.application().readAll();
    const qsizetype banner = printed.indexOf("The service stops when Vantro quits.");
    ASSERT_GE(banner, 0);
    EXPECT_EQ(printed.mid(banner).trimmed().toStdString(), "The service stops when Vantro quits.");
}

} // namespace
} // namespace vantro
