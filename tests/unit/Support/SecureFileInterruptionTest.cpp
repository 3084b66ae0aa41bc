#include "Support/SecureFile.h"

#include "support/ForkedChild.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <thread>

namespace vantro {
namespace {

using namespace std::chrono_literals;

// Writes killed with SIGKILL at random moments, over and over: every file must hold one
// whole version afterwards, and the next write of a file must leave none of its
// temporaries behind.
constexpr int killCount = 200;
const QStringList fileNames { QStringLiteral("Dictionary.md"), QStringLiteral("events.json"),
    QStringLiteral("profile.bin") };

// One version of a file: a header naming the generation, then up to about 1 MiB of bytes
// that only this generation has, so a mix of two versions or a cut-off version is caught.
QByteArray versionContent(quint64 generation)
{
    QByteArray content = "generation " + QByteArray::number(generation) + '\n';
    const qsizetype fillerSize = 64 * 1024 + static_cast<qsizetype>((generation * 7919) % (960 * 1024));
    content.reserve(content.size() + fillerSize);
    for (qsizetype i = 0; i < fillerSize; ++i)
        content.append(static_cast<char>('a' + (generation + static_cast<quint64>(i) / 4096) % 26));
    return content;
}

// Whether the bytes are exactly one complete version.
bool isWholeVersion(const QByteArray& content)
{
    const qsizetype lineEnd = content.indexOf('\n');
    if (!content.startsWith("generation ") || lineEnd < 0)
        return false;
    bool ok = false;
    const quint64 generation = content.mid(11, lineEnd - 11).toULongLong(&ok);
    return ok && content == versionContent(generation);
}

struct InterruptionCase {
    const char* name;
    bool namedTemporaryOnly;
};

class SecureFileInterruptionTest : public testing::TestWithParam<InterruptionCase> {
protected:
    QString path(const QString& name) const { return m_root + QLatin1Char('/') + name; }

    QStringList entries() const
    {
        return QDir(m_root).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

    QTemporaryDir m_directory;
    // The walk refuses links on the way, so the test works below the resolved path.
    QString m_root = QDir(m_directory.path()).canonicalPath();
};

TEST_P(SecureFileInterruptionTest, KilledWritesLeaveWholeFilesAndTheNextWriteLeavesNoTemporary)
{
    SecureFile::Hooks hooks;
    hooks.namedTemporaryOnly = [named = GetParam().namedTemporaryOnly] { return named; };
    const auto write = [&](const QString& name, quint64 generation) {
        const SecureFileDescriptor directory = SecureFile::openDirectory(m_root);
        SecureFile::writeAt(directory.get(), name, versionContent(generation), 0600, hooks);
    };
    for (const QString& name : fileNames)
        write(name, 0);

    QRandomGenerator random(20261214);
    int killedMidWrite = 0;
    for (int kill = 0; kill < killCount; ++kill) {
        // Each child writes generations of its own, so every version ever written is distinct.
        const quint64 firstGeneration = static_cast<quint64>(kill + 1) * 1'000'000;
        test::ForkedChild writer([&](const std::function<void()>& ready) {
            ready();
            for (quint64 generation = firstGeneration;; ++generation)
                write(fileNames[static_cast<qsizetype>(generation % fileNames.size())], generation);
        });
        ASSERT_TRUE(writer.waitUntilReady(10s));
        std::this_thread::sleep_for(std::chrono::microseconds(random.bounded(20'000)));
        const int status = writer.kill();
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the writer ended by itself with status " << status;
        ++killedMidWrite;

        for (const QString& name : fileNames) {
            const std::optional<QByteArray> content = SecureFile::read(path(name), 4 << 20);
            ASSERT_TRUE(content.has_value()) << name.toStdString() << " vanished after kill " << kill;
            ASSERT_TRUE(isWholeVersion(*content)) << name.toStdString() << " is torn after kill " << kill;
        }
    }
    EXPECT_EQ(killedMidWrite, killCount);

    const QStringList leftBeforeTheNextWrite = entries();
    for (const QString& name : fileNames)
        write(name, 1);
    EXPECT_EQ(entries(), QStringList(fileNames))
        << "temporaries left before the next write: " << leftBeforeTheNextWrite.size() - fileNames.size();
    for (const QString& name : fileNames)
        EXPECT_EQ(SecureFile::read(path(name), 4 << 20), std::optional<QByteArray>(versionContent(1)));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Temporaries, SecureFileInterruptionTest, testing::Values(
    InterruptionCase { "UnnamedWhereTheFileSystemHasThem", false },
    InterruptionCase { "NamedFromTheStart", true }),
    [](const testing::TestParamInfo<InterruptionCase>& info) { return std::string(info.param.name); });
// clang-format on

TEST(SecureFileSweepTest, KeepsATemporaryThatALiveWriterHolds)
{
    QTemporaryDir directory;
    const QString root = QDir(directory.path()).canonicalPath();
    const QString name = QStringLiteral("settings.json");
    const SecureFileDescriptor folder = SecureFile::openDirectory(root);

    // Stops a writer after its temporary is complete and named, while it still holds it.
    bool sawOtherWrite = false;
    SecureFile::Hooks holding;
    holding.namedTemporaryOnly = [] { return true; };
    holding.beforeRename = [&] {
        // Another write of the same file meanwhile must not take the held temporary away.
        SecureFile::writeAt(folder.get(), name, "other", 0600);
        sawOtherWrite = true;
        EXPECT_EQ(QDir(root).entryList(QDir::Files | QDir::Hidden).size(), 2);
    };
    SecureFile::writeAt(folder.get(), name, "held", 0600, holding);
    EXPECT_TRUE(sawOtherWrite);
    EXPECT_EQ(SecureFile::read(root + QLatin1Char('/') + name, 64), std::optional<QByteArray>("held"));
    EXPECT_EQ(QDir(root).entryList(QDir::Files | QDir::Hidden), QStringList { name });
}

TEST(SecureFileSweepTest, RemovesOnlyTheUnheldTemporariesOfTheFileWritten)
{
    QTemporaryDir directory;
    const QString root = QDir(directory.path()).canonicalPath();
    const auto make = [&](const QString& entry) {
        QFile file(root + QLatin1Char('/') + entry);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("stale copy");
    };
    const QString uuid = QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E");
    // Left by a killed writer of the file: swept.
    make(QStringLiteral(".Dictionary.md.") + uuid);
    // Not temporaries of this file: kept.
    const QStringList kept { QStringLiteral(".Dictionary.md.") + uuid.toLower(),
        QStringLiteral(".Dictionary.md.") + uuid + QStringLiteral(".x"),
        QStringLiteral(".Dictionary.md.notauuid"), QStringLiteral(".Dictionary.mdx.") + uuid,
        QStringLiteral(".events.json.") + uuid };
    for (const QString& entry : kept)
        make(entry);

    SecureFile::write("new", root + QStringLiteral("/Dictionary.md"));
    QStringList expected = kept;
    expected.append(QStringLiteral("Dictionary.md"));
    expected.sort();
    EXPECT_EQ(QDir(root).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
}

} // namespace
} // namespace vantro
