/*
 * Exercises SecureFile against real files in a temporary directory: exact content, modes, refused
 * links and entries, size limits, directory creation and failures injected part-way. The fixture
 * gives each test its own root, builds entries with plain Qt and POSIX calls, and inspects the
 * result with helpers that do not go through SecureFile. Refusals are compared by value: errorOf
 * turns the thrown SecureFileError into an optional, and describe prints it when the comparison
 * fails. Many tests finish by listing a whole directory, which is how a leftover temporary file or
 * an unwanted new entry comes to light.
 */
#include "Support/SecureFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace vantro {
namespace {

using Operation = std::function<void()>;

// Sets the process-wide umask for one scope. umask returns the mask it replaces, so the
// constructor stores that value and the destructor puts it back, also when the scope is left by an
// exception.
class UmaskGuard {
public:
    explicit UmaskGuard(mode_t mask)
        : m_previous(::umask(mask))
    {
    }
    ~UmaskGuard() { ::umask(m_previous); }

private:
    mode_t m_previous;
};

// Runs an operation and returns the SecureFileError it throws; any other outcome fails.
std::optional<SecureFileError> errorOf(const Operation& operation)
{
    // The SecureFileError handler stands first so that the broader one sees only other exceptions.
    // Both failing outcomes return an empty optional, which compares unequal to any expected
    // error, so the caller's own check fails as well.
    try {
        operation();
    } catch (const SecureFileError& error) {
        return error;
    } catch (const std::exception& error) {
        ADD_FAILURE() << "unexpected exception: " << error.what();
        return std::nullopt;
    }
    ADD_FAILURE() << "the operation succeeded";
    return std::nullopt;
}

std::string describe(const std::optional<SecureFileError>& error)
{
    if (!error) {
        return "no SecureFileError";
    }
    return std::string(error->what()) + " errno=" + std::to_string(error->systemErrorCode());
}

class SecureFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, so no test runs with an
        // unusable root.
        ASSERT_TRUE(m_directory.isValid());
        // The walk refuses links on the way, so the fixture works below the resolved path.
        m_root = QDir(m_directory.path()).canonicalPath();
    }

    QString path(const QString& relative) const { return m_root + QLatin1Char('/') + relative; }

    // POSIX calls take bytes, not QString. The returned array is a temporary, so its constData may
    // be used only within the same full expression, as the callers below do.
    static QByteArray encodedPath(const QString& path) { return QFile::encodeName(path); }

    // Uses lstat, so a link reports its own mode and not that of its target. The mask 07777 keeps
    // the set-user-ID, set-group-ID and sticky bits, so a comparison with 0700 also fails if one
    // of those is set.
    static mode_t modeOf(const QString& path)
    {
        struct stat status { };
        EXPECT_EQ(::lstat(encodedPath(path).constData(), &status), 0) << path.toStdString();
        return status.st_mode & 07777;
    }

    // Returns the S_IFMT bits of the entry itself, so a link gives S_IFLNK even when it dangles.
    // When lstat fails the result is 0 and no test failure is recorded, unlike in modeOf.
    static mode_t typeOf(const QString& path)
    {
        struct stat status { };
        if (::lstat(encodedPath(path).constData(), &status) != 0) {
            return 0;
        }
        return status.st_mode & S_IFMT;
    }

    // The ASSERT macros leave only this helper when they fail; the calling test carries on with
    // the failure recorded.
    static void makeFile(const QString& path, const QByteArray& content, mode_t mode = 0644)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        ASSERT_EQ(file.write(content), content.size());
        file.close();
        // Creation is subject to the umask, so the mode is set explicitly afterwards: under umask
        // 022 a requested 0666 would otherwise end up as 0644.
        ASSERT_EQ(::chmod(encodedPath(path).constData(), mode), 0);
    }

    static void makeDirectory(const QString& path, mode_t mode = 0755)
    {
        ASSERT_EQ(::mkdir(encodedPath(path).constData(), mode), 0) << path.toStdString();
        // mkdir also applies the umask to its mode argument; the chmod makes the result exact.
        ASSERT_EQ(::chmod(encodedPath(path).constData(), mode), 0);
    }

    // symlink stores the target as text and does not check that it exists, which lets the tests
    // build dangling links.
    static void makeLink(const QString& target, const QString& link)
    {
        ASSERT_EQ(::symlink(encodedPath(target).constData(), encodedPath(link).constData()), 0);
    }

    // Opens through QFile, which follows links, so it must be given the real file whenever a test
    // wants to prove that a target was left alone.
    static QByteArray contentOf(const QString& path)
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        return file.readAll();
    }

    static QString linkTarget(const QString& link)
    {
        return QFile::symLinkTarget(link).isEmpty() ? QString() : QFile(link).symLinkTarget();
    }

    // Hidden brings in dot files, and System brings in FIFOs and broken links, which Qt would
    // otherwise leave out. Sorting by name lets the tests compare against a fixed list.
    static QStringList entriesOf(const QString& directory)
    {
        return QDir(directory).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

    // Removes the tree when the fixture is destroyed. GoogleTest builds a new fixture for each
    // test, so entries never carry over from one test to the next.
    QTemporaryDir m_directory;
    QString m_root;
};

