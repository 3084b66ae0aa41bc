// scripts/run without a service's addresses runs the local trial: it makes a private
// authority under the user's state directory, starts the local service with it, installs
// this build's application into the trial's own prefix and launches it against the service.
// A person then signs in with any mainland number and the code the terminal shows, passes the
// onboarding and reaches the ready screen; ending the script ends the application and the
// service with it.
#include "DesktopApplicationHarness.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSslCertificate>

namespace vantro {
namespace {

using test::DesktopApplicationHarness;

TEST(LocalTrialEndToEndTest, ReachesTheReadyScreenAndStopsTheServiceWithTheApplication)
{
    if (const QString missing = DesktopApplicationHarness::missingFacility(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    DesktopApplicationHarness harness;
    QByteArray printed;
    ASSERT_TRUE(harness.startThroughTrialScript(&printed)) << harness.error().toStdString() << "\n"
                                                           << printed.toStdString();

    // What the terminal tells the person.
    for (const char* line : { "verification code 246810", "mainland China mobile number", "English only",
             "--pay", "The service stops when Vantro quits." }) {
        EXPECT_TRUE(printed.contains(line)) << "no \"" << line << "\" in:\n" << printed.toStdString();
    }

    // The authority is the user's own, readable by nobody else, and the service's
    // certificate is the one it issued.
    const QString authority = harness.home() + QStringLiteral("/.local/state/vantro/local-service/authority");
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
    EXPECT_TRUE(QFile::exists(harness.home() + QStringLiteral("/.local/share/vantro/trial/bin/vantro")));

    ASSERT_TRUE(harness.signInToReady()) << harness.error().toStdString();

    // The script passes the end on to the application, which quits as it would by itself,
    // and then stops the service: its control socket no longer answers.
    ASSERT_TRUE(harness.quit()) << harness.error().toStdString();
    EXPECT_TRUE(harness.emulator().pay().contains(QStringLiteral("not running")))
        << harness.emulator().pay().toStdString();

    // From launch to quit the application printed nothing into the terminal: what follows the
    // script's own words is empty.
    printed += harness.application().readAll();
    const qsizetype banner = printed.indexOf("The service stops when Vantro quits.");
    ASSERT_GE(banner, 0);
    EXPECT_EQ(printed.mid(banner).trimmed().toStdString(), "The service stops when Vantro quits.");
}

} // namespace
} // namespace vantro
