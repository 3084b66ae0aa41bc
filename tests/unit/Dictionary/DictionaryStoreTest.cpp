/*
 * Runs the dictionary store against real files in a temporary directory, mostly with the secure
 * file system and in two tests with wrappers that make a write fail or wait. Saving turns a list
 * into a Markdown table and writes it to a private file, creating the folders above it; loading
 * reads it back. Trouble with files and folders arrives as a DictionaryStoreError, while the
 * errors of the codec pass through as a DictionaryMarkdownError. The tests check these errors as
 * well as what is left on the disk afterwards.
 */
#include "Dictionary/DictionaryStore.h"
#include "Dictionary/DictionaryMarkdownError.h"
#include "Dictionary/DictionaryStoreError.h"
#include "Dictionary/SecureDictionaryFileSystem.h"
#include "Support/SecureFile.h"

#include "DictionaryTestSupport.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace vantro {
namespace {

using test::runUntilFinished;
using testing_support::entry;

// The exact bytes of a dictionary without entries. Tests append rows to it to build a valid file
// by hand, and compare it with what the store creates.
const QByteArray emptyTable
    = "<!-- vantro-dictionary-schema: 1 -->\n\n| wrong | correct | enabled |\n| --- | --- | --- |\n";

// The secure file system with a failure injected just before the rename of a write.
class FailingRenameFileSystem final : public DictionaryFileSystem {
public:
    bool fileExists(const QString& path) const override { return m_base.fileExists(path); }
    std::optional<QByteArray> readData(const QString& path, qint64 maximumBytes) const override
    {
        return m_base.readData(path, maximumBytes);
    }
    // Skips the wrapped file system and calls the secure write directly, because the hook has to
    // be passed in its options. The exception comes when the new content is prepared but the
    // target has not yet been replaced.
    void writeData(const QByteArray& data, const QString& path) override
    {
        SecureFile::WriteOptions options;
        options.hooks.beforeRename = [] { throw std::runtime_error("injected"); };
        SecureFile::write(data, path, options);
    }
    void createDirectory(const QString& path) override { m_base.createDirectory(path); }

private:
    SecureDictionaryFileSystem m_base;
};

// Runs the operation and returns the error it throws, if it has the expected type. Success or
// another standard exception is recorded as a test failure and gives an empty optional, which also
// compares unequal to the error the caller expects.
template <typename Error, typename Operation> std::optional<Error> errorOf(Operation&& operation)
{
    try {
        operation();
    } catch (const Error& error) {
        return error;
    } catch (const std::exception& error) {
        ADD_FAILURE() << "unexpected exception: " << error.what();
        return std::nullopt;
    }
    ADD_FAILURE() << "the operation succeeded";
    return std::nullopt;
}

class DictionaryStoreTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_temporary.isValid());
        // Resolves links in the temporary path itself. The store gives its production path with
        // links resolved, so a comparison with an unresolved root could fail.
        m_root = QDir(m_temporary.path()).canonicalPath();
    }

    QString path(const QString& relative) const { return m_root + QLatin1Char('/') + relative; }
    // The folders in this path do not exist at first; a test or the store has to create them.
    QString filePath() const { return path(QStringLiteral("Vantro/Dictionary/Vantro-Dictionary.md")); }

    // Without a file system argument the store gets the real secure one.
    DictionaryStore storeAt(
        const QString& file, std::unique_ptr<DictionaryFileSystem> fileSystem = nullptr) const
    {
        return DictionaryStore(QUrl::fromLocalFile(file),
            fileSystem ? std::move(fileSystem) : std::make_unique<SecureDictionaryFileSystem>());
    }

    static void writeFile(const QString& file, const QByteArray& content)
    {
        // Creates the parent folders with default permissions, unlike the store, which makes them
        // private.
        QDir().mkpath(QFileInfo(file).path());
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(content);
    }

    static QByteArray readFile(const QString& file)
    {
        QFile in(file);
        // A non-fatal check, since the fatal ASSERT macros return without a value and cannot be
        // used in a function that returns one.
        EXPECT_TRUE(in.open(QIODevice::ReadOnly)) << file.toStdString();
        return in.readAll();
    }

    static mode_t modeOf(const QString& file)
    {
        // lstat looks at the entry itself and does not follow a link. The mask removes the file
        // type, so 0100600 becomes 0600.
        struct stat status { };
        EXPECT_EQ(::lstat(QFile::encodeName(file).constData(), &status), 0);
        return status.st_mode & 07777;
    }

    // Lists all entries below the root, hidden ones and special files included, so a leftover
    // temporary file would show up. The result is sorted because a directory has no fixed order.
    QStringList everything() const
    {
        QStringList found;
        QDirIterator it(m_root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
            QDirIterator::Subdirectories);
        while (it.hasNext()) {
            found.append(it.next().mid(m_root.size()));
        }
        found.sort();
        return found;
    }

    QTemporaryDir m_temporary;
    QString m_root;
};

