// The credential store against a real gnome-keyring whose collection is locked and whose
// unlock prompt nobody answers: every call ends as `locked` by its deadline, logged as a prompt
// not answered in time (the first; the others wait for its answer rather than ask again), and
// deletes nothing, a cancel or the store's destruction ends it at once, and a process quits at once
// with a call in flight.
#include "Authentication/KeychainCredentialStore.h"
#include "Platform/Secrets/SecretServiceItemStore.h"
#include "Platform/Secrets/SecretStoreError.h"
#include "Support/CancellationError.h"

#include "KeyringTestSupport.h"
#include "SilentUnlockPrompter.h"
#include "support/CredentialStoreContract.h"
#include "support/EventLoop.h"
#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <iostream>
#include <memory>

namespace vantro {
namespace {

using namespace std::chrono_literals;
using test::runUntil;
using test::runUntilFinished;
using Status = KeychainCredentialStore::Error::Code;

constexpr const char* service = "com.halvorane.macos";
constexpr const char* account = "current-session";

// Set in the child process of ExitingWithACallInFlightIsPrompt.
constexpr const char* childVariable = "VANTRO_KEYRING_EXIT_CHILD";

std::chrono::milliseconds elapsedOf(const QElapsedTimer& timer)
{
    return std::chrono::milliseconds(timer.elapsed());
}

class LockedKeyringTest : public ::testing::Test {
protected:
    // A keyring of the suite's own (its desktop-session): one credential written through the
    // store while it is open, then the collection locked, with the silent prompter in place
    // before anything asks for a prompt. Every test finds it so, in any order.
    static void SetUpTestSuite()
    {
        s_prompter = new test::SilentUnlockPrompter();
        {
            std::unique_ptr<KeychainCredentialStore> store(makeStore(SecretServiceItemStore::defaultDeadline));
            test::runUntilFinished(store->replace(test::CredentialStoreContract::first()), 30s);
        }
        test::lockDefaultCollection();
    }

    static void TearDownTestSuite()
    {
        delete s_prompter;
        s_prompter = nullptr;
    }

    void SetUp() override { ASSERT_TRUE(s_prompter->isRegistered()) << "another prompter owns the bus name"; }

    static KeychainCredentialStore* makeStore(std::chrono::milliseconds deadline)
    {
        auto keyring
            = std::make_shared<SecretServiceItemStore>(KeychainCredentialStore::schemaName(), deadline);
        return new KeychainCredentialStore(keyring, QString::fromUtf8(service), QString::fromUtf8(account));
    }