TEST_F(SecureFileTest, WritesAndReadsBackExactBytes)
{
    // The explicit length is needed because the data holds a zero byte, where the plain C string
    // constructor would stop. It adds up as 5 letters, the zero byte, 4 letters, a newline and 6
    // non-ASCII bytes: 17.
    const QByteArray data("first\0line\n\xE4\xB8\xAD\xE6\x96\x87", 17);
    SecureFile::write(
        data, path(QStringLiteral("a/b/file.json")), { .directory = { SecureFile::Creation::all } });
    EXPECT_EQ(SecureFile::read(path(QStringLiteral("a/b/file.json")), 1024), std::optional<QByteArray>(data));
    EXPECT_EQ(SecureFile::regularFileSize(path(QStringLiteral("a/b/file.json"))), std::optional<qint64>(17));
    // The file is the only entry, so the write has left no temporary file beside it.
    EXPECT_EQ(entriesOf(path(QStringLiteral("a/b"))), QStringList { QStringLiteral("file.json") });

    // No creation option is needed this time because the directories exist from the first write.
    SecureFile::write(QByteArray(), path(QStringLiteral("a/b/file.json")));
    // A limit of 0 still admits an empty file. The result must hold a value, since an empty
    // optional stands for a missing file.
    const std::optional<QByteArray> empty = SecureFile::read(path(QStringLiteral("a/b/file.json")), 0);
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->isEmpty());
}

