// The secret store against the session's real gnome-keyring, seen from another client
// (secret-tool, which goes through libsecret): items either side writes are the other's, and
// the store itself never maps libsecret or GIO. A bus monitor watching every call shows the
// secrets only as ciphertext.
#include "Platform/Secrets/SecretServiceItemStore.h"

#include "support/EventLoop.h"
#include "support/MappedLibrary.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryFile>

#include <chrono>

namespace vantro {
namespace {

using namespace std::chrono_literals;
using test::isMapped;
using test::runUntil;
using test::runUntilFinished;

// Runs secret-tool, another client of the same keyring; its output, or nullopt when it fails.
std::optional<QByteArray> secretTool(const QStringList& arguments, const QByteArray& input = {})
{
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), arguments);
    if (!tool.waitForStarted(20000))
        return std::nullopt;
    tool.write(input);
    tool.closeWriteChannel();
    if (!tool.waitForFinished(20000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return std::nullopt;
    return tool.readAllStandardOutput();
}

// The items with `account` under the test's service, whatever wrote them.
int itemCount(const QString& account)
{
    const std::optional<QByteArray> listing
        = secretTool({ "search", "--all", "service", "org.vantro.test.bus", "account", account });
    if (!listing)
        return 0; // secret-tool fails when nothing matches
    int count = 0;
    for (const QByteArray& line : listing->split('\n'))
        count += line.startsWith('[') ? 1 : 0;
    return count;
}

TEST(SecretServiceStoreIntegrationTest, SharesItemsWithLibsecretClientsWithoutLoadingLibsecret)
{
    const SecretItemKey elsewhere { "org.vantro.test.bus", "written-elsewhere" };
    const SecretItemKey here { "org.vantro.test.bus", "written-here" };
    // An item another client wrote, without the store's schema.
    ASSERT_TRUE(secretTool({ "store", "--label=Written elsewhere", "service", "org.vantro.test.bus", "account",
                               "written-elsewhere" },
        "from another client"));
    ASSERT_EQ(itemCount("written-elsewhere"), 1);

    SecretServiceItemStore store("org.vantro.test.Bus");
    EXPECT_EQ(runUntilFinished(store.load(elsewhere, {})), QByteArray("from another client"));

    runUntilFinished(store.replace(here, { "Written here", "text/plain", "from the store" }, {}));
    EXPECT_EQ(secretTool({ "lookup", "service", "org.vantro.test.bus", "account", "written-here" }),
        QByteArray("from the store"));
    // Written again: still one item, with the new secret.
    runUntilFinished(store.replace(here, { "Written here", "text/plain", "second" }, {}));
    EXPECT_EQ(itemCount("written-here"), 1);
    EXPECT_EQ(runUntilFinished(store.load(here, {})), QByteArray("second"));
    // Replacing the other client's item leaves one item, the store's.
    runUntilFinished(store.replace(elsewhere, { "Replaced", "text/plain", "replaced" }, {}));
    EXPECT_EQ(itemCount("written-elsewhere"), 1);
    EXPECT_EQ(runUntilFinished(store.load(elsewhere, {})), QByteArray("replaced"));
    EXPECT_EQ(secretTool({ "lookup", "service", "org.vantro.test.bus", "account", "written-elsewhere" }),
        QByteArray("replaced"));

    runUntilFinished(store.remove(elsewhere, {}));
    runUntilFinished(store.remove(here, {}));
    runUntilFinished(store.remove(here, {})); // nothing left to remove: still a success
    EXPECT_EQ(itemCount("written-elsewhere"), 0);
    EXPECT_EQ(itemCount("written-here"), 0);
    EXPECT_EQ(runUntilFinished(store.load(here, {})), std::nullopt);

    EXPECT_FALSE(isMapped(VANTRO_LIBSECRET_FILE));
    EXPECT_FALSE(isMapped(VANTRO_LIBGIO_FILE));
}

TEST(SecretServiceStoreIntegrationTest, ABusMonitorSeesOnlyCiphertext)
{
    QTemporaryFile log;
    ASSERT_TRUE(log.open());
    QProcess monitor;
    monitor.setStandardOutputFile(log.fileName());
    monitor.start(QStringLiteral("dbus-monitor"), { QStringLiteral("--session") });
    ASSERT_TRUE(monitor.waitForStarted(20000));
    // The monitor is in place once it reports the name it was given.
    ASSERT_TRUE(runUntil([&] { return QFile(log.fileName()).size() > 0; }, 20s));

    // Printable, so dbus-monitor would print it as a string; its bytes in hex besides.
    const QByteArray secret = "plainly-visible-secret-4711";
    const SecretItemKey key { "org.vantro.test.bus", "monitored" };
    SecretServiceItemStore store("org.vantro.test.Bus");
    runUntilFinished(store.replace(key, { "Monitored", "text/plain", secret }, {}));
    EXPECT_EQ(runUntilFinished(store.load(key, {})), secret);
    runUntilFinished(store.remove(key, {}));

    QFile reading(log.fileName());
    ASSERT_TRUE(runUntil(
        [&] {
            reading.open(QIODevice::ReadOnly);
            const bool seen = reading.readAll().contains("member=GetSecrets");
            reading.close();
            return seen;
        },
        20s));
    monitor.terminate();
    monitor.waitForFinished(5000);
    reading.open(QIODevice::ReadOnly);
    const QByteArray traffic = reading.readAll();
    // The monitor saw the exchange: the writing, the reading and the encrypted session.
    EXPECT_TRUE(traffic.contains("member=CreateItem"));
    EXPECT_TRUE(traffic.contains("dh-ietf1024-sha256-aes128-cbc-pkcs7"));
    EXPECT_FALSE(traffic.contains(secret));
    EXPECT_FALSE(traffic.contains(secret.left(8).toHex(' ')));
    EXPECT_FALSE(traffic.contains("\"plain\""));
}

} // namespace
} // namespace vantro