TEST_F(DictionaryStoreTest, LoadsTheEmptyDocumentWhenNothingExistsAndCreatesNothing)
{
    DictionaryStore store = storeAt(filePath());
    EXPECT_EQ(runUntilFinished(store.load()), VantroDictionaryDocument::empty());
    // Loading creates neither the file nor the folders above it.
    EXPECT_TRUE(everything().isEmpty());
}

TEST_F(DictionaryStoreTest, SavesAndLoadsThroughAPrivateFile)
{
    DictionaryStore store = storeAt(filePath());
    const QList<VantroDictionaryEntry> entries { entry("因该", "应该"), entry("teh", "the", false) };
    runUntilFinished(store.save(entries));
    // File and folders are open to their owner alone, including the upper folder, which the save
    // had to create as well.
    EXPECT_EQ(modeOf(filePath()), 0600u);
    EXPECT_EQ(modeOf(path(QStringLiteral("Vantro/Dictionary"))), 0700u);
    EXPECT_EQ(modeOf(path(QStringLiteral("Vantro"))), 0700u);
    const VantroDictionaryDocument document = runUntilFinished(store.load());
    EXPECT_EQ(document.entries, entries);
    EXPECT_EQ(document.skippedLineCount, 0);
    EXPECT_EQ(store.fileURL(), QUrl::fromLocalFile(filePath()));
}

TEST_F(DictionaryStoreTest, ReportsWhatCannotBeRead)
{
    DictionaryStore store = storeAt(filePath());

    // A folder at the file's path.
    QDir().mkpath(filePath());
    // A folder at the path is not the same as a missing file: it must be reported and not be taken
    // for an empty dictionary.
    std::optional<DictionaryStoreError> storeError
        = errorOf<DictionaryStoreError>([&] { runUntilFinished(store.load()); });
    EXPECT_TRUE(storeError == DictionaryStoreError(DictionaryStoreError::Code::readFailed));
    QDir(filePath()).removeRecursively();

    // Bytes that are not UTF-8 reach the codec, which names the problem.
    writeFile(filePath(), emptyTable + "| \xFF | b | true |\n");
    // The byte 0xFF cannot occur in UTF-8. The file can be read, so the error of the codec arrives
    // unchanged and is not turned into readFailed.
    std::optional<DictionaryMarkdownError> codecError
        = errorOf<DictionaryMarkdownError>([&] { runUntilFinished(store.load()); });
    EXPECT_TRUE(codecError == DictionaryMarkdownError::invalidUTF8());
}

TEST_F(DictionaryStoreTest, ReportsAnUnreadableFile)
{
    if (::geteuid() == 0) {
        GTEST_SKIP() << "permission bits do not stop the superuser";
    }
    writeFile(filePath(), emptyTable);
    // With mode 0 the file exists but cannot be opened, which also has to differ from a missing
    // file.
    ASSERT_EQ(::chmod(QFile::encodeName(filePath()).constData(), 0), 0);
    DictionaryStore store = storeAt(filePath());
    const std::optional<DictionaryStoreError> error
        = errorOf<DictionaryStoreError>([&] { runUntilFinished(store.load()); });
    EXPECT_TRUE(error == DictionaryStoreError(DictionaryStoreError::Code::readFailed));
}

