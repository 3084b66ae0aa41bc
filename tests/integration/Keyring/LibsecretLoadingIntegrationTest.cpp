// The secret store loads libsecret on its first operation: a process that has not touched the
// keyring has not mapped it, and the store then works against the session's real gnome-keyring
// as another client (secret-tool) sees it. Nothing in this suite calls libsecret directly, so
// the loader did not map it at start-up.
#include "Platform/Secrets/LibsecretSecretItemStore.h"

#include "support/EventLoop.h"
#include "support/MappedLibrary.h"

#include <gtest/gtest.h>

#include <QProcess>

namespace vantro {
namespace {

using test::isMapped;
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
        = secretTool({ "search", "--all", "service", "org.vantro.test.lazy", "account", account });
    if (!listing)
        return 0; // secret-tool fails when nothing matches
    int count = 0;
    for (const QByteArray& line : listing->split('\n'))
        count += line.startsWith('[') ? 1 : 0;
    return count;
}

TEST(LibsecretLoadingIntegrationTest, TheFirstOperationLoadsLibsecretAndReachesTheSessionKeyring)
{
    ASSERT_FALSE(isMapped(VANTRO_LIBSECRET_FILE)) << "mapped before first use: the case shows nothing";
    const SecretItemKey elsewhere { "org.vantro.test.lazy", "written-elsewhere" };
    const SecretItemKey here { "org.vantro.test.lazy", "written-here" };
    // An item another client wrote, without the store's schema.
    ASSERT_TRUE(secretTool({ "store", "--label=Written elsewhere", "service", "org.vantro.test.lazy",
                               "account", "written-elsewhere" },
        "from another client"));
    ASSERT_EQ(itemCount("written-elsewhere"), 1);

    LibsecretSecretItemStore store("org.vantro.test.LazyLoading");
    EXPECT_FALSE(isMapped(VANTRO_LIBSECRET_FILE)) << "a store that has done nothing loads nothing";

    EXPECT_EQ(runUntilFinished(store.load(elsewhere, {})), QByteArray("from another client"));
    EXPECT_TRUE(isMapped(VANTRO_LIBSECRET_FILE));

    runUntilFinished(store.replace(here, { "Written here", "text/plain", "from the store" }, {}));
    EXPECT_EQ(secretTool({ "lookup", "service", "org.vantro.test.lazy", "account", "written-here" }),
        QByteArray("from the store"));
    // Replacing the other client's item leaves one item, the store's: the foreign one is found,
    // recognised as an item and deleted through the loaded functions.
    runUntilFinished(store.replace(elsewhere, { "Replaced", "text/plain", "replaced" }, {}));
    EXPECT_EQ(itemCount("written-elsewhere"), 1);
    EXPECT_EQ(runUntilFinished(store.load(elsewhere, {})), QByteArray("replaced"));

    runUntilFinished(store.remove(elsewhere, {}));
    runUntilFinished(store.remove(here, {}));
    EXPECT_EQ(itemCount("written-elsewhere"), 0);
    EXPECT_EQ(itemCount("written-here"), 0);
    EXPECT_EQ(runUntilFinished(store.load(here, {})), std::nullopt);
}

} // namespace
} // namespace vantro