TEST_F(SecureFileTest, ModesHoldWhateverTheUmask)
{
    // The last two masks also take bits from the owner. With 0277 a plain creation with mode 0600
    // would give 0400, and with 0777 it would give 0, so the expected modes can only come from
    // setting them explicitly.
    const mode_t masks[] = { 0000, 0022, 0077, 0277, 0777 };
    int round = 0;
    for (const mode_t mask : masks) {
        SCOPED_TRACE(testing::Message() << "umask 0" << std::oct << mask);
        // A new base for each mask makes every round create its directories and files afresh;
        // reusing one would only test entries made under an earlier mask.
        const QString base = path(QStringLiteral("round%1").arg(round++));
        {
            // The guard covers just the calls under test. Its block ends before the checks, so
            // they run under the normal umask again.
            UmaskGuard guard(mask);
            SecureFile::write("x", base + QStringLiteral("/nested/replaced"),
                { .directory = { SecureFile::Creation::all } });
            // The second write into the same directory asks for 0640, which shows that the mode
            // option is applied to the file while the directory stays at 0700.
            SecureFile::write("x", base + QStringLiteral("/nested/shared"),
                { .mode = 0640, .directory = { SecureFile::Creation::all } });
            SecureFile::append("line\n", base + QStringLiteral("/logs/appended"),
                { .directory = { SecureFile::Creation::all } });
            SecureFile::openDirectory(base + QStringLiteral("/made/by/open"), { SecureFile::Creation::all });
        }
        // The intermediate directories are checked as well as the last ones, because each level
        // that gets created must be private, not just the one that holds the file.
        EXPECT_EQ(modeOf(base), 0700u);
        EXPECT_EQ(modeOf(base + QStringLiteral("/nested")), 0700u);
        EXPECT_EQ(modeOf(base + QStringLiteral("/logs")), 0700u);
        EXPECT_EQ(modeOf(base + QStringLiteral("/made/by/open")), 0700u);
        EXPECT_EQ(modeOf(base + QStringLiteral("/made/by")), 0700u);
        EXPECT_EQ(modeOf(base + QStringLiteral("/nested/replaced")), 0600u);
        EXPECT_EQ(modeOf(base + QStringLiteral("/nested/shared")), 0640u);
        EXPECT_EQ(modeOf(base + QStringLiteral("/logs/appended")), 0600u);
        EXPECT_EQ(contentOf(base + QStringLiteral("/logs/appended")), QByteArray("line\n"));
    }
}

TEST_F(SecureFileTest, ReplacingOrAppendingNarrowsAWiderMode)
{
    // Both files start out readable by group and others, so a result of 0600 shows that the old
    // mode was not carried over.
    makeFile(path(QStringLiteral("replaced")), "old", 0666);
    makeFile(path(QStringLiteral("appended")), "one\n", 0644);

    SecureFile::write("new", path(QStringLiteral("replaced")));
    // The first append meets a file with mode 0644 and narrows it; the second meets one that is
    // already at 0600. Both must keep the existing lines.
    SecureFile::append("two\n", path(QStringLiteral("appended")));
    SecureFile::append("three\n", path(QStringLiteral("appended")));

    EXPECT_EQ(modeOf(path(QStringLiteral("replaced"))), 0600u);
    EXPECT_EQ(contentOf(path(QStringLiteral("replaced"))), QByteArray("new"));
    EXPECT_EQ(modeOf(path(QStringLiteral("appended"))), 0600u);
    EXPECT_EQ(contentOf(path(QStringLiteral("appended"))), QByteArray("one\ntwo\nthree\n"));
}

TEST_F(SecureFileTest, RefusesASymbolicLinkAtTheNameAndLeavesItAlone)
{
    makeFile(path(QStringLiteral("target")), "secret");
    makeLink(path(QStringLiteral("target")), path(QStringLiteral("link")));
    // Nothing named "ghost" is ever created, so this link dangles. An operation that followed it
    // for writing could create the target.
    makeLink(path(QStringLiteral("ghost")), path(QStringLiteral("dangling")));

    // Reading a link is expected to report ELOOP, the code open gives under O_NOFOLLOW when the
    // last component is a link. The other operations report unsafePath, so callers that tell
    // errors apart must expect both forms.
    const struct {
        const char* name;
        std::function<void(const QString&)> operation;
        SecureFileError expected;
    } cases[] = {
        { "read", [](const QString& p) { SecureFile::read(p, 1024); }, SecureFileError::system(ELOOP) },
        { "write", [](const QString& p) { SecureFile::write("replaced", p); },
            SecureFileError::unsafePath() },
        { "append", [](const QString& p) { SecureFile::append("added", p); }, SecureFileError::unsafePath() },
        { "remove", [](const QString& p) { SecureFile::remove(p); }, SecureFileError::unsafePath() },
        { "size", [](const QString& p) { SecureFile::regularFileSize(p); }, SecureFileError::unsafePath() },
    };
    for (const auto& c : cases) {
        for (const QString& link : { QStringLiteral("link"), QStringLiteral("dangling") }) {
            SCOPED_TRACE(std::string(c.name) + " through " + link.toStdString());
            const std::optional<SecureFileError> error = errorOf([&] { c.operation(path(link)); });
            // Comparing the optional with a value is false when it is empty, so an operation that
            // succeeds fails here too.
            EXPECT_TRUE(error == c.expected) << describe(error);
        }
    }
    // The links must still be links: a write that replaced the name would have turned them into
    // regular files, and a remove would have made the type 0.
    EXPECT_EQ(typeOf(path(QStringLiteral("link"))), static_cast<mode_t>(S_IFLNK));
    EXPECT_EQ(QFile::symLinkTarget(path(QStringLiteral("link"))), path(QStringLiteral("target")));
    EXPECT_EQ(typeOf(path(QStringLiteral("dangling"))), static_cast<mode_t>(S_IFLNK));
    EXPECT_EQ(contentOf(path(QStringLiteral("target"))), QByteArray("secret"));
    EXPECT_EQ(modeOf(path(QStringLiteral("target"))), 0644u);
    // The exact list shows that "ghost" was not created through the dangling link and that the
    // refused writes left no temporary file.
    EXPECT_EQ(entriesOf(m_root),
        (QStringList { QStringLiteral("dangling"), QStringLiteral("link"), QStringLiteral("target") }));
}

