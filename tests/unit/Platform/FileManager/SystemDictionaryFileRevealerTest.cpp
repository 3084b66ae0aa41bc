/*
 * Drives the revealer with a bus that cannot be reached, so that only its fallback is left:
 * opening the containing folder through the callback given to the constructor. The callbacks
 * record the folders instead of opening anything. One test checks the folder and the signal for a
 * local file, the other that URLs which are not local files open nothing.
 */
#include "Platform/FileManager/SystemDictionaryFileRevealer.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QSignalSpy>

namespace vantro {
namespace {

// A connection to a bus that does not exist: the file manager cannot be reached at all.
QDBusConnection unreachableBus()
{
    // Connecting fails without an exception: the returned object is simply not connected.
    return QDBusConnection::connectToBus(
        QStringLiteral("unix:path=/nonexistent/vantro-test-bus"), QStringLiteral("unreachable"));
}

TEST(SystemDictionaryFileRevealer, WithoutABusTheContainingFolderIsOpened)
{
    QList<QUrl> opened;
    SystemDictionaryFileRevealer revealer(unreachableBus(), [&](const QUrl& folder) {
        opened << folder;
        return true;
    });
    QSignalSpy revealed(&revealer, &SystemDictionaryFileRevealer::revealed);
    revealer.reveal(QUrl::fromLocalFile(QStringLiteral("/data/with space/Vantro-Dictionary.md")));
    EXPECT_EQ(opened, QList<QUrl> { QUrl::fromLocalFile(QStringLiteral("/data/with space")) });
    ASSERT_EQ(revealed.count(), 1);
    // The signal carries false although the folder callback returned true.
    EXPECT_FALSE(revealed.at(0).at(0).toBool());
}

TEST(SystemDictionaryFileRevealer, OnlyLocalFilesAreRevealed)
{
    QList<QUrl> opened;
    SystemDictionaryFileRevealer revealer(unreachableBus(), [&](const QUrl& folder) {
        opened << folder;
        return true;
    });
    // A default QUrl has no scheme, so it does not count as a local file either.
    for (const QUrl& url : { QUrl(QStringLiteral("https://example.com/Vantro-Dictionary.md")), QUrl() })
        revealer.reveal(url);
    EXPECT_TRUE(opened.isEmpty());
}

} // namespace
} // namespace vantro
