// The credential store against a real gnome-keyring that has no default collection, as on a
// desktop where nothing makes a login keyring: reading finds nothing and asks nobody; a write
// asks the keyring to make its default collection, whose prompt the test answers as a user
// would. Declined or left unanswered, the write fails as `noKeyring`, nothing is made, and the
// next write asks again; answered, the credential is in the new keyring, for this connection
// and a later one alike. Each way the prompt ends is logged.
#include "Authentication/KeychainCredentialStore.h"
#include "Platform/Secrets/SecretServiceItemStore.h"
#include "Platform/Secrets/SecretStoreError.h"

#include "BareGnomeKeyring.h"
#include "support/CredentialStoreContract.h"
#include "support/EventLoop.h"
#include "support/LogCapture.h"

#include <QDBusConnection>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <memory>

namespace vantro {
namespace {

using namespace std::chrono_literals;
using test::BareGnomeKeyring;
using test::runUntilFinished;
using Code = SecretStoreError::Code;
using Reply = BareGnomeKeyring::Reply;

constexpr const char* service = "com.halvorane.Vantro";
constexpr const char* account = "current-session";

// The secret store's lines logged since `from`, oldest first.
QStringList secretServiceLines(std::size_t from)
{
    return test::LogCapture::textsOf(u"com.halvorane.macos.secret-service", from);
}

class BareKeyringTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_keyring = std::make_unique<BareGnomeKeyring>();
        ASSERT_TRUE(m_keyring->failure().isEmpty()) << m_keyring->failure().toStdString();
        ASSERT_TRUE(m_keyring->defaultCollection().isEmpty()) << "the keyring came with a default collection";
    }

    void TearDown() override
    {
        m_stores.clear();
        m_keyring.reset();
        for (const QString& name : std::as_const(m_connections))
            QDBusConnection::disconnectFromBus(name);
    }

    // A store on a connection of its own, as a fresh start of the application has.
    KeychainCredentialStore& store(
        std::chrono::milliseconds deadline = SecretServiceItemStore::defaultDeadline)
    {
        const QString name = QStringLiteral("bare-keyring-client-%1").arg(m_connections.size());
        m_connections.append(name);
        auto keyring = std::make_shared<SecretServiceItemStore>(KeychainCredentialStore::schemaName(),
            deadline, QDBusConnection::connectToBus(QDBusConnection::SessionBus, name));
        m_stores.push_back(std::make_unique<KeychainCredentialStore>(
            keyring, QString::fromUtf8(service), QString::fromUtf8(account)));
        return *m_stores.back();
    }

    // What a replace ended with: its failure's code, or none.
    static std::optional<Code> replaceFailure(KeychainCredentialStore& store,
        const StoredRefreshCredential& credential, std::chrono::milliseconds bound)
    {
        try {
            runUntilFinished(store.replace(credential), bound);
        } catch (const SecretStoreError& error) {
            return error.code();
        }
        return std::nullopt;
    }

    std::unique_ptr<BareGnomeKeyring> m_keyring;
    QStringList m_connections;
    std::vector<std::unique_ptr<KeychainCredentialStore>> m_stores;
};

// What a launch does with no keyring: nothing stored, no prompt, no keyring made.
TEST_F(BareKeyringTest, ReadingAndDeletingFindNothingAndAskNobody)
{
    KeychainCredentialStore& first = store();
    EXPECT_EQ(runUntilFinished(first.load(), 30s), std::nullopt);
    EXPECT_NO_THROW(runUntilFinished(first.deleteCredential(), 30s));
    // A prompt asked for would be up by now.
    test::runFor(1s);
    EXPECT_FALSE(BareGnomeKeyring::showsPrompt());
    EXPECT_TRUE(m_keyring->defaultCollection().isEmpty());
}

