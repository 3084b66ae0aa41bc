// The secret store through the Secret Service's prompts, against a service of the test's own
// on a private bus that asks for every unlock, makes its items and its collection only through
// prompts, and answers each prompt before it answers the call that showed it. It can also
// behave as KeePassXC does: list nothing from a locked collection and keep an item whose
// deletion the user declined; and have no default collection at all, as a keyring nothing has
// made yet or KeePassXC with no database open. Answered prompts let the store read, write and
// remove; a collection that stays locked ends as `locked` (or `failed` for a declined
// deletion), never as "nothing stored" or a removal that did not happen. With no default
// collection, nothing is stored, and a write makes the collection through its prompt or ends
// as `noKeyring`.
#include "Platform/Secrets/SecretServiceItemStore.h"
#include "Platform/Secrets/SecretStoreError.h"

#include "PrivateBus.h"
#include "PromptingSecretService.h"
#include "support/EventLoop.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QElapsedTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vantro {
namespace {

using namespace std::chrono_literals;
using test::runUntilFinished;
using Code = SecretStoreError::Code;
using Attributes = QMap<QString, QString>;

using test::PromptingSecretService;
const QString collectionPath = PromptingSecretService::collectionPath();
const QString lockedItemPath = collectionPath + QStringLiteral("/1");

const SecretItemKey lockedKey { "org.vantro.test", "locked" };
const SecretItemKey newKey { "org.vantro.test", "new" };

class SecretServicePromptTest : public test::PrivateBusTest {
protected:
    void TearDown() override
    {
        m_service.reset();
        PrivateBusTest::TearDown();
    }

    // One item, in a locked collection, written by someone else earlier.
    PromptingSecretService& startService(PromptingSecretService::Behaviour behaviour)
    {
        m_service.reset();
        m_service = std::make_unique<PromptingSecretService>(*m_serving, behaviour);
        EXPECT_TRUE(m_service->isRegistered());
        m_service->items()[lockedItemPath]
            = { { { "service", lockedKey.service }, { "account", lockedKey.account } }, "kept behind a prompt" };
        return *m_service;
    }

    SecretServiceItemStore makeStore(std::chrono::milliseconds deadline = 10s)
    {
        return SecretServiceItemStore("org.vantro.test.Prompts", deadline, *m_client);
    }

    // What each operation ends with: a failure's code, or none for a success.
    static std::optional<Code> failureOf(const std::function<void()>& operation)
    {
        try {
            operation();
        } catch (const SecretStoreError& error) {
            return error.code();
        }
        return std::nullopt;
    }

