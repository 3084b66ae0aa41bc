// The real application signing in on openbox with a gnome-keyring that has no login keyring,
// whose new-keyring prompt (gcr's prompter, which holds the pointer and the keyboard while it
// is up) the test answers, leaves or presses into as a user would, with real clicks. A prompt
// left unanswered goes when the application stops waiting for it: the screen is the user's
// again, the form says to press Log In, and pressing it asks again and signs in. A prompt
// answered just as the wait ends signs in, or leaves that same message, which works. Log In
// pressed twice in quick succession brings one prompt, never a second one behind it.
#include "Platform/Secrets/SecretServiceItemStore.h"

#include "KeyringSignInFixture.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <iostream>

namespace vantro {
namespace {

using namespace std::chrono_literals;
using test::BareGnomeKeyring;
using test::DesktopApplicationHarness;

// How long the application waits for an answer to the keyring's prompt.
constexpr std::chrono::milliseconds wait = SecretServiceItemStore::defaultDeadline;

class KeyringPromptScreenTest : public test::KeyringSignInFixture {
protected:
    // A gnome-keyring with no login keyring, and the application on its sign-in form.
    ::testing::AssertionResult startOnABareKeyring()
    {
        m_keyring = std::make_unique<BareGnomeKeyring>();
        if (!m_keyring->failure().isEmpty())
            return ::testing::AssertionFailure() << m_keyring->failure().toStdString();
        return launchToTheSignInForm();
    }

    // Two clicks on Log In in quick succession, as an impatient hand gives them.
    void pressLogInTwice()
    {
        DesktopApplicationHarness::activate(m_harness->window());
        DesktopApplicationHarness::run(QStringLiteral("xdotool"),
            { QStringLiteral("mousemove"), QStringLiteral("--window"), QString::fromLatin1(m_harness->window()),
                QString::number(logInButton.x()), QString::number(logInButton.y()), QStringLiteral("click"),
                QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"), QStringLiteral("120"),
                QStringLiteral("1") });
    }

    // The most prompts on the screen at once while `duration` passes.
    static int mostPromptsOnScreen(std::chrono::milliseconds duration)
    {
        int most = 0;
        DesktopApplicationHarness::waitFor(
            [&] {
                most = std::max(most, BareGnomeKeyring::promptsOnScreen());
                return false;
            },
            duration);
        return most;
    }

    // How often the application's log holds `line`.
    int loggedCount(const QByteArray& line) const { return static_cast<int>(log().count(line)); }

