// The real vantro binary signing in on a desktop whose Secret Service has no keyring yet, driven
// through its window against the loopback cloud service: gnome-keyring with no login keyring,
// whose new-keyring prompt the test answers as a user would, and KeePassXC with no database
// open. A launch there is an ordinary first launch (the sign-in form, no report prompt, nothing
// recorded as a failure); signing in asks for a keyring; a keyring the user does not make is
// said plainly on the form, reported nowhere, and the next attempt asks again.
#include "BareGnomeKeyring.h"
#include "KeePassXC.h"
#include "integration/EndToEnd/AccessibleSnapshot.h"
#include "integration/EndToEnd/DesktopApplicationHarness.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>

#include <algorithm>
#include <iostream>

namespace vantro {
namespace {

using namespace std::chrono_literals;
using test::BareGnomeKeyring;
using test::DesktopApplicationHarness;
using test::KeePassXC;

// The sign-in form's Verify button in the 720 x 560 main window.
constexpr QPoint verifyButton { 532, 428 };

const QStringList signInForm { QStringLiteral("获取验证码"), QStringLiteral("Get Code") };
const QStringList reportPrompt { QStringLiteral("Vantro 遇到问题"), QStringLiteral("Vantro encountered an issue") };
const QStringList keyringNeeded { QStringLiteral("需要系统密钥环才能保存登录"),
    QStringLiteral("Signing in needs a keyring") };
const QString verified = QStringLiteral("POST /v1/auth/sms/verify 200");

// Whether the application shows one of `texts` (as an element's name or content).
bool shows(DesktopApplicationHarness& harness, const QStringList& texts)
{
    const QList<test::AccessibleNode> nodes = test::accessibleSnapshot(harness.application().processId());
    return std::any_of(nodes.begin(), nodes.end(), [&](const test::AccessibleNode& node) {
        return std::any_of(texts.begin(), texts.end(),
            [&](const QString& text) { return node.name.contains(text) || node.text.contains(text); });
    });
}

// The failures the application recorded for a report: its diagnostic event ring.
QByteArray recordedEvents(const DesktopApplicationHarness& harness)
{
    QFile events(QDir(harness.home()).filePath(QStringLiteral(".local/state/Vantro/Diagnostics/events.json")));
    return events.open(QIODevice::ReadOnly) ? events.readAll() : QByteArray();
}

class KeyringSignInEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const QString missing = DesktopApplicationHarness::missingFacility(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
    }

    void TearDown() override
    {
        if (HasFailure() && m_harness)
            m_harness->reportFailure(QStringLiteral("keyring-sign-in"));
        // The application goes before its Secret Service: a call to a vanished one would have
        // the bus start another.
        m_harness.reset();
        m_keepass.reset();
        m_keyring.reset();
    }

    // Starts the application and waits for the sign-in form the launch ends on; checks that
    // nothing on the way was a failure to report.
    ::testing::AssertionResult launchToTheSignInForm()
    {
        m_harness = std::make_unique<DesktopApplicationHarness>();
        if (!m_harness->start())
            return ::testing::AssertionFailure() << m_harness->error().toStdString();
        return showsTheSignInFormAndNoFailure();
    }

    ::testing::AssertionResult showsTheSignInFormAndNoFailure()
    {
        if (!DesktopApplicationHarness::waitFor([&] { return shows(*m_harness, signInForm); }, 30s))
            return ::testing::AssertionFailure() << "no sign-in form";
        // A report prompt comes right after the restore that failed, before the form settles.
        test::runFor(2s);
        return noFailureToReport();
    }

    // Whether the application's log holds `line`, within `bound` (its lines are written as
    // things happen, not at the end).
    bool logged(const QByteArray& line, std::chrono::milliseconds bound = 10s) const
    {
        const QString path = m_harness->home() + QStringLiteral("/.local/state/Vantro/Vantro.log");
        return DesktopApplicationHarness::waitFor(
            [&] {
                QFile log(path);
                return log.open(QIODevice::ReadOnly) && log.readAll().contains(line);
            },
            bound);
    }

    ::testing::AssertionResult noFailureToReport()
    {
        if (shows(*m_harness, reportPrompt))
            return ::testing::AssertionFailure() << "a report prompt is up";
        const QByteArray events = recordedEvents(*m_harness);
        if (events.contains("LOCAL_STATE"))
            return ::testing::AssertionFailure() << "a local-state failure was recorded: " << events.toStdString();
        return ::testing::AssertionSuccess();
    }

    std::unique_ptr<BareGnomeKeyring> m_keyring;
    std::unique_ptr<KeePassXC> m_keepass;
    std::unique_ptr<DesktopApplicationHarness> m_harness;
};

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
    EXPECT_TRUE(DesktopApplicationHarness::waitFor([&] { return shows(*m_harness, keyringNeeded); }, 20s))
        << "the form did not say a keyring is needed";
    test::runFor(2s);
    EXPECT_TRUE(noFailureToReport());
    EXPECT_TRUE(keyring.defaultCollection().isEmpty());
    EXPECT_TRUE(logged("level=info the user declined the prompt to make a keyring\n"));
    EXPECT_TRUE(logged("operation=sms_challenge_verification stage=presentation failure=keyring_needed\n"));

    BareGnomeKeyring::Answer made = BareGnomeKeyring::answer(BareGnomeKeyring::Reply::make);
    m_harness->click(verifyButton);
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
    EXPECT_TRUE(DesktopApplicationHarness::waitFor([&] { return shows(*m_harness, keyringNeeded); }, 20s))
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