    static test::SilentUnlockPrompter* s_prompter;
};

test::SilentUnlockPrompter* LockedKeyringTest::s_prompter = nullptr;

TEST_F(LockedKeyringTest, UnansweredPromptFailsAsLockedAtTheDeadline)
{
    constexpr auto deadline = 1500ms;
    std::unique_ptr<KeychainCredentialStore> store(makeStore(deadline));
    struct Case {
        const char* name;
        std::function<QCoro::Task<>()> call;
    };
    const std::vector<Case> cases {
        { "load", [&]() -> QCoro::Task<> { co_await store->load(); } },
        { "replace",
            [&]() -> QCoro::Task<> { co_await store->replace(test::CredentialStoreContract::second()); } },
        { "delete", [&]() -> QCoro::Task<> { co_await store->deleteCredential(); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const test::LogCapture log;
        QElapsedTimer timer;
        timer.start();
        try {
            runUntilFinished(c.call(), deadline + 10s);
            ADD_FAILURE() << "succeeded on a locked keyring";
        } catch (const KeychainCredentialStore::Error& error) {
            EXPECT_EQ(error.code(), Status::locked);
        }
        const auto elapsed = elapsedOf(timer);
        std::cout << "[ measured ] " << c.name << " on a locked keyring ended after " << elapsed.count()
                  << " ms\n";
        EXPECT_LT(elapsed, deadline + 3s);
        EXPECT_EQ(test::secretItemCount(service, account), 1);
        const QStringList logged = test::LogCapture::textsOf(u"com.halvorane.macos.secret-service");
        // The first call's prompt is left up for the user (gnome-keyring aborts when an
        // unlock prompt is dismissed); the later calls wait for its answer instead of
        // queueing prompts of their own behind it.
        EXPECT_TRUE(logged.contains(QStringLiteral("the prompt to unlock the keyring was not answered in time"))
            || logged.contains(QStringLiteral(
                "the earlier prompt to unlock the keyring was not answered in time: nothing more was asked")))
            << logged.join(u'\n').toStdString();
    }
    EXPECT_EQ(s_prompter->promptsBegun(), 1) << "a prompt was queued behind the one left up";
    // Reading needs the secret, so it waits for the unlock prompt: the deadline is what ended it.
}

TEST_F(LockedKeyringTest, CancellingEndsTheCallAtOnce)
{
    SecretServiceItemStore keyring(KeychainCredentialStore::schemaName());
    std::stop_source stop;
    auto loading = keyring.load(
        SecretItemKey { QString::fromUtf8(service), QString::fromUtf8(account) }, stop.get_token());
    test::runFor(500ms);
    ASSERT_FALSE(loading.isReady());

    QElapsedTimer timer;
    timer.start();
    stop.request_stop();
    EXPECT_THROW(runUntilFinished(std::move(loading), 5s), CancellationError);
    const auto elapsed = elapsedOf(timer);
    std::cout << "[ measured ] a cancelled load ended after " << elapsed.count() << " ms\n";
    EXPECT_LT(elapsed, 250ms);
}

TEST_F(LockedKeyringTest, DestroyingTheStoreEndsItsCallsWithoutWaiting)
{
    std::unique_ptr<KeychainCredentialStore> store(makeStore(SecretServiceItemStore::defaultDeadline));
    auto loading = store->load();
    auto deleting = store->deleteCredential(); // queued behind the load
    test::runFor(500ms);
    ASSERT_FALSE(loading.isReady());

    QElapsedTimer timer;
    timer.start();
    store.reset();
    const auto destruction = elapsedOf(timer);
    EXPECT_THROW(runUntilFinished(std::move(loading), 5s), CancellationError);
    EXPECT_THROW(runUntilFinished(std::move(deleting), 5s), CancellationError);
    const auto ended = elapsedOf(timer);
    std::cout << "[ measured ] destructor took " << destruction.count() << " ms; its calls ended after "
              << ended.count() << " ms\n";
    EXPECT_LT(destruction, 50ms);
    EXPECT_LT(ended, 250ms);
    EXPECT_EQ(test::secretItemCount(service, account), 1);
}

TEST_F(LockedKeyringTest, ExitingWithACallInFlightIsPrompt)
{
    QProcess child;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromUtf8(childVariable), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--gtest_filter=LockedKeyringChild.LeavesALoadInFlightAndQuits") });
    QByteArray output;
    QObject::connect(
        &child, &QProcess::readyReadStandardOutput, [&] { output += child.readAllStandardOutput(); });
    ASSERT_TRUE(runUntil([&] { return output.contains("call in flight"); }, 30s)) << output.toStdString();

    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(runUntil([&] { return child.state() == QProcess::NotRunning; }, 20s));
    const auto elapsed = elapsedOf(timer);
    std::cout << "[ measured ] the process exited " << elapsed.count() << " ms after leaving its call\n";
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_LT(elapsed, 5s);
}

// The child of ExitingWithACallInFlightIsPrompt: starts a load that waits for the unlock
// prompt, then leaves the test, destroying the store, and lets the process end.
TEST(LockedKeyringChild, LeavesALoadInFlightAndQuits)
{
    if (!qEnvironmentVariableIsSet(childVariable))
        GTEST_SKIP() << "runs only as the child of ExitingWithACallInFlightIsPrompt";
    auto keyring = std::make_shared<SecretServiceItemStore>(KeychainCredentialStore::schemaName());
    KeychainCredentialStore store(keyring, QString::fromUtf8(service), QString::fromUtf8(account));
    auto loading = store.load();
    test::runFor(1s);
    ASSERT_FALSE(loading.isReady());
    std::cout << "call in flight" << std::endl;
}

} // namespace
} // namespace vantro
