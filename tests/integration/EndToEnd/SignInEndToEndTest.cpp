// The real vantro binary on a real X server with a window manager, the accessibility bus,
// PulseAudio and an unlocked keyring, against the loopback cloud service: a person signs in
// through the window (typed and clicked through XTest), and the refresh credential then lives
// in the keyring and in no file under the application's HOME.
#include "AccessibleSnapshot.h"
#include "DesktopApplicationHarness.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <iostream>
#include <string>

namespace vantro {
namespace {

using namespace std::chrono_literals;
using test::DesktopApplicationHarness;

// Whether the running application shows the ready screen's dictation mode picker (named in
// either interface language) on the accessibility bus.
bool showsTheModePicker(DesktopApplicationHarness& harness)
{
    const QList<test::AccessibleNode> nodes = test::accessibleSnapshot(harness.application().processId());
    return std::any_of(nodes.begin(), nodes.end(), [](const test::AccessibleNode& node) {
        return node.name == QStringLiteral("听写模式") || node.name == QStringLiteral("Dictation mode");
    });
}

std::string receiptField(const QByteArray& receipt, const char* key)
{
    return QJsonDocument::fromJson(receipt).object().value(QLatin1String(key)).toString().toStdString();
}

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
        << "while it runs, the keyring holds: "
        << DesktopApplicationHarness::keyringSessionItems().toStdString();

    ASSERT_TRUE(harness->quit()) << harness->error().toStdString();
    const QByteArray keyring = DesktopApplicationHarness::keyringSessionItems();
    EXPECT_TRUE(keyring.contains(refreshToken))
        << "after the quit, the keyring holds: " << keyring.toStdString();
    const QStringList holders = harness->filesUnderHomeHolding(refreshToken);
    EXPECT_TRUE(holders.isEmpty()) << holders.join(u' ').toStdString();
}

// Installing the same prefix again (a reinstall, as an update also leaves it) is not a new
// installation: the application starts again on its ready screen, signed in with the credential
// the keyring kept and with the dictation mode and the shortcut the user chose, without a
// sign-in form or a new verification.
TEST_F(SignInEndToEndTest, AReinstallOfTheSamePrefixKeepsTheSignInAndThePreferences)
{
    ASSERT_TRUE(harness->signInToReady()) << harness->error().toStdString();
    const QByteArray firstReceipt = harness->installReceipt();
    ASSERT_EQ(receiptField(firstReceipt, "disposition"), "fresh") << firstReceipt.toStdString();

    // The ready screen's mode picker (at 59,436 in the window; its right half is "Verbatim")
    // starts on the other mode; the onboarding stored the shortcut beside it.
    ASSERT_TRUE(DesktopApplicationHarness::waitFor([&] { return showsTheModePicker(*harness); }, 10s));
    ASSERT_FALSE(harness->preferences().contains("verbatim")) << harness->preferences().toStdString();
    harness->click(QPoint(192, 454));
    ASSERT_TRUE(
        DesktopApplicationHarness::waitFor([&] { return harness->preferences().contains("verbatim"); }, 10s))
        << "the verbatim mode was not stored: " << harness->preferences().toStdString();
    const QByteArray chosenPreferences = harness->preferences();
    DesktopApplicationHarness::screenshot(QStringLiteral("reinstall-before"));

    const int verificationsBefore = harness->serviceCount(QStringLiteral("POST /v1/auth/sms/verify 200"));
    ASSERT_TRUE(harness->quit()) << harness->error().toStdString();
    ASSERT_TRUE(harness->reinstall()) << harness->error().toStdString();
    const QByteArray secondReceipt = harness->installReceipt();
    EXPECT_EQ(receiptField(secondReceipt, "disposition"), "upgrade") << secondReceipt.toStdString();
    EXPECT_EQ(receiptField(secondReceipt, "installationID"), receiptField(firstReceipt, "installationID"));

    // Ready means the screen asked the service for the usage figures, which only the
    // signed-in ready screen does; the mode picker shows on no other screen.
    ASSERT_TRUE(harness->launch(true)) << harness->error().toStdString();
    EXPECT_TRUE(DesktopApplicationHarness::waitFor([&] { return showsTheModePicker(*harness); }, 10s));
    DesktopApplicationHarness::screenshot(QStringLiteral("reinstall-after"));
    EXPECT_EQ(harness->serviceCount(QStringLiteral("POST /v1/auth/sms/verify 200")), verificationsBefore);
    EXPECT_EQ(harness->preferences(), chosenPreferences);
    EXPECT_TRUE(harness->preferences().contains("verbatim")) << harness->preferences().toStdString();

    const QByteArray current
        = harness->emulator().status().value(QStringLiteral("currentRefreshToken")).toString().toUtf8();
    ASSERT_FALSE(current.isEmpty());
    EXPECT_TRUE(DesktopApplicationHarness::waitFor(
        [&] { return DesktopApplicationHarness::keyringSessionItems().contains(current); }, 5s))
        << "the keyring holds: " << DesktopApplicationHarness::keyringSessionItems().toStdString();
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
