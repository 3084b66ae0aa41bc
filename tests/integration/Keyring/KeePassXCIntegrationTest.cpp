// The credential and custom-AI stores against KeePassXC where it differs from gnome-keyring,
// each test with a KeePassXC of its own (its settings are read when it starts): "confirm
// access" answered by the test as a user would, a locked database for every operation and
// both of its search settings, and no database open at all. Whatever stays locked fails as
// `locked` at the deadline, never as "nothing stored" or a removal that did not happen; with no
// database open nothing is stored, and only a write asks KeePassXC for a database.
#include "Authentication/CredentialCodec.h"
#include "Authentication/KeychainCredentialStore.h"
#include "Authentication/SessionManager.h"
#include "CustomAI/CustomAIKeychainSecretStore.h"
#include "Platform/Secrets/SecretServiceItemStore.h"
#include "Support/FakeWallClock.h"

#include "Authentication/FakeAuthenticationService.h"
#include "KeePassXC.h"
#include "KeyringTestSupport.h"
#include "support/CredentialStoreContract.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QElapsedTimer>

#include <chrono>
#include <functional>
#include <iostream>
#include <memory>

namespace vantro {
namespace {

using namespace std::chrono_literals;
using test::KeePassXC;
using test::runUntilFinished;
using Code = SecretStoreError::Code;

constexpr const char* service = "com.halvorane.macos";
constexpr const char* account = "current-session";
const CustomAISecretReference customKey { CustomAIServiceCategory::asr, "alibaba-bailian",
    CustomAIFieldID::apiKey };

// How long an operation waits for the user here.
constexpr auto deadline = 1500ms;

class KeePassXCTest : public ::testing::Test {
protected:
    void TearDown() override { stop(); }

    // KeePassXC with `settings`; none when it cannot start (a failure under CI, else the test
    // skips).
    KeePassXC* start(KeePassXC::Settings settings)
    {
        stop();
        m_keepass = std::make_unique<KeePassXC>(settings);
        if (m_keepass->failure().isEmpty())
            return m_keepass.get();
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            ADD_FAILURE() << "KeePassXC: " << m_keepass->failure().toStdString();
        return nullptr;
    }

    // KeePassXC gone, and this run's connection with it.
    void stop()
    {
        m_keepass.reset();
        test::forgetSecretService();
        if (m_bus) {
            m_bus.reset();
            QDBusConnection::disconnectFromBus(QStringLiteral("this-run"));
        }
    }

    // A connection KeePassXC has granted nothing yet, as at a fresh start of the application.
    const QDBusConnection& thisRun()
    {
        if (!m_bus) {
            m_bus = std::make_unique<QDBusConnection>(
                QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("this-run")));
        }
        return *m_bus;
    }

    std::shared_ptr<SecretItemStore> keyring(const QByteArray& schemaName, std::chrono::milliseconds within)
    {
        return std::make_shared<SecretServiceItemStore>(schemaName, within, thisRun());
    }

    std::shared_ptr<KeychainCredentialStore> credentials(std::chrono::milliseconds within)
    {
        return std::make_shared<KeychainCredentialStore>(
            keyring(KeychainCredentialStore::schemaName(), within), QString::fromUtf8(service),
            QString::fromUtf8(account));
    }