// The user cancels the new keyring's prompt, then leaves the next one unanswered past the
// deadline (which closes it), then makes the keyring on the third attempt.
TEST_F(BareKeyringTest, AWriteMakesTheKeyringOnceTheUserAgreesAndAsksAgainUntilThen)
{
    // The user's answers end these writes: the deadline is far past the test's own waits.
    KeychainCredentialStore& signIn = store();
    const test::LogCapture log;
    const QString asked = QStringLiteral("the Secret Service prompts the user to make a keyring");

    BareGnomeKeyring::Answer cancelled = BareGnomeKeyring::answer(Reply::cancel);
    EXPECT_EQ(replaceFailure(signIn, test::CredentialStoreContract::first(), 45s), Code::noKeyring);
    ASSERT_TRUE(cancelled.answered()) << "no prompt to cancel";
    EXPECT_TRUE(m_keyring->defaultCollection().isEmpty());
    EXPECT_EQ(runUntilFinished(signIn.load(), 30s), std::nullopt);
    const QStringList declined = secretServiceLines(0);
    EXPECT_TRUE(declined.contains(asked)) << declined.join(u'\n').toStdString();
    EXPECT_TRUE(declined.contains(QStringLiteral("the user declined the prompt to make a keyring")))
        << declined.join(u'\n').toStdString();
    std::size_t seen = test::LogCapture::lines().size();

    constexpr auto deadline = 8s;
    KeychainCredentialStore& unanswered = store(deadline);
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(
        replaceFailure(unanswered, test::CredentialStoreContract::first(), deadline + 30s), Code::noKeyring);
    std::cout << "[ measured ] an unanswered keyring prompt ended the write after " << timer.elapsed()
              << " ms\n";
    EXPECT_GE(timer.elapsed(), std::chrono::milliseconds(deadline).count());
    EXPECT_LT(timer.elapsed(), std::chrono::milliseconds(deadline + 3s).count());
    const QStringList notAnswered = secretServiceLines(seen);
    EXPECT_TRUE(notAnswered.contains(asked)) << notAnswered.join(u'\n').toStdString();
    EXPECT_TRUE(notAnswered.contains(QStringLiteral("the prompt to make a keyring was not answered in time")))
        << notAnswered.join(u'\n').toStdString();
    EXPECT_TRUE(notAnswered.contains(QStringLiteral("the prompt to make a keyring was dismissed: its wait had ended")))
        << notAnswered.join(u'\n').toStdString();
    // Not left on the screen, where it would hold the pointer and the keyboard; the prompter
    // still shows the next prompt (below).
    EXPECT_TRUE(test::runUntil([] { return !BareGnomeKeyring::showsPrompt(); }, 5s));
    EXPECT_TRUE(m_keyring->defaultCollection().isEmpty());
    seen = test::LogCapture::lines().size();

    BareGnomeKeyring::Answer made = BareGnomeKeyring::answer(Reply::make);
    EXPECT_EQ(replaceFailure(signIn, test::CredentialStoreContract::first(), 45s), std::nullopt);
    EXPECT_TRUE(made.answered());
    EXPECT_FALSE(m_keyring->defaultCollection().isEmpty());
    const QStringList accepted = secretServiceLines(seen);
    EXPECT_TRUE(accepted.contains(QStringLiteral("the user accepted the prompt to make a keyring")))
        << accepted.join(u'\n').toStdString();
    // Words only: nothing the user typed, nothing stored.
    for (const test::LoggedLine& line : test::LogCapture::lines())
        EXPECT_FALSE(line.text.contains(QStringLiteral("refresh-one"))) << line.text.toStdString();
    EXPECT_EQ(runUntilFinished(signIn.load(), 30s), test::CredentialStoreContract::first());

    // A later start of the application reads it without being asked anything.
    KeychainCredentialStore& relaunched = store();
    EXPECT_EQ(runUntilFinished(relaunched.load(), 30s), test::CredentialStoreContract::first());
    runUntilFinished(relaunched.replace(test::CredentialStoreContract::second()), 30s);
    EXPECT_EQ(runUntilFinished(relaunched.load(), 30s), test::CredentialStoreContract::second());
    EXPECT_FALSE(BareGnomeKeyring::showsPrompt());
}

// Two writes of one process at once, each through a credential store of its own over the one
// connection (each store runs its own operations one after another): the second asks for
// nothing while the first one's prompt is up (gnome-keyring's prompter would queue a second
// prompt unseen behind it); it waits for that prompt's answer, and the one keyring made serves
// both.
TEST_F(BareKeyringTest, AWriteWhileThePromptIsUpWaitsForItsAnswer)
{
    const QString name = QStringLiteral("bare-keyring-shared");
    m_connections.append(name);
    auto keyring = std::make_shared<SecretServiceItemStore>(KeychainCredentialStore::schemaName(),
        SecretServiceItemStore::defaultDeadline, QDBusConnection::connectToBus(QDBusConnection::SessionBus, name));
    KeychainCredentialStore signIn(keyring, QString::fromUtf8(service), QString::fromUtf8(account));
    KeychainCredentialStore other(keyring, QString::fromUtf8(service), QStringLiteral("other"));
    const test::LogCapture log;
    QCoro::Task<> first = signIn.replace(test::CredentialStoreContract::first());
    ASSERT_TRUE(test::runUntil([] { return BareGnomeKeyring::showsPrompt(); }, 30s)) << "no prompt";
    QCoro::Task<> second = other.replace(test::CredentialStoreContract::second());
    test::runFor(1s);
    EXPECT_TRUE(secretServiceLines(0).contains(
        QStringLiteral("the prompt to make a keyring is still open: its answer comes first")))
        << secretServiceLines(0).join(u'\n').toStdString();

    BareGnomeKeyring::Answer made = BareGnomeKeyring::answer(Reply::make);
    EXPECT_NO_THROW(runUntilFinished(std::move(first), 45s));
    EXPECT_NO_THROW(runUntilFinished(std::move(second), 45s));
    EXPECT_TRUE(made.answered());
    // No second prompt came after the first: nothing more to answer, one keyring made.
    test::runFor(2s);
    EXPECT_FALSE(BareGnomeKeyring::showsPrompt());
    EXPECT_EQ(m_keyring->keyringCount(), 1);
    EXPECT_EQ(secretServiceLines(0).count(QStringLiteral("the Secret Service prompts the user to make a keyring")), 1)
        << secretServiceLines(0).join(u'\n').toStdString();
    EXPECT_EQ(runUntilFinished(signIn.load(), 30s), test::CredentialStoreContract::first());
    EXPECT_EQ(runUntilFinished(other.load(), 30s), test::CredentialStoreContract::second());
}

} // namespace
} // namespace vantro
