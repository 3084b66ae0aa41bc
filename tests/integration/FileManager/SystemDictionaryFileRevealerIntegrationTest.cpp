/*
 * Checks over a real session bus how the revealer shows a dictionary file: through a file manager
 * when one owns the service name, otherwise by opening the containing folder. The first test plays
 * the file manager itself, on a second connection, while the fixture's callback records folders
 * instead of opening them. Both tests wait for the revealed signal, whose argument tells the two
 * outcomes apart.
 */
#include "Platform/FileManager/SystemDictionaryFileRevealer.h"

#include "support/EventLoop.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QSignalSpy>

namespace vantro {
namespace {

// A file manager on the private session bus, recording what it was asked to show.
class RecordingFileManager final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    QList<QStringList> shownItems;
    QStringList startupIds;

public Q_SLOTS:
    // Called through the bus by name and argument types, so the slot's name and its string list
    // and string parameters are part of the protocol and must not change.
    void ShowItems(const QStringList& uris, const QString& startupId)
    {
        shownItems << uris;
        startupIds << startupId;
    }
};

class SystemDictionaryFileRevealerIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping in SetUp also keeps the test body from running, so the tests may take a
        // connected bus for granted.
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus";
    }

    // A connection of its own, so the file manager answers like another process would.
    QDBusConnection serviceBus()
    {
        return QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("file-manager"));
    }

    // Passed around only as a URL; the tests create no such file.
    const QUrl file = QUrl::fromLocalFile(
        QStringLiteral("/home/user/.local/share/Vantro/Dictionary/Vantro-Dictionary.md"));
    QList<QUrl> openedFolders;
    std::function<bool(const QUrl&)> openFolder = [this](const QUrl& folder) {
        openedFolders << folder;
        return true;
    };
};

TEST_F(SystemDictionaryFileRevealerIntegrationTest, AFileManagerOnTheBusShowsTheFileSelected)
{
    RecordingFileManager manager;
    QDBusConnection bus = serviceBus();
    // The object is registered before the name, so whoever sees the service on the bus also finds
    // the object there.
    ASSERT_TRUE(
        bus.registerObject(SystemDictionaryFileRevealer::path, &manager, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService(SystemDictionaryFileRevealer::service));

    SystemDictionaryFileRevealer revealer(QDBusConnection::sessionBus(), openFolder);
    QSignalSpy revealed(&revealer, &SystemDictionaryFileRevealer::revealed);
    revealer.reveal(file);
    // Runs the event loop while waiting, which the file manager also needs, as it lives in this
    // same thread.
    ASSERT_TRUE(test::runUntil([&] { return revealed.count() == 1; }));
    EXPECT_TRUE(revealed.at(0).at(0).toBool());
    EXPECT_EQ(manager.shownItems, QList<QStringList> { QStringList { file.toString(QUrl::FullyEncoded) } });
    EXPECT_EQ(manager.startupIds, QStringList { QString() });
    EXPECT_TRUE(openedFolders.isEmpty());

    // The name has to go, because the other test asserts that no file manager is registered, and
    // the object must not outlive the local manager.
    bus.unregisterService(SystemDictionaryFileRevealer::service);
    bus.unregisterObject(SystemDictionaryFileRevealer::path);
    QDBusConnection::disconnectFromBus(QStringLiteral("file-manager"));
}

TEST_F(SystemDictionaryFileRevealerIntegrationTest, WithoutAFileManagerTheFolderIsOpenedInstead)
{
    // A file manager already on this bus would take the request and the fallback would not be
    // reached.
    ASSERT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered(
        SystemDictionaryFileRevealer::service));
    SystemDictionaryFileRevealer revealer(QDBusConnection::sessionBus(), openFolder);
    QSignalSpy revealed(&revealer, &SystemDictionaryFileRevealer::revealed);
    revealer.reveal(file);
    ASSERT_TRUE(test::runUntil([&] { return revealed.count() == 1; }));
    // False reports that the file itself was not shown selected, even though opening the folder
    // succeeded.
    EXPECT_FALSE(revealed.at(0).at(0).toBool());
    EXPECT_EQ(openedFolders,
        QList<QUrl> { QUrl::fromLocalFile(QStringLiteral("/home/user/.local/share/Vantro/Dictionary")) });
}

} // namespace
} // namespace vantro

#include "SystemDictionaryFileRevealerIntegrationTest.moc"