    std::unique_ptr<KeePassXC> m_keepass;
    std::unique_ptr<QDBusConnection> m_bus;
};

// With "confirm access" on (KeePassXC's default), items written in an earlier run are locked
// to this run's connection. Signing out, and removing a custom provider's key, each ask for
// access; the test grants it, and the item goes (into KeePassXC's recycle bin, which the README
// names).
TEST_F(KeePassXCTest, SignOutAndKeyRemovalAskForAccessAndRemoveTheItem)
{
    const QByteArray customService = CustomAIKeychainSecretStore::service.toUtf8();
    const QByteArray customAccount = customKey.account().toUtf8();
    const struct {
        const char* name;
        const SecretSchema& schema;
        const char* service;
        const char* account;
        QByteArray secret;
        std::function<QCoro::Task<>()> removal;
    } cases[] = {
        { "signing out", test::credentialSecretSchema(), service, account,
            CredentialCodec::encode(test::CredentialStoreContract::first()),
            [this]() -> QCoro::Task<> {
                SessionManager manager(
                    std::make_shared<test::FakeAuthenticationService>(), credentials(30s),
                    QUrl(QStringLiteral("https://api.example.com")), std::make_shared<FakeWallClock>(),
                    [] { return QStringLiteral("request-1"); }, std::chrono::seconds(30),
                    [](AuthenticationServiceError) -> QCoro::Task<> { co_return; });
                co_await manager.logout();
            } },
        { "removing a custom provider's key", test::anySecretSchema(), customService.constData(),
            customAccount.constData(), "sk-stored-earlier",
            [this]() -> QCoro::Task<> {
                CustomAIKeychainSecretStore keys(keyring(CustomAIKeychainSecretStore::schemaName(), 30s));
                co_await keys.remove(customKey);
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeePassXC* keepass = start({});
        if (!keepass)
            GTEST_SKIP() << "KeePassXC: " << m_keepass->failure().toStdString();
        // Written in an earlier run, by another client (libsecret's own connection to the bus).
        test::storeRawSecret(c.schema, c.service, c.account, c.secret);
        ASSERT_EQ(test::secretItemCount(c.service, c.account), 1);

        const KeePassXC::Answer granted = keepass->answer(KeePassXC::accessRequest);
        runUntilFinished(c.removal(), 45s);
        EXPECT_TRUE(granted.answered()) << "removal did not ask for access";
        EXPECT_EQ(test::secretItemCount(c.service, c.account), 0);
        // Out of what the Secret Service shows, but kept in the database's recycle bin.
        EXPECT_EQ(keepass->databaseEntries(),
            (QStringList { QStringLiteral("Recycle Bin/"), QStringLiteral("Recycle Bin/raw") }));
    }
}

// A locked database, whether KeePassXC holds a search until it is unlocked or answers it with
// nothing: a load asks to unlock it and, once the user has, reads the credential. Locked again
// and left so, each operation asks, nobody answers, and it ends as `locked` at its deadline,
// the credential still in the database.
TEST_F(KeePassXCTest, LockedDatabaseIsUnlockedWhenTheUserAnswersAndLockedAtTheDeadlineOtherwise)
{
    for (const bool unlockBeforeSearch : { true, false }) {
        SCOPED_TRACE(
            unlockBeforeSearch ? "unlock before search" : "a search of a locked database finds nothing");
        KeePassXC* keepass = start({ .confirmAccess = false, .unlockBeforeSearch = unlockBeforeSearch });
        if (!keepass)
            GTEST_SKIP() << "KeePassXC: " << m_keepass->failure().toStdString();
        runUntilFinished(credentials(30s)->replace(test::CredentialStoreContract::first()), 30s);
        ASSERT_TRUE(keepass->lockDatabase());

        const KeePassXC::Answer unlocked = keepass->answer(KeePassXC::unlockDatabase, KeePassXC::password());
        EXPECT_EQ(runUntilFinished(credentials(30s)->load(), 40s), test::CredentialStoreContract::first());
        EXPECT_TRUE(unlocked.answered());

        ASSERT_TRUE(keepass->lockDatabase());
        const std::shared_ptr<KeychainCredentialStore> store = credentials(deadline);
        const struct {
            const char* name;
            std::function<QCoro::Task<>()> call;
        } operations[] = {
            { "load", [&]() -> QCoro::Task<> { co_await store->load(); } },
            { "replace",
                [&]() -> QCoro::Task<> {
                    co_await store->replace(test::CredentialStoreContract::second());
                } },
            { "delete", [&]() -> QCoro::Task<> { co_await store->deleteCredential(); } },
        };
        for (const auto& operation : operations) {
            SCOPED_TRACE(operation.name);
            QElapsedTimer timer;
            timer.start();
            try {
                runUntilFinished(operation.call(), deadline + 10s);
                ADD_FAILURE() << "succeeded on a locked database";
            } catch (const KeychainCredentialStore::Error& error) {
                EXPECT_EQ(error.code(), Code::locked);
            }
            const std::chrono::milliseconds elapsed(timer.elapsed());
            std::cout << "[ measured ] " << operation.name << " on a locked database ended after "
                      << elapsed.count() << " ms\n";
            // It waited for the user, and no longer than the deadline allows.
            EXPECT_GE(elapsed, deadline - 100ms);
            EXPECT_LT(elapsed, deadline + 3s);
        }
        // Left on the screen, as by a user who looks away; closing it would close the database.
        EXPECT_TRUE(keepass->showsWindow(KeePassXC::unlockDatabase))
            << keepass->windowTitles().join(QStringLiteral(", ")).toStdString();
        EXPECT_EQ(keepass->databaseEntries(), QStringList { KeychainCredentialStore::itemLabel() });
    }
}

// No database open: the default alias is unset, so nothing can be stored. Reading and deleting
// find nothing and show nothing (a search would bring KeePassXC's unlock dialog, which a
// launch has no business showing); signing in brings KeePassXC's own offer of a new database.
// Cancelled, the write ends as `noKeyring` at once.
TEST_F(KeePassXCTest, ClosedDatabaseHoldsNothingAndAWriteOffersANewDatabase)
{
    KeePassXC* keepass = start({ .openDatabase = false });
    if (!keepass)
        GTEST_SKIP() << "KeePassXC: " << m_keepass->failure().toStdString();
    const std::shared_ptr<KeychainCredentialStore> reading = credentials(deadline);
    EXPECT_EQ(runUntilFinished(reading->load(), deadline + 10s), std::nullopt);
    EXPECT_NO_THROW(runUntilFinished(reading->deleteCredential(), deadline + 10s));
    // A dialog asked for would be up by now.
    test::runFor(500ms);
    EXPECT_FALSE(keepass->showsWindow(KeePassXC::unlockDatabase))
        << keepass->windowTitles().join(QStringLiteral(", ")).toStdString();
    EXPECT_FALSE(keepass->showsWindow(KeePassXC::newDatabase))
        << keepass->windowTitles().join(QStringLiteral(", ")).toStdString();

    // A deadline far past the test's own waits: what ends the write is the user's answer.
    const std::shared_ptr<KeychainCredentialStore> signIn = credentials(60s);
    QCoro::Task<> writing = signIn->replace(test::CredentialStoreContract::first());
    ASSERT_TRUE(test::runUntil([&] { return keepass->showsWindow(KeePassXC::newDatabase); }, 30s))
        << keepass->windowTitles().join(QStringLiteral(", ")).toStdString();
    ASSERT_TRUE(keepass->dismiss(KeePassXC::newDatabase));
    try {
        runUntilFinished(std::move(writing), 10s);
        ADD_FAILURE() << "wrote with no database open";
    } catch (const KeychainCredentialStore::Error& error) {
        EXPECT_EQ(error.code(), Code::noKeyring);
    }
}

} // namespace
} // namespace vantro