    std::unique_ptr<PromptingSecretService> m_service;
};

TEST_F(SecretServicePromptTest, AnsweredPromptsUnlockAndNameTheItem)
{
    for (const bool hidesLockedItems : { false, true }) {
        SCOPED_TRACE(hidesLockedItems ? "a locked collection lists nothing" : "a locked collection lists its items");
        PromptingSecretService& service = startService({ .hidesLockedItems = hidesLockedItems });
        SecretServiceItemStore store = makeStore();

        EXPECT_EQ(runUntilFinished(store.load(lockedKey, {}), 30s), QByteArray("kept behind a prompt"));
        EXPECT_EQ(service.promptsShown(), 1);

        runUntilFinished(store.replace(newKey, { "New", "text/plain", "written through prompts" }, {}), 30s);
        EXPECT_EQ(service.promptsShown(), 2); // the collection is open now: only the item's
        const auto written = service.items().find(collectionPath + QStringLiteral("/2"));
        ASSERT_NE(written, service.items().end());
        EXPECT_EQ(written->second.secret, QByteArray("written through prompts"));
        EXPECT_EQ(written->second.attributes,
            (Attributes { { "service", newKey.service }, { "account", newKey.account },
                { "xdg:schema", "org.vantro.test.Prompts" } }));
        EXPECT_EQ(runUntilFinished(store.load(newKey, {}), 30s), QByteArray("written through prompts"));
        EXPECT_EQ(service.collectionsMade(), 0);
    }
}

// Each way the keyring stays locked, for each operation: `locked`, and the item still there;
// the log says the user declined the unlock prompt.
TEST_F(SecretServicePromptTest, WhatStaysLockedFailsAsLockedAndKeepsTheItem)
{
    const struct {
        const char* name;
        PromptingSecretService::Behaviour behaviour;
    } services[] = {
        { "prompts dismissed, locked items listed", { .answers = false } },
        { "prompts dismissed, a locked collection lists nothing",
            { .answers = false, .hidesLockedItems = true } },
    };
    for (const auto& s : services) {
        SCOPED_TRACE(s.name);
        PromptingSecretService& service = startService(s.behaviour);
        SecretServiceItemStore store = makeStore();
        const test::LogCapture log;
        EXPECT_EQ(failureOf([&] { runUntilFinished(store.load(lockedKey, {}), 30s); }), Code::locked);
        const QStringList logged = test::LogCapture::textsOf(u"com.halvorane.macos.secret-service");
        EXPECT_EQ(logged,
            (QStringList { QStringLiteral("the Secret Service prompts the user to unlock the keyring"),
                QStringLiteral("the user declined the prompt to unlock the keyring") }));
        EXPECT_EQ(failureOf([&] { runUntilFinished(store.load(newKey, {}), 30s); }), Code::locked);
        EXPECT_EQ(failureOf([&] {
            runUntilFinished(store.replace(lockedKey, { "Replaced", "text/plain", "x" }, {}), 30s);
        }),
            Code::locked);
        EXPECT_EQ(failureOf([&] { runUntilFinished(store.remove(lockedKey, {}), 30s); }), Code::locked);
        ASSERT_EQ(service.items().size(), 1u);
        EXPECT_EQ(service.items().begin()->second.secret, QByteArray("kept behind a prompt"));
        EXPECT_TRUE(service.collectionLocked);
        EXPECT_EQ(service.collectionsMade(), 0);
    }
}

TEST_F(SecretServicePromptTest, RemovalUnlocksLockedItemsFirstAndFailsWhenOneIsLeft)
{
    const struct {
        const char* name;
        PromptingSecretService::Behaviour behaviour;
        bool itemLockedAlone; // the collection open, the item locked to this client
        std::optional<Code> expected;
        std::size_t itemsLeft;
    } cases[] = {
        { "in a locked collection", {}, false, std::nullopt, 0 },
        { "locked on its own", {}, true, std::nullopt, 0 },
        { "its deletion declined", { .keepsDeletedItems = true }, true, Code::failed, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PromptingSecretService& service = startService(c.behaviour);
        if (c.itemLockedAlone) {
            service.collectionLocked = false;
            service.items()[lockedItemPath].locked = true;
        }
        SecretServiceItemStore store = makeStore();
        EXPECT_EQ(failureOf([&] { runUntilFinished(store.remove(lockedKey, {}), 30s); }), c.expected);
        EXPECT_EQ(service.items().size(), c.itemsLeft);
        EXPECT_GE(service.promptsShown(), 1);
    }
}

// No default collection: no keyring made yet (or, with KeePassXC, none open), so nothing can
// be stored. A load finds nothing and a removal has nothing to remove, neither asking the user;
// a write asks the service to make the default collection and writes into it once the user has
// answered.
TEST_F(SecretServicePromptTest, WithoutADefaultCollectionNothingIsStoredAndAWriteMakesOne)
{
    PromptingSecretService& service = startService({ .hasDefaultCollection = false });
    service.items().clear();
    SecretServiceItemStore store = makeStore();

    EXPECT_EQ(runUntilFinished(store.load(newKey, {}), 30s), std::nullopt);
    EXPECT_EQ(failureOf([&] { runUntilFinished(store.remove(newKey, {}), 30s); }), std::nullopt);
    EXPECT_EQ(service.promptsShown(), 0);
    EXPECT_TRUE(service.collectionsAskedFor.isEmpty());

    runUntilFinished(store.replace(newKey, { "New", "text/plain", "in a new keyring" }, {}), 30s);
    EXPECT_EQ(service.collectionsAskedFor,
        (QList<std::pair<QString, QString>> {
            { QStringLiteral("Default keyring"), QStringLiteral("default") } }));
    EXPECT_EQ(service.collectionsMade(), 1);
    EXPECT_TRUE(service.hasDefaultCollection);
    // The collection's prompt and the item's.
    EXPECT_EQ(service.promptsShown(), 2);
    EXPECT_EQ(runUntilFinished(store.load(newKey, {}), 30s), QByteArray("in a new keyring"));
    EXPECT_EQ(service.collectionsAskedFor.size(), 1);
}

// The user does not make the keyring: its prompt dismissed, or left unanswered until the
// deadline. The write fails as `noKeyring` (not `locked`: there is nothing to unlock), nothing
// is made or written, and the next write asks again and succeeds once answered.
TEST_F(SecretServicePromptTest, AKeyringNotMadeFailsAsNoKeyringAndTheNextWriteAsksAgain)
{
    const struct {
        const char* name;
        PromptingSecretService::Behaviour behaviour;
        std::chrono::milliseconds deadline;
    } cases[] = {
        { "prompt dismissed", { .answers = false, .hasDefaultCollection = false }, 10s },
        { "prompt unanswered", { .neverAnswers = true, .hasDefaultCollection = false }, 1500ms },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PromptingSecretService& service = startService(c.behaviour);
        service.items().clear();
        SecretServiceItemStore store = makeStore(c.deadline);
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(failureOf([&] {
            runUntilFinished(store.replace(newKey, { "New", "text/plain", "x" }, {}), c.deadline + 10s);
        }),
            Code::noKeyring);
        EXPECT_LT(timer.elapsed(), (c.deadline + 3s).count());
        EXPECT_EQ(service.collectionsAskedFor.size(), 1);
        EXPECT_EQ(service.collectionsMade(), 0);
        EXPECT_TRUE(service.items().empty());
        // Still nothing stored, and reading asks nobody.
        const int prompts = service.promptsShown();
        EXPECT_EQ(runUntilFinished(store.load(newKey, {}), 30s), std::nullopt);
        EXPECT_EQ(service.promptsShown(), prompts);

        service.behaviour() = {};
        runUntilFinished(store.replace(newKey, { "New", "text/plain", "second attempt" }, {}), 30s);
        EXPECT_EQ(service.collectionsAskedFor.size(), 2);
        EXPECT_EQ(service.collectionsMade(), 1);
        EXPECT_EQ(runUntilFinished(store.load(newKey, {}), 30s), QByteArray("second attempt"));
    }
}

} // namespace
} // namespace vantro
