// KeePassXC with no database open, as a desktop where it serves the Secret Service before the
// user has made a database: a write brings its new-database wizard, a multi-page form that
// takes a while. In a session of its own: after other KeePassXC instances on the same display
// had answered access requests, KeePassXC 2.7.4 was seen to report the wizard's prompt declined
// at once while the wizard stayed up.
#include "Authentication/KeychainCredentialStore.h"
#include "Platform/Secrets/SecretServiceItemStore.h"

#include "KeePassXC.h"
#include "KeyringTestSupport.h"
#include "support/CredentialStoreContract.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

#include <QDBusConnection>

#include <algorithm>
#include <chrono>
#include <memory>

namespace vantro {
namespace {

using namespace std::chrono_literals;
using test::KeePassXC;
using test::runUntilFinished;
using Code = SecretStoreError::Code;

// How long a write waits for the user here.
constexpr auto deadline = 1500ms;

class KeePassXCWizardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_keepass = std::make_unique<KeePassXC>(KeePassXC::Settings { .openDatabase = false });
        if (m_keepass->failure().isEmpty())
            return;
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            FAIL() << "KeePassXC: " << m_keepass->failure().toStdString();
        GTEST_SKIP() << "KeePassXC: " << m_keepass->failure().toStdString();
    }

    void TearDown() override
    {
        m_keepass.reset();
        test::forgetSecretService();
        if (m_bus) {
            m_bus.reset();
            QDBusConnection::disconnectFromBus(QStringLiteral("this-run"));
        }
    }

    // A store on a connection of this run's own, as the application's.
    std::shared_ptr<KeychainCredentialStore> credentials(std::chrono::milliseconds within)
    {
        if (!m_bus) {
            m_bus = std::make_unique<QDBusConnection>(
                QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("this-run")));
        }
        return std::make_shared<KeychainCredentialStore>(
            std::make_shared<SecretServiceItemStore>(KeychainCredentialStore::schemaName(), within, *m_bus),
            QStringLiteral("com.halvorane.macos"), QStringLiteral("current-session"));
    }

    std::unique_ptr<KeePassXC> m_keepass;
    std::unique_ptr<QDBusConnection> m_bus;
};

// No database open, and the new-database wizard left up past the wait (its multi-page form
// takes a while): a sign-in retried meanwhile stacks no second wizard; it waits for the first,
// which KeePassXC keeps up whatever a client asks, and so is never told to go. Once the user
// closes it, the next write offers one again, and there is only ever one on the screen.
TEST_F(KeePassXCWizardTest, TwoWritesWithNoDatabaseShowOneWizard)
{
    KeePassXC* keepass = m_keepass.get();
    const auto wizards
        = [&] { return keepass->windowTitles().filter(QString::fromUtf8(KeePassXC::newDatabase)).size(); };
    // As the application's launch finds it: nothing stored, nothing asked.
    const std::shared_ptr<KeychainCredentialStore> signIn = credentials(deadline);
    EXPECT_EQ(runUntilFinished(signIn->load(), deadline + 10s), std::nullopt);
    ASSERT_TRUE(test::runUntil([&] { return keepass->showsWindow("KeePassXC"); }, 30s))
        << keepass->windowTitles().join(QStringLiteral(", ")).toStdString();
    for (const char* attempt : { "first", "retried while the wizard is up" }) {
        SCOPED_TRACE(attempt);
        QCoro::Task<> writing = signIn->replace(test::CredentialStoreContract::first());
        qsizetype most = 0;
        ASSERT_TRUE(test::runUntil(
            [&] {
                most = std::max(most, wizards());
                return writing.isReady();
            },
            deadline + 30s));
        try {
            runUntilFinished(std::move(writing), 1s);
            ADD_FAILURE() << "wrote with no database open";
        } catch (const KeychainCredentialStore::Error& error) {
            EXPECT_EQ(error.code(), Code::noKeyring);
        }
        EXPECT_EQ(most, 1) << keepass->windowTitles().join(QStringLiteral(", ")).toStdString();
    }
    // Still up, and still the only one.
    test::runFor(1s);
    EXPECT_EQ(wizards(), 1) << keepass->windowTitles().join(QStringLiteral(", ")).toStdString();

    ASSERT_TRUE(keepass->dismiss(KeePassXC::newDatabase));
    const std::shared_ptr<KeychainCredentialStore> later = credentials(60s);
    QCoro::Task<> writing = later->replace(test::CredentialStoreContract::first());
    ASSERT_TRUE(test::runUntil([&] { return wizards() == 1; }, 30s)) << "the next write offered no database";
    // Only one, however long it stays: KeePassXC sometimes takes this wizard down by itself
    // within a second (its prompt then says declined), which is its own affair.
    qsizetype most = 1;
    for (int look = 0; look < 5; ++look) {
        test::runFor(200ms);
        most = std::max(most, wizards());
    }
    EXPECT_EQ(most, 1) << keepass->windowTitles().join(QStringLiteral(", ")).toStdString();
    ASSERT_TRUE(keepass->dismiss(KeePassXC::newDatabase));
    EXPECT_THROW(runUntilFinished(std::move(writing), 10s), KeychainCredentialStore::Error);
}

} // namespace
} // namespace vantro
