// The real vantro binary signing in on a desktop whose Secret Service has no keyring yet, driven
// through its window against the loopback cloud service: gnome-keyring with no login keyring,
// whose new-keyring prompt the test answers as a user would, and KeePassXC with no database
// open. A launch there is an ordinary first launch (the sign-in form, no report prompt, nothing
// recorded as a failure); signing in asks for a keyring; a keyring the user does not make is
// said plainly on the form, reported nowhere, and the next attempt asks again.
#include "KeyringSignInFixture.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

namespace vantro {
namespace {

using namespace std::chrono_literals;
using test::BareGnomeKeyring;
using test::DesktopApplicationHarness;
using test::KeePassXC;

class KeyringSignInEndToEndTest : public test::KeyringSignInFixture { };

// gnome-keyring with no login keyring: the first sign-in's new-keyring prompt cancelled, then
// made on the second attempt with the same code; signed in for good, as a restart shows. The
// log says how each prompt ended and why the first sign-in stopped.
TEST_F(KeyringSignInEndToEndTest, OnABareGnomeKeyringSigningInMakesTheKeyring)
{
    m_keyring = std::make_unique<BareGnomeKeyring>();
    BareGnomeKeyring& keyring = *m_keyring;
    ASSERT_TRUE(keyring.failure().isEmpty()) << keyring.failure().toStdString();
    ASSERT_TRUE(launchToTheSignInForm());
    EXPECT_TRUE(keyring.defaultCollection().isEmpty()) << "the launch made a keyring";
    EXPECT_FALSE(BareGnomeKeyring::showsPrompt()) << "the launch asked for a keyring";

    BareGnomeKeyring::Answer cancelled = BareGnomeKeyring::answer(BareGnomeKeyring::Reply::cancel);
    const QByteArray issued = m_harness->signInThroughTheWindow();
    ASSERT_FALSE(issued.isEmpty()) << m_harness->error().toStdString();
    ASSERT_TRUE(cancelled.answered()) << "no new-keyring prompt to cancel";
    EXPECT_TRUE(DesktopApplicationHarness::waitFor([&] { return shows(keyringNeeded); }, 20s))
        << "the form did not say a keyring is needed";
    test::runFor(2s);
    EXPECT_TRUE(noFailureToReport());
    EXPECT_TRUE(keyring.defaultCollection().isEmpty());
    EXPECT_TRUE(logged("level=info the user declined the prompt to make a keyring\n"));
    EXPECT_TRUE(logged("operation=sms_challenge_verification stage=presentation failure=keyring_needed\n"));

    BareGnomeKeyring::Answer made = BareGnomeKeyring::answer(BareGnomeKeyring::Reply::make);
    m_harness->click(logInButton);
    ASSERT_TRUE(made.answered()) << "the second attempt showed no new-keyring prompt";
    EXPECT_TRUE(logged("level=info the user accepted the prompt to make a keyring\n"));
    ASSERT_TRUE(DesktopApplicationHarness::waitFor(
        [&] { return DesktopApplicationHarness::keyringSessionItems().contains(issued); }, 20s))
        << "the keyring holds: " << DesktopApplicationHarness::keyringSessionItems().toStdString();
    EXPECT_FALSE(keyring.defaultCollection().isEmpty());
    EXPECT_EQ(m_harness->serviceCount(verified), 1) << "the second attempt verified a code again";

    ASSERT_TRUE(m_harness->passOnboardingToReady()) << m_harness->error().toStdString();
    ASSERT_TRUE(m_harness->restart()) << m_harness->error().toStdString();
    EXPECT_EQ(m_harness->serviceCount(verified), 1);
    EXPECT_FALSE(BareGnomeKeyring::showsPrompt());
    EXPECT_TRUE(noFailureToReport());
}

// KeePassXC with no database open: a launch shows nothing of KeePassXC's; signing in brings
// KeePassXC's own offer of a new database, and cancelling it leaves the plain message.
TEST_F(KeyringSignInEndToEndTest, OnKeePassXCWithNoDatabaseSigningInOffersOne)
{
    m_keepass = std::make_unique<KeePassXC>(KeePassXC::Settings { .openDatabase = false });
    KeePassXC& keepass = *m_keepass;
    if (!keepass.failure().isEmpty()) {
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            FAIL() << "KeePassXC: " << keepass.failure().toStdString();
        GTEST_SKIP() << "KeePassXC: " << keepass.failure().toStdString();
    }
    ASSERT_TRUE(launchToTheSignInForm());
    EXPECT_FALSE(keepass.showsWindow(KeePassXC::unlockDatabase)) << "the launch asked for a database";
    EXPECT_FALSE(keepass.showsWindow(KeePassXC::newDatabase)) << "the launch asked for a database";

    ASSERT_FALSE(m_harness->signInThroughTheWindow().isEmpty()) << m_harness->error().toStdString();
    ASSERT_TRUE(DesktopApplicationHarness::waitFor([&] { return keepass.showsWindow(KeePassXC::newDatabase); }, 30s))
        << "KeePassXC shows: " << keepass.windowTitles().join(QStringLiteral(", ")).toStdString();
    ASSERT_TRUE(keepass.dismiss(KeePassXC::newDatabase));
    EXPECT_TRUE(DesktopApplicationHarness::waitFor([&] { return shows(keyringNeeded); }, 20s))
        << "the form did not say a keyring is needed";
    test::runFor(2s);
    EXPECT_TRUE(noFailureToReport());
    // KeePassXC's own dialog stands for the prompt: the log says it ended without a keyring.
    EXPECT_TRUE(logged("level=info the Secret Service made no default collection: ", 1s)
        || logged("level=info the user declined the prompt to make a keyring\n", 1s));
    EXPECT_TRUE(logged("operation=sms_challenge_verification stage=presentation failure=keyring_needed\n"));
}

} // namespace
} // namespace vantro