    bool signedIn(const QByteArray& issued, std::chrono::milliseconds bound) const
    {
        return DesktopApplicationHarness::waitFor(
            [&] { return DesktopApplicationHarness::keyringSessionItems().contains(issued); }, bound);
    }
};

// Left alone, the new-keyring prompt holds the screen only as long as the application waits
// for it: then it goes, the form says to press Log In, and a real click on Log In reaches the
// application, which asks again; accepted, the same verified sign-in is kept.
TEST_F(KeyringPromptScreenTest, AnUnansweredPromptGoesWhenTheWaitEndsAndLogInSignsIn)
{
    ASSERT_TRUE(startOnABareKeyring());
    const QByteArray issued = m_harness->signInThroughTheWindow();
    ASSERT_FALSE(issued.isEmpty()) << m_harness->error().toStdString();
    ASSERT_TRUE(DesktopApplicationHarness::waitFor([] { return BareGnomeKeyring::showsPrompt(); }, 30s))
        << "no new-keyring prompt";
    QElapsedTimer up;
    up.start();
    ASSERT_TRUE(DesktopApplicationHarness::waitFor([] { return !BareGnomeKeyring::showsPrompt(); }, wait + 30s))
        << "the prompt stayed up past the wait";
    std::cout << "[ measured ] the unanswered prompt went after " << up.elapsed() << " ms\n";
    EXPECT_GT(up.elapsed(), (wait - 10s).count()) << "the user did not get the whole wait";
    EXPECT_TRUE(DesktopApplicationHarness::waitFor([&] { return shows(keyringNeeded); }, 20s))
        << "the form does not say to press Log In";
    EXPECT_TRUE(logged("level=info the prompt to make a keyring was not answered in time\n"));
    EXPECT_TRUE(logged("level=info the prompt to make a keyring was dismissed: its wait had ended\n"));
    EXPECT_TRUE(noFailureToReport());
    EXPECT_TRUE(m_keyring->defaultCollection().isEmpty());

    // The screen is the user's: one click on Log In, the prompt it brings accepted.
    BareGnomeKeyring::Answer made = BareGnomeKeyring::answer(BareGnomeKeyring::Reply::make);
    m_harness->click(logInButton);
    ASSERT_TRUE(made.answered()) << "the click on Log In brought no prompt";
    EXPECT_TRUE(signedIn(issued, 30s)) << DesktopApplicationHarness::keyringSessionItems().toStdString();
    EXPECT_TRUE(logged("level=info the user accepted the prompt to make a keyring\n"));
    EXPECT_EQ(m_harness->serviceCount(verified), 1) << "the retry verified a code again";
    EXPECT_EQ(m_keyring->keyringCount(), 1);
}

// The user fills in the prompt and comes to confirm it as the application's wait ends (the
// wait started when the prompt was asked for, a moment before it showed). Either the answer
// lands first and the sign-in completes by itself, or the prompt has gone (and the old one can
// no longer make a keyring behind the application's back): the form says to press Log In, and
// one press, with the prompt it brings, completes it. Either way nothing is left on the
// screen, and the code is verified once.
TEST_F(KeyringPromptScreenTest, APromptConfirmedAsTheWaitEndsSignsIn)
{
    ASSERT_TRUE(startOnABareKeyring());
    BareGnomeKeyring::Answer late = BareGnomeKeyring::answer(BareGnomeKeyring::Reply::make, wait);
    const QByteArray issued = m_harness->signInThroughTheWindow();
    ASSERT_FALSE(issued.isEmpty()) << m_harness->error().toStdString();
    ASSERT_TRUE(DesktopApplicationHarness::waitFor([] { return BareGnomeKeyring::showsPrompt(); }, 30s))
        << "no new-keyring prompt";
    ASSERT_TRUE(DesktopApplicationHarness::waitFor([] { return !BareGnomeKeyring::showsPrompt(); }, wait + 30s))
        << "the prompt stayed up past the wait";

    const bool direct = signedIn(issued, 10s);
    std::cout << "[ measured ] the confirmation " << (direct ? "landed before" : "came after")
              << " the end of the wait\n";
    if (direct) {
        EXPECT_TRUE(logged("level=info the user accepted the prompt to make a keyring\n"));
    } else {
        EXPECT_TRUE(shows(keyringNeeded)) << "the form does not say to press Log In";
        EXPECT_TRUE(logged("level=info the prompt to make a keyring was dismissed: its wait had ended\n"));
        m_harness->click(logInButton);
        EXPECT_TRUE(signedIn(issued, 30s)) << DesktopApplicationHarness::keyringSessionItems().toStdString();
    }
    EXPECT_TRUE(late.answered());
    EXPECT_FALSE(BareGnomeKeyring::showsPrompt());
    EXPECT_EQ(m_harness->serviceCount(verified), 1);
    EXPECT_EQ(m_keyring->keyringCount(), 1);
    EXPECT_TRUE(noFailureToReport());
}

// Log In pressed twice in quick succession, on the first attempt and on the retry after the
// prompt was cancelled: one prompt each time, and none queued behind it to come up once it is
// answered.
TEST_F(KeyringPromptScreenTest, LogInPressedTwiceQuicklyBringsOnePrompt)
{
    ASSERT_TRUE(startOnABareKeyring());
    ASSERT_TRUE(m_harness->fillTheSignInForm()) << m_harness->error().toStdString();

    pressLogInTwice();
    ASSERT_TRUE(m_harness->serviceSaw(verified, 20s)) << "the code was never verified";
    const QByteArray issued = m_harness->issuedRefreshToken();
    ASSERT_TRUE(DesktopApplicationHarness::waitFor([] { return BareGnomeKeyring::showsPrompt(); }, 30s))
        << "no new-keyring prompt";
    EXPECT_EQ(mostPromptsOnScreen(2s), 1);
    ASSERT_TRUE(BareGnomeKeyring::answer(BareGnomeKeyring::Reply::cancel).answered());
    ASSERT_TRUE(DesktopApplicationHarness::waitFor([&] { return shows(keyringNeeded); }, 20s));
    EXPECT_EQ(mostPromptsOnScreen(3s), 0) << "a second prompt came up after the first was cancelled";

    pressLogInTwice();
    ASSERT_TRUE(DesktopApplicationHarness::waitFor([] { return BareGnomeKeyring::showsPrompt(); }, 30s))
        << "the retry brought no prompt";
    EXPECT_EQ(mostPromptsOnScreen(2s), 1);
    ASSERT_TRUE(BareGnomeKeyring::answer(BareGnomeKeyring::Reply::make).answered());
    EXPECT_TRUE(signedIn(issued, 30s)) << DesktopApplicationHarness::keyringSessionItems().toStdString();
    EXPECT_EQ(mostPromptsOnScreen(3s), 0) << "a second prompt came up after the first was answered";
    EXPECT_EQ(loggedCount("level=info the Secret Service prompts the user to make a keyring\n"), 2)
        << log().toStdString();
    EXPECT_EQ(m_harness->serviceCount(verified), 1);
    EXPECT_EQ(m_keyring->keyringCount(), 1);
    EXPECT_TRUE(noFailureToReport());
}

} // namespace
} // namespace vantro