TEST_F(DictionaryStoreTest, NeverFollowsALinkNorWaitsOnAFifoNorReadsAnOversizedFile)
{
    const QString outside = path(QStringLiteral("outside.md"));
    // A valid dictionary outside the folder. If the link were followed, the load would succeed and
    // errorOf would record a failure.
    writeFile(outside, emptyTable + "| secret | leaked | true |\n");
    QDir().mkpath(path(QStringLiteral("Vantro/Dictionary")));
    DictionaryStore store = storeAt(filePath());

    // A symbolic link at the file's name is refused and stays.
    ASSERT_EQ(
        ::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(filePath()).constData()), 0);
    std::optional<DictionaryStoreError> error
        = errorOf<DictionaryStoreError>([&] { runUntilFinished(store.load()); });
    EXPECT_TRUE(error == DictionaryStoreError(DictionaryStoreError::Code::readFailed));
    // The link still points to its target, so the refused load neither removed nor replaced it.
    EXPECT_EQ(QFileInfo(filePath()).symLinkTarget(), outside);
    ASSERT_EQ(::unlink(QFile::encodeName(filePath()).constData()), 0);

    // A FIFO at the name, directly or behind a link: refused at once.
    const QString fifo = path(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The first round puts a FIFO at the name itself, the second a link that leads to one.
    for (const bool throughLink : { false, true }) {
        if (throughLink) {
            ASSERT_EQ(
                ::symlink(QFile::encodeName(fifo).constData(), QFile::encodeName(filePath()).constData()), 0);
        } else {
            ASSERT_EQ(::mkfifo(QFile::encodeName(filePath()).constData(), 0600), 0);
        }
        // Opening a FIFO for reading normally blocks until a writer appears. The load therefore
        // runs on its own thread, and the test gives it five seconds.
        auto pending = std::async(std::launch::async,
            [&] { return errorOf<DictionaryStoreError>([&] { runUntilFinished(store.load()); }); });
        if (pending.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            // Release the blocked reader before failing, so the suite cannot hang.
            const int writer = ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_NONBLOCK);
            // Opening for reading and writing without blocking gives the stuck reader its other
            // end. Both descriptors stay open until the wait is over, as the reader might
            // otherwise miss them.
            const int direct = ::open(QFile::encodeName(filePath()).constData(), O_RDWR | O_NONBLOCK);
            pending.wait();
            ::close(writer);
            ::close(direct);
            FAIL() << "loading blocked on a FIFO";
        }
        EXPECT_TRUE(pending.get() == DictionaryStoreError(DictionaryStoreError::Code::readFailed));
        // Frees the name for the next round and for the files written below.
        ASSERT_EQ(::unlink(QFile::encodeName(filePath()).constData()), 0);
    }

    // A file far beyond the limit is refused by its size, without being read into memory;
    // one byte over the codec's limit is refused by the codec.
    for (const qint64 size : { qint64(DictionaryMarkdownCodec::maximumFileBytes) + 1, qint64(1) << 33 }) {
        writeFile(filePath(), QByteArray());
        // Growing an empty file with truncate sets its size without writing the content, so the 8
        // GiB case need not fill the disk.
        ASSERT_EQ(::truncate(QFile::encodeName(filePath()).constData(), static_cast<off_t>(size)), 0);
        const std::optional<DictionaryMarkdownError> codecError
            = errorOf<DictionaryMarkdownError>([&] { runUntilFinished(store.load()); });
        EXPECT_TRUE(codecError == DictionaryMarkdownError::oversizedFile()) << size;
    }
}