TEST_F(SecureFileTest, RefusesASymbolicLinkAnywhereOnThePath)
{
    makeDirectory(path(QStringLiteral("real")));
    makeDirectory(path(QStringLiteral("real/inner")));
    makeFile(path(QStringLiteral("real/inner/file")), "old");
    // With the link followed, linked/inner/file would be the existing real/inner/file. The
    // refusals below are therefore caused by the link and not by a missing entry.
    makeLink(path(QStringLiteral("real")), path(QStringLiteral("linked")));

    const SecureFile::DirectoryOptions createAll { SecureFile::Creation::all };
    // The cases put the link in the middle of the path and, for one openDirectory call, at its
    // end, with and without creation. Unlike a link in the file name itself, a link on the way
    // gives read the unsafePath error too.
    const struct {
        const char* name;
        Operation operation;
    } cases[] = {
        { "read", [&] { SecureFile::read(path(QStringLiteral("linked/inner/file")), 1024); } },
        { "write", [&] { SecureFile::write("new", path(QStringLiteral("linked/inner/file"))); } },
        { "write creating",
            [&] {
                SecureFile::write(
                    "new", path(QStringLiteral("linked/fresh/file")), { .directory = createAll });
            } },
        { "append", [&] { SecureFile::append("new", path(QStringLiteral("linked/inner/file"))); } },
        { "remove", [&] { SecureFile::remove(path(QStringLiteral("linked/inner/file"))); } },
        { "size", [&] { SecureFile::regularFileSize(path(QStringLiteral("linked/inner/file"))); } },
        { "open final link", [&] { SecureFile::openDirectory(path(QStringLiteral("linked"))); } },
        { "open through link", [&] { SecureFile::openDirectory(path(QStringLiteral("linked/inner"))); } },
        { "create through link",
            [&] { SecureFile::openDirectory(path(QStringLiteral("linked/made")), createAll); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<SecureFileError> error = errorOf(c.operation);
        EXPECT_TRUE(error == SecureFileError::unsafePath()) << describe(error);
    }
    EXPECT_EQ(typeOf(path(QStringLiteral("linked"))), static_cast<mode_t>(S_IFLNK));
    EXPECT_EQ(contentOf(path(QStringLiteral("real/inner/file"))), QByteArray("old"));
    // "inner" is still alone in the directory behind the link, so the creating cases made neither
    // "fresh" nor "made" there.
    EXPECT_EQ(entriesOf(path(QStringLiteral("real"))), QStringList { QStringLiteral("inner") });
    EXPECT_EQ(entriesOf(path(QStringLiteral("real/inner"))), QStringList { QStringLiteral("file") });
    EXPECT_EQ(modeOf(path(QStringLiteral("real"))), 0755u);
}

// Runs the operation on a worker and gives it five seconds; a blocked open is released by
// opening the FIFO from this side before the test fails, so a regression cannot hang the suite.
std::optional<SecureFileError> errorWithoutBlocking(const Operation& operation, const QString& fifo)
{
    // The worker captures the arguments by reference. That holds because each way out of this
    // function first waits for the worker to finish.
    std::future<std::optional<SecureFileError>> result
        = std::async(std::launch::async, [&] { return errorOf(operation); });
    if (result.wait_for(std::chrono::seconds(5)) == std::future_status::ready) {
        return result.get();
    }
    // On Linux, opening a FIFO for both reading and writing does not block and supplies whichever
    // end the worker's open is waiting for.
    const int release = ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_NONBLOCK);
    // The descriptor stays open until the worker is done, so the end it provides does not vanish
    // while the blocked open is being released. The worker's own result is dropped, and the empty
    // optional makes the caller's comparison fail.
    result.wait();
    if (release >= 0) {
        ::close(release);
    }
    ADD_FAILURE() << "the operation blocked";
    return std::nullopt;
}

TEST_F(SecureFileTest, RefusesEveryEntryThatIsNotARegularFileWithoutBlocking)
{
    // Opening a FIFO normally blocks until the other end is opened, and nobody opens it here. An
    // operation that opens it without precautions would therefore wait forever.
    ASSERT_EQ(::mkfifo(encodedPath(path(QStringLiteral("pipe"))).constData(), 0600), 0);
    makeDirectory(path(QStringLiteral("folder")));
    makeFile(path(QStringLiteral("folder/kept")), "kept");

    const struct {
        const char* name;
        std::function<void(const QString&)> operation;
    } operations[] = {
        { "read", [](const QString& p) { SecureFile::read(p, 1024); } },
        { "write", [](const QString& p) { SecureFile::write("data", p); } },
        { "append", [](const QString& p) { SecureFile::append("data", p); } },
        { "remove", [](const QString& p) { SecureFile::remove(p); } },
        { "size", [](const QString& p) { SecureFile::regularFileSize(p); } },
    };
    for (const QString& entry : { QStringLiteral("pipe"), QStringLiteral("folder") }) {
        for (const auto& op : operations) {
            SCOPED_TRACE(std::string(op.name) + " on " + entry.toStdString());
            // The FIFO is passed for the folder cases as well, where it plays no part in the
            // operation; only a blocked open on the pipe needs it.
            const std::optional<SecureFileError> error
                = errorWithoutBlocking([&] { op.operation(path(entry)); }, path(QStringLiteral("pipe")));
            EXPECT_TRUE(error == SecureFileError::unsafePath()) << describe(error);
        }
    }
    // A write that went as far as its rename would have replaced the pipe with a regular file, so
    // the type is checked and not just the presence of the name.
    EXPECT_EQ(typeOf(path(QStringLiteral("pipe"))), static_cast<mode_t>(S_IFIFO));
    EXPECT_EQ(typeOf(path(QStringLiteral("folder"))), static_cast<mode_t>(S_IFDIR));
    EXPECT_EQ(contentOf(path(QStringLiteral("folder/kept"))), QByteArray("kept"));
    EXPECT_EQ(entriesOf(m_root), (QStringList { QStringLiteral("folder"), QStringLiteral("pipe") }));
}

TEST_F(SecureFileTest, EnforcesTheSizeBound)
{
    const QByteArray hundred(100, 'x');
    makeFile(path(QStringLiteral("data")), hundred);

    // The limit is inclusive: 100 bytes pass with a limit of 100 and are refused with 99.
    EXPECT_EQ(SecureFile::read(path(QStringLiteral("data")), 100), std::optional<QByteArray>(hundred));
    std::optional<SecureFileError> error
        = errorOf([&] { SecureFile::read(path(QStringLiteral("data")), 99); });
    EXPECT_TRUE(error == SecureFileError::oversized()) << describe(error);
    // A negative limit is refused as oversized and does not mean unlimited.
    error = errorOf([&] { SecureFile::read(path(QStringLiteral("data")), -1); });
    EXPECT_TRUE(error == SecureFileError::oversized()) << describe(error);

    // A file that grows between the size check and the read is still refused.
    SecureFile::Hooks grow;
    // The hook takes the file from 100 to 101 bytes. Its QFile is flushed and closed when the
    // lambda returns, so the extra byte is on file before the read continues, and the limit of
    // 100, which held a moment ago, no longer does.
    grow.afterOpenForRead = [&] {
        QFile file(path(QStringLiteral("data")));
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("y");
    };
    error = errorOf([&] { SecureFile::read(path(QStringLiteral("data")), 100, grow); });
    EXPECT_TRUE(error == SecureFileError::oversized()) << describe(error);

    // Larger than one read chunk: the limit holds across chunks too.
    const QByteArray large(3 * SecureFile::readChunkSize + 7, 'z');
    makeFile(path(QStringLiteral("large")), large);
    EXPECT_EQ(
        SecureFile::read(path(QStringLiteral("large")), large.size()), std::optional<QByteArray>(large));
    // One byte less puts the limit inside the last, short chunk.
    error = errorOf([&] { SecureFile::read(path(QStringLiteral("large")), large.size() - 1); });
    EXPECT_TRUE(error == SecureFileError::oversized()) << describe(error);
}

TEST_F(SecureFileTest, ReportsMissingFilesAndMissingDirectoriesDifferently)
{
    // Within an existing directory a missing file is an ordinary answer: read and regularFileSize
    // return an empty optional, and remove returns without throwing.
    EXPECT_EQ(SecureFile::read(path(QStringLiteral("absent")), 10), std::nullopt);
    EXPECT_EQ(SecureFile::regularFileSize(path(QStringLiteral("absent"))), std::nullopt);
    SecureFile::remove(path(QStringLiteral("absent")));

    // Here the parent is what is missing. That is an error with ENOENT even for read and remove,
    // so a caller cannot mistake a wrong directory for an absent file.
    const Operation inMissingDirectory[] = {
        [&] { SecureFile::read(path(QStringLiteral("nowhere/absent")), 10); },
        [&] { SecureFile::write("x", path(QStringLiteral("nowhere/file"))); },
        [&] { SecureFile::append("x", path(QStringLiteral("nowhere/file"))); },
        [&] { SecureFile::remove(path(QStringLiteral("nowhere/file"))); },
    };
    for (const Operation& operation : inMissingDirectory) {
        const std::optional<SecureFileError> error = errorOf(operation);
        EXPECT_TRUE(error == SecureFileError::system(ENOENT)) << describe(error);
    }
    // The write and append cases ran with default options, which create no directories, so
    // "nowhere" must not have appeared.
    EXPECT_TRUE(entriesOf(m_root).isEmpty());
}

TEST_F(SecureFileTest, FailureBeforeTheRenameKeepsTheOldContentAndNoTemporaryFile)
{
    makeFile(path(QStringLiteral("Dictionary.md")), "old content", 0600);
    SecureFile::WriteOptions options;
    // The hook is the last point at which the old file is untouched. Its two entries are the old
    // file and the temporary one, in both writes below.
    options.hooks.beforeRename = [&] {
        // The new content exists only under a temporary name at this point.
        EXPECT_EQ(entriesOf(m_root).size(), 2);
        throw std::runtime_error("injected");
    };

    EXPECT_THROW(
        SecureFile::write("new content", path(QStringLiteral("Dictionary.md")), options), std::runtime_error);
    // The throw has to remove the temporary file on its way out, leaving the old content under its
    // name.
    EXPECT_EQ(contentOf(path(QStringLiteral("Dictionary.md"))), QByteArray("old content"));
    EXPECT_EQ(entriesOf(m_root), QStringList { QStringLiteral("Dictionary.md") });

    // The target does not exist this time, so the failed write must not leave "fresh.md" behind
    // either.
    EXPECT_THROW(
        SecureFile::write("new content", path(QStringLiteral("fresh.md")), options), std::runtime_error);
    EXPECT_EQ(entriesOf(m_root), QStringList { QStringLiteral("Dictionary.md") });
}

TEST_F(SecureFileTest, FailureAfterTheRenameKeepsTheNewContentAndReportsTheError)
{
    makeFile(path(QStringLiteral("events.json")), "old", 0600);
    SecureFile::WriteOptions options;
    // Starts at a value no open descriptor can have, so the later check for at least 0 proves that
    // the hook ran and was given a descriptor.
    int syncedDirectory = -1;
    options.hooks.beforeDirectorySync = [&](int directory) {
        syncedDirectory = directory;
        throw std::runtime_error("injected");
    };

    EXPECT_THROW(SecureFile::write("new", path(QStringLiteral("events.json")), options), std::runtime_error);
    EXPECT_GE(syncedDirectory, 0);
    // The rename has already happened and is not undone. A caller that catches an error from write
    // may therefore find either the old or the new content, depending on where it failed.
    EXPECT_EQ(contentOf(path(QStringLiteral("events.json"))), QByteArray("new"));
    EXPECT_EQ(entriesOf(m_root), QStringList { QStringLiteral("events.json") });
}

TEST_F(SecureFileTest, RemovesOnlyWhenNothingFailsBeforeTheUnlink)
{
    makeFile(path(QStringLiteral("marker")), "m");
    SecureFile::Hooks failing;
    // Throws just before the name would be removed, so the file must survive with its content.
    failing.beforeUnlink = [] { throw std::runtime_error("injected"); };
    EXPECT_THROW(SecureFile::remove(path(QStringLiteral("marker")), failing), std::runtime_error);
    EXPECT_EQ(contentOf(path(QStringLiteral("marker"))), QByteArray("m"));

    // The same call without the hook succeeds, which shows that only the injected failure kept the
    // file.
    SecureFile::remove(path(QStringLiteral("marker")));
    EXPECT_TRUE(entriesOf(m_root).isEmpty());
}

TEST_F(SecureFileTest, CreatesOnlyTheDirectoriesTheCallerAllows)
{
    makeDirectory(path(QStringLiteral("existing")), 0755);

    // Default options create nothing, so a missing directory is reported as ENOENT.
    std::optional<SecureFileError> error
        = errorOf([&] { SecureFile::openDirectory(path(QStringLiteral("missing"))); });
    EXPECT_TRUE(error == SecureFileError::system(ENOENT)) << describe(error);
    error = errorOf([&] {
        // finalOnly creates the last component alone. "missing" is the parent of "final" and does
        // not exist, so the call fails, and the listing below shows that it created neither.
        SecureFile::openDirectory(path(QStringLiteral("missing/final")), { SecureFile::Creation::finalOnly });
    });
    EXPECT_TRUE(error == SecureFileError::system(ENOENT)) << describe(error);
    EXPECT_EQ(entriesOf(m_root), QStringList { QStringLiteral("existing") });

    // With the parent in place the same option succeeds. The new directory gets 0700 while the
    // parent keeps its 0755.
    SecureFile::openDirectory(path(QStringLiteral("existing/final")), { SecureFile::Creation::finalOnly });
    EXPECT_EQ(modeOf(path(QStringLiteral("existing/final"))), 0700u);
    EXPECT_EQ(modeOf(path(QStringLiteral("existing"))), 0755u);

    // An existing directory keeps its mode unless the caller asks for a private one; the
    // directories on the way keep theirs in any case.
    makeDirectory(path(QStringLiteral("existing/open")), 0755);
    SecureFile::openDirectory(path(QStringLiteral("existing/open")));
    EXPECT_EQ(modeOf(path(QStringLiteral("existing/open"))), 0755u);
    // restrictMode narrows just the last directory, from 0755 to 0700. The descriptor is kept in a
    // variable because the relative calls further down need it open.
    const SecureFileDescriptor directory
        = SecureFile::openDirectory(path(QStringLiteral("existing/open")), { .restrictMode = true });
    EXPECT_EQ(modeOf(path(QStringLiteral("existing/open"))), 0700u);
    EXPECT_EQ(modeOf(path(QStringLiteral("existing"))), 0755u);

    // The handed-over descriptor is a directory that relative operations can use.
    struct stat status { };
    ASSERT_EQ(::fstat(directory.get(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    // The relative calls take the descriptor, then a single name, then the data, whereas write and
    // append take the data first.
    SecureFile::writeAt(directory.get(), QStringLiteral("relative"), "r");
    // A limit of 1 is exactly the size of the content.
    EXPECT_EQ(
        SecureFile::readAt(directory.get(), QStringLiteral("relative"), 1), std::optional<QByteArray>("r"));
    SecureFile::appendAt(directory.get(), QStringLiteral("relative"), "s");
    EXPECT_EQ(contentOf(path(QStringLiteral("existing/open/relative"))), QByteArray("rs"));
    SecureFile::removeAt(directory.get(), QStringLiteral("relative"));
    EXPECT_TRUE(entriesOf(path(QStringLiteral("existing/open"))).isEmpty());
}

TEST_F(SecureFileTest, RefusesUnusableNamesAndPaths)
{
    // Each of these fails to name one entry inside a directory. The embedded zero character
    // matters because a C string ends there: "a", zero, "b" would reach the system as "a".
    const QString badNames[] = { QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("a/b"),
        QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b") };
    for (const QString& name : badNames) {
        SCOPED_TRACE(name.toStdString());
        const std::optional<SecureFileError> error = errorOf([&] { SecureFile::safeName(name); });
        EXPECT_TRUE(error == SecureFileError::unsafePath()) << describe(error);
    }
    // A leading dot and a space are allowed, and an accepted name comes back unchanged.
    EXPECT_EQ(SecureFile::safeName(QStringLiteral(".hidden name")), QStringLiteral(".hidden name"));

    makeDirectory(path(QStringLiteral("sub")));
    // Covers an empty path, the root, which has no file name, a relative path, dot components and
    // an embedded zero. "sub" exists, so sub/../file would resolve to a place inside the root, yet
    // it is refused for its form and not for a missing entry.
    const QString badPaths[] = { QString(), QStringLiteral("/"), QStringLiteral("relative/file"),
        path(QStringLiteral("sub/../file")), path(QStringLiteral("sub/./file")),
        path(QStringLiteral("sub/..")), path(QStringLiteral("sub/a")) + QChar(u'\0') + QStringLiteral("b") };
    for (const QString& bad : badPaths) {
        SCOPED_TRACE(bad.toStdString());
        std::optional<SecureFileError> error = errorOf([&] { SecureFile::read(bad, 10); });
        EXPECT_TRUE(error == SecureFileError::unsafePath()) << describe(error);
        // Creation is allowed in full here, so a missing directory cannot be the reason for the
        // error, and the listings below show that the refusal came before anything was created.
        error = errorOf([&] { SecureFile::write("x", bad, { .directory = { SecureFile::Creation::all } }); });
        EXPECT_TRUE(error == SecureFileError::unsafePath()) << describe(error);
    }
    EXPECT_EQ(entriesOf(m_root), QStringList { QStringLiteral("sub") });
    EXPECT_TRUE(entriesOf(path(QStringLiteral("sub"))).isEmpty());
}

} // namespace
} // namespace vantro
