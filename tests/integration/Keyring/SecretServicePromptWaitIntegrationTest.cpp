// What the secret store does with a prompt it stops waiting for, and with prompts that would
// overlap, against a service of the test's own on a private bus (PromptingSecretService) with
// no keyring yet, so that a write asks it to make one and the prompt stays up until the test
// answers it. A prompt is never left up once nothing waits for it: it is dismissed once it has
// been up long enough to be fully shown, and an answer that crosses the dismissal counts; a
// service that keeps its dialogs up regardless (KeePassXC) is never told to dismiss, and its
// prompt is followed to its end. No prompt is asked for while one of ours is open: a second
// write waits for the first prompt's answer, and each outcome has its log line.
#include "Platform/Secrets/SecretServiceItemStore.h"
#include "Platform/Secrets/SecretServicePrompt.h"
#include "Platform/Secrets/SecretStoreError.h"
#include "Support/Spawn.h"

#include "PrivateBus.h"
#include "PromptingSecretService.h"
#include "support/EventLoop.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QElapsedTimer>

#include <chrono>
#include <memory>
#include <optional>

namespace vantro {
namespace {

using namespace std::chrono_literals;
using test::PromptingSecretService;
using test::runUntil;
using test::runUntilFinished;
using Code = SecretStoreError::Code;

const SecretItemKey key { "org.vantro.test", "session" };
constexpr auto settled = SecretServicePrompt::settleTime;

SecretItemContent content(const char* secret)
{
    return { QStringLiteral("Session"), "text/plain", secret };
}

// The secret store's log lines since `from`.
QStringList loggedSince(std::size_t from)
{
    return test::LogCapture::textsOf(u"com.halvorane.macos.secret-service", from);
}

// What a finished write ended with: its failure's code, or none.
std::optional<Code> outcomeOf(const Task<>& write)
{
    try {
        runUntilFinished(write.result(), 1s);
    } catch (const SecretStoreError& error) {
        return error.code();
    }
    return std::nullopt;
}

class SecretServicePromptWaitTest : public test::PrivateBusTest {
protected:
    void TearDown() override
    {
        m_stores.clear();
        m_service.reset();
        PrivateBusTest::TearDown();
    }

    // No keyring yet; its prompts stay up until answered or dismissed.
    PromptingSecretService& startService(PromptingSecretService::Behaviour behaviour)
    {
        behaviour.hasDefaultCollection = false;
        behaviour.neverAnswers = true;
        m_service.reset();
        m_service = std::make_unique<PromptingSecretService>(*m_serving, behaviour);
        EXPECT_TRUE(m_service->isRegistered());
        return *m_service;
    }

    // A store on the one client connection: the stores of one process share it.
    SecretServiceItemStore& store(std::chrono::milliseconds deadline)
    {
        m_stores.push_back(std::make_unique<SecretServiceItemStore>("org.vantro.test.Wait", deadline, *m_client));
        return *m_stores.back();
    }

    static Task<> write(SecretServiceItemStore& into, const char* secret)
    {
        return spawn([&into, secret](std::stop_token token) { return into.replace(key, content(secret), token); });
    }

    // A write, then its retry, each ending at `deadline` without a keyring and without waiting
    // to dismiss the prompt, which stays up: the one prompt of the first write, none asked for
    // by the retry.
    void writeTwiceWhileThePromptStaysUp(PromptingSecretService& service, std::chrono::milliseconds deadline)
    {
        for (const char* attempt : { "first", "retried while the prompt is up" }) {
            SCOPED_TRACE(attempt);
            QElapsedTimer timer;
            timer.start();
            const Task<> writing = write(store(deadline), attempt);
            ASSERT_TRUE(runUntil([&] { return writing.isFinished(); }, deadline + 5s));
            EXPECT_EQ(outcomeOf(writing), Code::noKeyring);
            EXPECT_LT(std::chrono::milliseconds(timer.elapsed()), deadline + 1500ms) << "it waited to dismiss";
            EXPECT_TRUE(service.dismissals().empty());
            EXPECT_EQ(service.promptsShown(), 1);
            EXPECT_EQ(service.collectionsAskedFor.size(), 1);
            EXPECT_EQ(service.openPrompts(), 1);
        }
    }