TEST_F(DictionaryStoreTest, ReportsWhatCannotBeWrittenAndKeepsTheOldFile)
{
    // A parent that is a file.
    writeFile(path(QStringLiteral("Vantro")), "a file");
    DictionaryStore blocked = storeAt(filePath());
    // "Vantro" is a plain file here, so the folder "Vantro/Dictionary" cannot be created below it.
    // Saving and ensuring the file both need that folder and report the same error.
    std::optional<DictionaryStoreError> error
        = errorOf<DictionaryStoreError>([&] { runUntilFinished(blocked.save({ entry("a", "b") })); });
    EXPECT_TRUE(error == DictionaryStoreError(DictionaryStoreError::Code::directoryCreationFailed));
    error = errorOf<DictionaryStoreError>([&] { runUntilFinished(blocked.ensureFileExists()); });
    EXPECT_TRUE(error == DictionaryStoreError(DictionaryStoreError::Code::directoryCreationFailed));
    EXPECT_EQ(readFile(path(QStringLiteral("Vantro"))), QByteArray("a file"));

    // A write that fails before its rename leaves the previous file and no temporary file.
    const QString file = path(QStringLiteral("data/Vantro-Dictionary.md"));
    writeFile(file, emptyTable + "| old | entry | true |\n");
    DictionaryStore failing = storeAt(file, std::make_unique<FailingRenameFileSystem>());
    error = errorOf<DictionaryStoreError>([&] { runUntilFinished(failing.save({ entry("new", "entry") })); });
    // The store turns the runtime_error of the hook into its own writeFailed.
    EXPECT_TRUE(error == DictionaryStoreError(DictionaryStoreError::Code::writeFailed));
    EXPECT_EQ(readFile(file), emptyTable + "| old | entry | true |\n");
    // Hidden names are listed too, so a temporary file starting with a dot would be found.
    EXPECT_EQ(
        QDir(path(QStringLiteral("data"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList { QStringLiteral("Vantro-Dictionary.md") });
}

TEST_F(DictionaryStoreTest, ReportsAReadOnlyFolderAndKeepsTheOldFile)
{
    if (::geteuid() == 0) {
        GTEST_SKIP() << "permission bits do not stop the superuser";
    }
    writeFile(filePath(), emptyTable + "| old | entry | true |\n");
    const QByteArray folder = QFile::encodeName(path(QStringLiteral("Vantro/Dictionary")));
    // Mode 0500 allows reading and entering the folder but not creating or renaming anything in
    // it, and a replacement of the file needs both.
    ASSERT_EQ(::chmod(folder.constData(), 0500), 0);
    DictionaryStore store = storeAt(filePath());
    // The error is only stored here and checked after the folder is writable again, so the
    // permissions are restored whatever the outcome and the temporary directory can be removed.
    const std::optional<DictionaryStoreError> error
        = errorOf<DictionaryStoreError>([&] { runUntilFinished(store.save({ entry("new", "entry") })); });
    ::chmod(folder.constData(), 0700);
    EXPECT_TRUE(error == DictionaryStoreError(DictionaryStoreError::Code::writeFailed));
    EXPECT_EQ(readFile(filePath()), emptyTable + "| old | entry | true |\n");
}

TEST_F(DictionaryStoreTest, SavingAnInvalidListTouchesNothing)
{
    DictionaryStore store = storeAt(filePath());
    const std::optional<DictionaryMarkdownError> error = errorOf<DictionaryMarkdownError>([&] {
        runUntilFinished(store.save({ entry("a", "b"), entry("c", "c") }));
    });
    // The index counts from zero: "a" with "b" is valid, and the second entry has two equal terms.
    // The list is checked before anything is created, so not even the folders exist afterwards.
    EXPECT_TRUE(error == DictionaryMarkdownError::invalidEntry(1));
    EXPECT_TRUE(everything().isEmpty());
}

TEST_F(DictionaryStoreTest, EnsuresTheFileExistsWithoutTouchingAnExistingOne)
{
    DictionaryStore store = storeAt(filePath());
    EXPECT_EQ(runUntilFinished(store.ensureFileExists()), QUrl::fromLocalFile(filePath()));
    EXPECT_EQ(readFile(filePath()), emptyTable);
    EXPECT_EQ(modeOf(filePath()), 0600u);
    EXPECT_EQ(modeOf(path(QStringLiteral("Vantro/Dictionary"))), 0700u);

    // Content that is no dictionary shows that an existing file is neither parsed nor replaced;
    // its address is returned all the same.
    writeFile(filePath(), "not a dictionary");
    EXPECT_EQ(runUntilFinished(store.ensureFileExists()), QUrl::fromLocalFile(filePath()));
    EXPECT_EQ(readFile(filePath()), QByteArray("not a dictionary"));
}

// A disk that takes its time to sync: the write waits until the test lets it finish.
class SlowSyncFileSystem final : public DictionaryFileSystem {
public:
    explicit SlowSyncFileSystem(std::shared_future<void> synced)
        : m_synced(std::move(synced))
    {
    }
    bool fileExists(const QString& path) const override { return m_base.fileExists(path); }
    std::optional<QByteArray> readData(const QString& path, qint64 maximumBytes) const override
    {
        return m_base.readData(path, maximumBytes);
    }
    void writeData(const QByteArray& data, const QString& path) override
    {
        // The data is written first and the wait comes after it. The file is thus already in place
        // while the save still counts as unfinished.
        m_base.writeData(data, path);
        m_synced.wait();
    }
    void createDirectory(const QString& path) override { m_base.createDirectory(path); }

private:
    SecureDictionaryFileSystem m_base;
    // Shared, so that the future can be copied and waited on more than once. The test keeps the
    // promise that ends the wait.
    std::shared_future<void> m_synced;
};

// Sets the flag after the save has come back, which makes its end visible from outside. Both
// parameters are references, so the store and the flag must outlive the coroutine.
QCoro::Task<> saveAndNote(DictionaryStore& store, bool& finished)
{
    co_await store.save({ entry("a", "b") });
    finished = true;
}

TEST_F(DictionaryStoreTest, ASaveWaitsForTheDiskOffTheMainThread)
{
    std::promise<void> sync;
    DictionaryStore store
        = storeAt(filePath(), std::make_unique<SlowSyncFileSystem>(sync.get_future().share()));
    bool finished = false;
    // The write now waits for a promise that this thread fulfils further down. If the write ran on
    // this thread, the call would never return.
    auto saving = saveAndNote(store, finished);

    // The main thread keeps turning while the disk syncs.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    // A tick every 10 ms gives about 20 in the 200 ms window. Five are enough for the check, which
    // leaves room for a slow machine.
    ticker.start(10);
    test::runFor(std::chrono::milliseconds(200));
    EXPECT_GE(ticks, 5);
    EXPECT_FALSE(finished);

    // Lets the write return; the event loop then resumes the coroutine, which sets the flag.
    sync.set_value();
    EXPECT_TRUE(test::runUntil([&] { return finished; }));
    // The load does not go through writeData, so nothing holds it back.
    EXPECT_EQ(runUntilFinished(store.load()).entries.size(), 1);
}

TEST_F(DictionaryStoreTest, PlacesTheProductionFileBelowTheResolvedDataDirectory)
{
    QDir().mkpath(path(QStringLiteral("real-data")));
    ASSERT_EQ(::symlink(QFile::encodeName(path(QStringLiteral("real-data"))).constData(),
                  QFile::encodeName(path(QStringLiteral("linked-data"))).constData()),
        0);
    // The link is replaced by the folder it leads to, so the path given to the store does not
    // contain it.
    EXPECT_EQ(DictionaryStore::productionFileURL(path(QStringLiteral("linked-data"))),
        QUrl::fromLocalFile(path(QStringLiteral("real-data/Vantro/Dictionary/Vantro-Dictionary.md"))));
    // This folder does not exist, so there is no link to resolve and the path stays as given.
    EXPECT_EQ(DictionaryStore::productionFileURL(path(QStringLiteral("missing"))),
        QUrl::fromLocalFile(path(QStringLiteral("missing/Vantro/Dictionary/Vantro-Dictionary.md"))));
    // A linked home whose data folder does not exist yet still resolves through the link.
    EXPECT_EQ(DictionaryStore::productionFileURL(path(QStringLiteral("linked-data/.local/share"))),
        QUrl::fromLocalFile(
            path(QStringLiteral("real-data/.local/share/Vantro/Dictionary/Vantro-Dictionary.md"))));
}

} // namespace
} // namespace vantro
