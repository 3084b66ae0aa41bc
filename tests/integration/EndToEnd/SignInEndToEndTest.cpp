// The real vantro binary on a real X server with a window manager, the accessibility bus,
// PulseAudio and an unlocked keyring, against the loopback cloud service: a person signs in
// through the window (typed and clicked through XTest), and the refresh credential then lives
// in the keyring and in no file under the application's HOME.
#include "DesktopApplicationHarness.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

#include <iostream>

namespace vantro {
namespace {

using namespace std::chrono_literals;
using test::DesktopApplicationHarness;

class SignInEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const QString missing = DesktopApplicationHarness::missingFacility(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        harness = std::make_unique<DesktopApplicationHarness>();
        ASSERT_TRUE(harness->start()) << harness->error().toStdString();
    }

    void TearDown() override
    {
        if (HasFailure() && harness)
            std::cerr << QJsonDocument(harness->emulator().status()).toJson().toStdString();
    }

    std::unique_ptr<DesktopApplicationHarness> harness;
};

// The credential of a sign-in reaches the keyring at once (the user may quit on the very next
// screen), stays there after SIGTERM, and is in no file under HOME in clear (the keyring's own
// file is encrypted, and lives in the suite's HOME anyway).
TEST_F(SignInEndToEndTest, TheSignedInRefreshCredentialIsInTheKeyring)
{
    const QByteArray refreshToken = harness->signInThroughTheWindow();
    ASSERT_FALSE(refreshToken.isEmpty()) << harness->error().toStdString();

    EXPECT_TRUE(DesktopApplicationHarness::waitFor(
        [&] { return DesktopApplicationHarness::keyringSessionItems().contains(refreshToken); }, 10s))
        << "while it runs, the keyring holds: " << DesktopApplicationHarness::keyringSessionItems().toStdString();

    ASSERT_TRUE(harness->quit()) << harness->error().toStdString();
    const QByteArray keyring = DesktopApplicationHarness::keyringSessionItems();
    EXPECT_TRUE(keyring.contains(refreshToken)) << "after the quit, the keyring holds: " << keyring.toStdString();
    const QStringList holders = harness->filesUnderHomeHolding(refreshToken);
    EXPECT_TRUE(holders.isEmpty()) << holders.join(u' ').toStdString();
}

// A first sign-in with a fresh HOME goes through the onboarding to the ready screen; the
// credential the service issued is in the keyring and in no file under HOME; started again,
// the application comes back signed in, on its ready screen, without the sign-in form.
// Later cases of this program take the signed-in application over.
TEST_F(SignInEndToEndTest, AFirstSignInReachesTheReadyScreenAndARestartComesBackSignedIn)
{
    ASSERT_TRUE(harness->signInToReady()) << harness->error().toStdString();
    const QByteArray refreshToken
        = harness->emulator().status().value(QStringLiteral("currentRefreshToken")).toString().toUtf8();
    ASSERT_FALSE(refreshToken.isEmpty());
    const QByteArray keyring = DesktopApplicationHarness::keyringSessionItems();
    EXPECT_TRUE(keyring.contains(refreshToken)) << "the keyring holds: " << keyring.toStdString();
    EXPECT_TRUE(harness->filesUnderHomeHolding(refreshToken).isEmpty());

    const int verificationsBefore = harness->serviceCount(QStringLiteral("POST /v1/auth/sms/verify 200"));
    ASSERT_TRUE(harness->restart()) << harness->error().toStdString();
    EXPECT_EQ(harness->serviceCount(QStringLiteral("POST /v1/auth/sms/verify 200")), verificationsBefore);
    // The restore may have rotated the credential: the one in force is the one kept.
    const QByteArray current
        = harness->emulator().status().value(QStringLiteral("currentRefreshToken")).toString().toUtf8();
    EXPECT_TRUE(DesktopApplicationHarness::waitFor(
        [&] { return DesktopApplicationHarness::keyringSessionItems().contains(current); }, 5s));
    EXPECT_TRUE(harness->filesUnderHomeHolding(current).isEmpty());

    if (!HasFailure())
        DesktopApplicationHarness::share(std::move(harness));
}

} // namespace
} // namespace vantro