    std::unique_ptr<PromptingSecretService> m_service;
    std::vector<std::unique_ptr<SecretServiceItemStore>> m_stores;
};

// Left unanswered, the prompt to make a keyring is dismissed when the write's wait ends, but
// never before it has been up long enough to be fully shown; nothing is left open, the write
// fails as `noKeyring`, and the next write asks again.
TEST_F(SecretServicePromptWaitTest, AnUnansweredPromptIsDismissedOnceFullyShown)
{
    const struct {
        const char* name;
        std::chrono::milliseconds deadline;
        std::chrono::milliseconds ends;
    } cases[] = {
        { "the wait ends before the prompt has settled", 1s, settled },
        { "the wait ends after", settled + 1500ms, settled + 1500ms },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PromptingSecretService& service = startService({});
        SecretServiceItemStore& signIn = store(c.deadline);
        const test::LogCapture log;
        QElapsedTimer timer;
        timer.start();
        const Task<> unanswered = write(signIn, "first");
        ASSERT_TRUE(runUntil([&] { return unanswered.isFinished(); }, c.ends + 5s));
        const std::chrono::milliseconds elapsed(timer.elapsed());
        EXPECT_EQ(outcomeOf(unanswered), Code::noKeyring);
        EXPECT_GE(elapsed, c.ends - 100ms);
        EXPECT_LT(elapsed, c.ends + 2s);
        ASSERT_EQ(service.dismissals().size(), 1u);
        EXPECT_TRUE(service.dismissals()[0].wasOpen);
        EXPECT_GE(service.dismissals()[0].shownFor, settled - 100ms);
        EXPECT_EQ(service.openPrompts(), 0) << "a prompt was left up";
        const QStringList lines = loggedSince(0);
        EXPECT_TRUE(lines.contains(QStringLiteral("the prompt to make a keyring was not answered in time")))
            << lines.join(u'\n').toStdString();
        EXPECT_TRUE(lines.contains(QStringLiteral("the prompt to make a keyring was dismissed: its wait had ended")))
            << lines.join(u'\n').toStdString();

        service.behaviour().neverAnswers = false;
        runUntilFinished(signIn.replace(key, content("second"), {}), 10s);
        EXPECT_EQ(service.collectionsAskedFor.size(), 2);
        EXPECT_EQ(service.collectionsMade(), 1);
        ASSERT_EQ(service.items().size(), 1u);
        EXPECT_EQ(service.items().begin()->second.secret, QByteArray("second"));
    }
}

// The desktop's prompter has not started yet (the bus is still starting it) when the wait
// ends: the prompt cannot be on the screen, and telling the keyring to drop it then would
// wedge the prompter, so it is left and followed, and a write meanwhile asks nothing new.
// Once the prompter runs and has had a moment to take it, it is dismissed.
TEST_F(SecretServicePromptWaitTest, APromptIsDismissedOnlyOnceAPrompterHasTakenIt)
{
    PromptingSecretService& service = startService({ .prompterRunning = false });
    const test::LogCapture log;
    constexpr auto deadline = 1s;
    ASSERT_NO_FATAL_FAILURE(writeTwiceWhileThePromptStaysUp(service, deadline));
    EXPECT_TRUE(loggedSince(0).contains(QStringLiteral("the prompt to make a keyring is dismissed once it is shown")))
        << loggedSince(0).join(u'\n').toStdString();

    service.startPrompter();
    QElapsedTimer started;
    started.start();
    ASSERT_TRUE(runUntil([&] { return !service.dismissals().empty(); }, settled + 5s));
    EXPECT_GE(std::chrono::milliseconds(started.elapsed()), SecretServicePrompt::prompterMargin - 100ms);
    EXPECT_GE(service.dismissals()[0].shownFor, settled - 100ms);
    EXPECT_EQ(service.openPrompts(), 0);
    EXPECT_TRUE(runUntil([&] {
        return loggedSince(0).contains(QStringLiteral("the prompt to make a keyring was dismissed: its wait had ended"));
    })) << loggedSince(0).join(u'\n').toStdString();
}

// The user accepts just as the wait ends: the answer crosses the dismissal, and counts.
TEST_F(SecretServicePromptWaitTest, AnAnswerThatCrossesTheDismissalCounts)
{
    PromptingSecretService& service = startService({ .writesItemsAtOnce = true, .answersWhenDismissed = true });
    const test::LogCapture log;
    const Task<> writing = write(store(1s), "accepted late");
    ASSERT_TRUE(runUntil([&] { return writing.isFinished(); }, settled + 10s));
    EXPECT_EQ(outcomeOf(writing), std::nullopt);
    EXPECT_EQ(service.collectionsMade(), 1);
    ASSERT_EQ(service.items().size(), 1u);
    EXPECT_EQ(service.items().begin()->second.secret, QByteArray("accepted late"));
    const QStringList lines = loggedSince(0);
    EXPECT_TRUE(lines.contains(QStringLiteral("the user accepted the prompt to make a keyring")))
        << lines.join(u'\n').toStdString();
    EXPECT_FALSE(lines.contains(QStringLiteral("the prompt to make a keyring was dismissed: its wait had ended")));
}

// A second write while the first one's prompt is up (a sign-in retried, or the other store on
// the same connection) asks nothing of its own: it waits for the first prompt's answer. Made,
// the keyring serves both; declined, the second write asks next. Never two prompts at once.
TEST_F(SecretServicePromptWaitTest, ASecondWriteWaitsForTheOpenPromptsAnswer)
{
    const struct {
        const char* name;
        bool firstAccepted;
        std::optional<Code> first;
        int collectionsAskedFor;
    } cases[] = {
        { "the keyring made", true, std::nullopt, 1 },
        { "the first prompt declined", false, Code::noKeyring, 2 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PromptingSecretService& service = startService({});
        const test::LogCapture log;
        const Task<> first = write(store(20s), "first");
        ASSERT_TRUE(runUntil([&] { return service.openPrompts() == 1; }));
        const Task<> second = write(store(20s), "second");
        test::runFor(500ms);
        EXPECT_EQ(service.promptsShown(), 1) << "a second prompt was asked for while the first was up";
        EXPECT_EQ(service.collectionsAskedFor.size(), 1);
        EXPECT_TRUE(loggedSince(0).contains(QStringLiteral("the prompt to make a keyring is still open: its answer comes first")))
            << loggedSince(0).join(u'\n').toStdString();

        service.answerOpenPrompt(c.firstAccepted);
        // Every later prompt (the other keyring, the items) is accepted as it comes.
        ASSERT_TRUE(runUntil(
            [&] {
                if (service.openPrompts() == 1)
                    service.answerOpenPrompt(true);
                return first.isFinished() && second.isFinished();
            },
            20s));
        EXPECT_EQ(outcomeOf(first), c.first);
        EXPECT_EQ(outcomeOf(second), std::nullopt);
        EXPECT_EQ(service.collectionsAskedFor.size(), c.collectionsAskedFor);
        EXPECT_EQ(service.collectionsMade(), 1);
        EXPECT_EQ(service.mostOpenAtOnce(), 1);
        EXPECT_TRUE(service.dismissals().empty());
        m_stores.clear();
    }
}

// KeePassXC leaves its dialog up when its prompt is dismissed, so it is never told to: the
// write ends at its deadline with the dialog left to the user, a write meanwhile waits for
// that dialog rather than stack another, and a keyring the user makes later, after every wait
// has ended, is logged and serves the next write without a prompt.
TEST_F(SecretServicePromptWaitTest, AServiceThatKeepsItsDialogsIsFollowedNotDismissed)
{
    PromptingSecretService& service = startService({ .keepsItsDialogs = true });
    const test::LogCapture log;
    constexpr auto deadline = 1s;
    ASSERT_NO_FATAL_FAILURE(writeTwiceWhileThePromptStaysUp(service, deadline));
    const QStringList lines = loggedSince(0);
    EXPECT_TRUE(lines.contains(QStringLiteral("the prompt to make a keyring stays up until the user answers it")))
        << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.contains(
        QStringLiteral("the earlier prompt to make a keyring was not answered in time: nothing more was asked")))
        << lines.join(u'\n').toStdString();

    service.answerOpenPrompt(true);
    EXPECT_TRUE(runUntil([&] {
        return loggedSince(0).contains(
            QStringLiteral("the user accepted the prompt to make a keyring after its wait had ended"));
    })) << loggedSince(0).join(u'\n').toStdString();
    service.behaviour().neverAnswers = false;
    runUntilFinished(store(10s).replace(key, content("after the dialog"), {}), 10s);
    EXPECT_EQ(service.collectionsAskedFor.size(), 1);
    EXPECT_EQ(service.collectionsMade(), 1);
    ASSERT_EQ(service.items().size(), 1u);
    EXPECT_TRUE(service.dismissals().empty()) << "KeePassXC was told to dismiss a dialog it keeps up";
}

// A write the caller stops, or whose store goes, ends at once; its prompt is not left up once
// it has been shown long enough to be dismissed safely. One still opening when its store goes
// is left alone rather than wedge the prompter.
TEST_F(SecretServicePromptWaitTest, AWriteThatEndsEarlyDoesNotLeaveItsPromptUp)
{
    const struct {
        const char* name;
        bool storeGoes;
        std::chrono::milliseconds after;
        std::size_t dismissals;
    } cases[] = {
        { "the caller stops it while the prompt opens", false, 100ms, 1 },
        { "its store goes once the prompt is shown", true, settled + 200ms, 1 },
        { "its store goes while the prompt opens", true, 100ms, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PromptingSecretService& service = startService({});
        SecretServiceItemStore& signIn = store(60s);
        const Task<> writing = write(signIn, "stopped");
        ASSERT_TRUE(runUntil([&] { return service.openPrompts() == 1; }));
        test::runFor(c.after);
        QElapsedTimer timer;
        timer.start();
        if (c.storeGoes)
            m_stores.clear();
        else
            writing.cancel();
        ASSERT_TRUE(runUntil([&] { return writing.isFinished(); }, 1s));
        EXPECT_LT(timer.elapsed(), 500);
        EXPECT_THROW(runUntilFinished(writing.result(), 1s), CancellationError);
        test::runFor(settled + 500ms);
        EXPECT_EQ(service.dismissals().size(), c.dismissals);
        for (const auto& dismissal : service.dismissals())
            EXPECT_GE(dismissal.shownFor, settled - 100ms) << "dismissed while it was still opening";
        EXPECT_EQ(service.openPrompts(), 1 - static_cast<int>(c.dismissals));
        m_stores.clear();
    }
}

} // namespace
} // namespace vantro
