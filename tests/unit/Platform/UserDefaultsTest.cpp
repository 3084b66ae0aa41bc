/*
 * Checks one settings contract against two stores, one in memory and one in a JSON file, then
 * checks what only the file can show. The contract tests write through defaults() and read through
 * reopened(), which for the file means a second object that knows only what reached the disk. The
 * file tests cover the format on disk, damaged content, private file modes, and places where the
 * file must not be touched. Each test has its own temporary directory or memory store, so none
 * depends on another.
 */
#include "Platform/Defaults/InMemoryUserDefaults.h"
#include "Platform/Defaults/QSettingsUserDefaults.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <functional>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace vantro {
namespace {

// Each backend gives a domain to write to and a way to look at it again as a later run
// would: for the file a new object over the same file, for memory the same object.
class InMemoryBackend {
public:
    UserDefaultsStoring& defaults() { return m_defaults; }
    // Memory does not outlast its object, so a later look can only be at the same one.
    UserDefaultsStoring& reopened() { return m_defaults; }

private:
    InMemoryUserDefaults m_defaults;
};

// The order of the members matters. The directory must exist before the path is built from it, and
// it is destroyed last, after both stores that use the path.
class FileBackend {
public:
    // The folders config and Vantro do not exist yet, so the first write also has to create them.
    FileBackend()
        : m_path(m_directory.filePath(QStringLiteral("config/Vantro/com.halvorane.macos.json")))
        , m_defaults(std::make_unique<QSettingsUserDefaults>(m_path))
    {
    }
    UserDefaultsStoring& defaults() { return *m_defaults; }
    // Each call destroys the object from the call before, so a reference from an earlier call must
    // not be used afterwards. The first store stays alive beside it.
    UserDefaultsStoring& reopened()
    {
        m_reopened = std::make_unique<QSettingsUserDefaults>(m_path);
        return *m_reopened;
    }
    const QString& path() const { return m_path; }

private:
    QTemporaryDir m_directory;
    QString m_path;
    std::unique_ptr<QSettingsUserDefaults> m_defaults;
    std::unique_ptr<QSettingsUserDefaults> m_reopened;
};

template <typename Backend> class UserDefaultsContractTest : public ::testing::Test {
protected:
    // Tests reach this as this->backend, because the base class depends on the template parameter
    // and a bare name would not be found.
    Backend backend;
};

using Backends = ::testing::Types<InMemoryBackend, FileBackend>;
TYPED_TEST_SUITE(UserDefaultsContractTest, Backends);

// Values that trip the usual settings formats: one-element and empty lists, text that looks
// like a list or a format marker, bytes that are not text, extreme integers.
std::vector<UserDefaultsValue> awkwardValues()
{
    // The second entry needs its length, since it begins with a zero byte. The 12 counts the
    // eleven bytes written plus the literal's closing zero. The strings "42" and "true" must come
    // back as strings, not as an integer or a boolean, and the empty bytes, string and list must
    // stay distinct from each other and from a missing key.
    return {
        UserDefaultsValue(QByteArray("{\"key\":{\"function\":{}},\"modifiers\":[]}")),
        UserDefaultsValue(QByteArray("\x00\xff\x01 binary\n", 12)),
        UserDefaultsValue(QByteArray()),
        UserDefaultsValue(QStringLiteral("smart")),
        UserDefaultsValue(QString()),
        UserDefaultsValue(QStringLiteral("a, b; c = d")),
        UserDefaultsValue(QStringLiteral("@ByteArray(x)")),
        UserDefaultsValue(QStringLiteral("  padded\nline\ttab  ")),
        UserDefaultsValue(QStringLiteral("42")),
        UserDefaultsValue(QStringLiteral("true")),
        UserDefaultsValue(QString::fromUtf8("听写，完成。😀")),
        UserDefaultsValue(QStringList { QStringLiteral("only") }),
        UserDefaultsValue(QStringList {}),
        UserDefaultsValue(QStringList { QStringLiteral("b"), QStringLiteral("a,c"), QString() }),
        UserDefaultsValue(true),
        UserDefaultsValue(false),
        UserDefaultsValue(qint64 { 0 }),
        UserDefaultsValue(qint64 { -1 }),
        UserDefaultsValue(std::numeric_limits<qint64>::max()),
        UserDefaultsValue(std::numeric_limits<qint64>::min()),
    };
}

// The typed read that matches the value's alternative succeeds with the value; every
// other typed read reports a type mismatch.
void expectTypedReads(const UserDefaultsStoring& defaults, const QString& key, const UserDefaultsValue& value)
{
    // The position of the value's type within the variant, counted from 0. The numbers passed to
    // check below follow that order, so a type added to the variant or moved within it needs a
    // change here too.
    const std::size_t index = value.index();
    // Generic because each typed read returns a different type. A failed ASSERT in here leaves
    // only the lambda, so the remaining reads are still checked.
    const auto check = [&](std::size_t alternative, const auto& read) {
        if (alternative == index) {
            ASSERT_TRUE(read.has_value());
            // Wrapping the result in the variant again compares type and content in one step.
            EXPECT_TRUE(UserDefaultsValue(*read) == value);
        } else {
            ASSERT_FALSE(read.has_value());
            EXPECT_EQ(read.error(), UserDefaultsReadError::typeMismatch);
        }
    };
    check(0, defaults.data(key));
    check(1, defaults.string(key));
    check(2, defaults.stringArray(key));
    check(3, defaults.boolean(key));
    check(4, defaults.integer(key));
}

TYPED_TEST(UserDefaultsContractTest, EveryValueReadsBackExactlyWithItsType)
{
    // All the values go into one domain before anything is read back, so a value that damages its
    // neighbours is caught as well.
    const std::vector<UserDefaultsValue> values = awkwardValues();
    for (std::size_t i = 0; i < values.size(); ++i)
        this->backend.defaults().setObject(QStringLiteral("key.%1").arg(i), values[i]);

    UserDefaultsStoring& reopened = this->backend.reopened();
    for (std::size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(i);
        const QString key = QStringLiteral("key.%1").arg(i);
        // The untyped read has to recover the type by itself, without a hint from the caller.
        const std::optional<UserDefaultsValue> stored = reopened.object(key);
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(stored->index(), values[i].index());
        EXPECT_TRUE(*stored == values[i]);
        expectTypedReads(reopened, key, values[i]);
    }
}

TYPED_TEST(UserDefaultsContractTest, TypedSettersStoreTheirTypes)
{
    UserDefaultsStoring& defaults = this->backend.defaults();
    defaults.setData(QStringLiteral("data"), QByteArray("\x01\x02", 2));
    defaults.setString(QStringLiteral("string"), QStringLiteral("verbatim"));
    defaults.setStringArray(QStringLiteral("array"), { QStringLiteral("one") });
    defaults.setBoolean(QStringLiteral("bool"), true);
    defaults.setInteger(QStringLiteral("integer"), 7);

    UserDefaultsStoring& reopened = this->backend.reopened();
    // A read that failed compares unequal to any plain value, so these lines check success and
    // content together.
    EXPECT_EQ(reopened.data(QStringLiteral("data")), QByteArray("\x01\x02", 2));
    EXPECT_EQ(reopened.string(QStringLiteral("string")), QStringLiteral("verbatim"));
    EXPECT_EQ(reopened.stringArray(QStringLiteral("array")), QStringList { QStringLiteral("one") });
    EXPECT_EQ(reopened.boolean(QStringLiteral("bool")), true);
    EXPECT_EQ(reopened.integer(QStringLiteral("integer")), 7);
}

TYPED_TEST(UserDefaultsContractTest, MissingKeyIsAbsentForEveryType)
{
    // Nothing has been written yet, so for the file store the file itself is missing too. That has
    // to read as absent keys.
    const UserDefaultsStoring& defaults = this->backend.defaults();
    const QString key = QStringLiteral("never.written");
    EXPECT_FALSE(defaults.object(key).has_value());
    // Absent must stay distinct from a type mismatch, so that a caller can tell an unset key from
    // one that holds another type.
    EXPECT_EQ(defaults.data(key).error(), UserDefaultsReadError::absent);
    EXPECT_EQ(defaults.string(key).error(), UserDefaultsReadError::absent);
    EXPECT_EQ(defaults.stringArray(key).error(), UserDefaultsReadError::absent);
    EXPECT_EQ(defaults.boolean(key).error(), UserDefaultsReadError::absent);
    EXPECT_EQ(defaults.integer(key).error(), UserDefaultsReadError::absent);
}

TYPED_TEST(UserDefaultsContractTest, WritingAnotherTypeReplacesTheValue)
{
    UserDefaultsStoring& defaults = this->backend.defaults();
    const QString key = QStringLiteral("com.halvorane.product.shortcut");
    // The same key gets a string and then bytes. The string read below must report a mismatch: if
    // the old string were still kept it would succeed, and if the key were lost it would say
    // absent.
    defaults.setString(key, QStringLiteral("not data"));
    defaults.setData(key, QByteArray("bytes"));

    UserDefaultsStoring& reopened = this->backend.reopened();
    EXPECT_EQ(reopened.data(key), QByteArray("bytes"));
    EXPECT_EQ(reopened.string(key).error(), UserDefaultsReadError::typeMismatch);
}

TYPED_TEST(UserDefaultsContractTest, RemovingOneKeyKeepsTheOthers)
{
    UserDefaultsStoring& defaults = this->backend.defaults();
    defaults.setString(QStringLiteral("a"), QStringLiteral("1"));
    defaults.setString(QStringLiteral("b"), QStringLiteral("2"));
    defaults.removeObject(QStringLiteral("a"));
    // Removing a key that was never set changes nothing and must not disturb "b".
    defaults.removeObject(QStringLiteral("not.there"));

    UserDefaultsStoring& reopened = this->backend.reopened();
    EXPECT_EQ(reopened.string(QStringLiteral("a")).error(), UserDefaultsReadError::absent);
    EXPECT_EQ(reopened.string(QStringLiteral("b")), QStringLiteral("2"));
}

TYPED_TEST(UserDefaultsContractTest, RemoveAllClearsTheDomain)
{
    UserDefaultsStoring& defaults = this->backend.defaults();
    defaults.setString(QStringLiteral("a"), QStringLiteral("1"));
    defaults.setStringArray(QStringLiteral("b"), { QStringLiteral("x") });
    defaults.removeAll();

    UserDefaultsStoring& reopened = this->backend.reopened();
    EXPECT_FALSE(reopened.object(QStringLiteral("a")).has_value());
    EXPECT_FALSE(reopened.object(QStringLiteral("b")).has_value());
    // The emptied domain must still accept new values; clearing it does not close it.
    reopened.setInteger(QStringLiteral("c"), 3);
    EXPECT_EQ(reopened.integer(QStringLiteral("c")), 3);
}

TYPED_TEST(UserDefaultsContractTest, KeysAreExactAndCaseSensitive)
{
    // QSettings treats a slash in a key as a group separator and may tidy up double slashes. Here
    // the five keys must stay separate, with no decoding of "%2F" and no folding of case.
    UserDefaultsStoring& defaults = this->backend.defaults();
    defaults.setString(QStringLiteral("a/b"), QStringLiteral("slash"));
    defaults.setString(QStringLiteral("a//b"), QStringLiteral("double slash"));
    defaults.setString(QStringLiteral("Mode"), QStringLiteral("upper"));
    defaults.setString(QStringLiteral("mode"), QStringLiteral("lower"));
    defaults.setString(QStringLiteral("a%2Fb"), QStringLiteral("encoded"));

    UserDefaultsStoring& reopened = this->backend.reopened();
    EXPECT_EQ(reopened.string(QStringLiteral("a/b")), QStringLiteral("slash"));
    EXPECT_EQ(reopened.string(QStringLiteral("a//b")), QStringLiteral("double slash"));
    EXPECT_EQ(reopened.string(QStringLiteral("Mode")), QStringLiteral("upper"));
    EXPECT_EQ(reopened.string(QStringLiteral("mode")), QStringLiteral("lower"));
    EXPECT_EQ(reopened.string(QStringLiteral("a%2Fb")), QStringLiteral("encoded"));
    // "a/b" must not create a parent entry called "a".
    EXPECT_FALSE(reopened.object(QStringLiteral("a")).has_value());
}

// What only the file can show.
class QSettingsUserDefaultsTest : public ::testing::Test {
protected:
    // Gives empty bytes when the file cannot be opened, so a missing file looks like an empty one
    // here.
    QByteArray fileBytes() const
    {
        QFile file(backend.path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Puts bytes at the store's path behind its back. Tests then go through backend.reopened(), so
    // that the reading object is built after the file was written. The folder is made here because
    // no store has written yet.
    void writeFile(const QByteArray& bytes) const
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(backend.path()).path()));
        QFile file(backend.path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    FileBackend backend;
};

TEST_F(QSettingsUserDefaultsTest, FileHoldsTypeTaggedValuesUnderThePlainKeys)
{
    backend.defaults().setString(
        QStringLiteral("com.vantro.product.dictation-mode"), QStringLiteral("verbatim"));
    backend.defaults().setStringArray(
        QStringLiteral("com.vantro.product.completed-onboarding-identities-v2"), { QStringLiteral("ab") });
    // This is -(2^53 + 1), which a double cannot hold exactly. JSON numbers pass through doubles
    // in many readers, so the integer is expected as text further down.
    backend.defaults().setInteger(QStringLiteral("count"), -9007199254740993);

    // Parsed with plain JSON classes rather than the store, so an error made equally in writing
    // and reading cannot hide.
    const QJsonObject file = QJsonDocument::fromJson(fileBytes()).object();
    EXPECT_EQ(
        QJsonDocument(file["com.vantro.product.dictation-mode"].toObject()).toJson(QJsonDocument::Compact),
        QByteArray(R"({"string":"verbatim"})"));
    EXPECT_EQ(QJsonDocument(file["com.vantro.product.completed-onboarding-identities-v2"].toObject())
                  .toJson(QJsonDocument::Compact),
        QByteArray(R"({"array":["ab"]})"));
    EXPECT_EQ(QJsonDocument(file["count"].toObject()).toJson(QJsonDocument::Compact),
        QByteArray(R"({"integer":"-9007199254740993"})"));
}

TEST_F(QSettingsUserDefaultsTest, DefaultFileLiesUnderXdgConfigHome)
{
    QTemporaryDir home;
    // A null result means that the variable was not set, which the end of the test treats
    // differently from a set but empty one.
    const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    const QString expected = home.path() + QStringLiteral("/Vantro/com.halvorane.macos.json");
    EXPECT_EQ(QSettingsUserDefaults::standardFilePath(), expected);
    {
        // The block ends the store's life before the file is looked for and before the environment
        // is put back.
        QSettingsUserDefaults defaults;
        EXPECT_EQ(defaults.filePath(), expected);
        defaults.setBoolean(QStringLiteral("flag"), true);
    }
    EXPECT_TRUE(QFile::exists(expected));
    // The environment belongs to the whole process, so tests that run later would otherwise see
    // the temporary directory.
    if (previous.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", previous);
}

TEST_F(QSettingsUserDefaultsTest, MalformedEntriesReadAsAbsentAndTheRestSurvives)
{
    // One good entry stands among the damaged ones. The value 9223372036854775808 is one more than
    // the largest qint64, and the entry with two tags would be ambiguous, so neither may be read
    // as a value.
    writeFile(R"({
        "good": {"string": "kept"},
        "untagged": "plain",
        "two tags": {"string": "a", "bool": true},
        "bad base64": {"data": "***"},
        "integer as number": {"integer": 5},
        "integer with plus": {"integer": "+5"},
        "integer too large": {"integer": "9223372036854775808"},
        "array of numbers": {"array": [1]},
        "unknown tag": {"date": "2026-01-01"}
    })");
    UserDefaultsStoring& defaults = backend.reopened();
    EXPECT_EQ(defaults.string(QStringLiteral("good")), QStringLiteral("kept"));
    for (const char* key : { "untagged", "two tags", "bad base64", "integer as number", "integer with plus",
             "integer too large", "array of numbers", "unknown tag" }) {
        SCOPED_TRACE(key);
        // The untyped read must find nothing either, so a damaged entry counts as absent rather
        // than as a value of another type.
        EXPECT_FALSE(defaults.object(QString::fromLatin1(key)).has_value());
    }
}

TEST_F(QSettingsUserDefaultsTest, FileThatIsNotJsonReadsEmptyAndIsReplacedOnWrite)
{
    // Text in the INI style. It is not JSON, so no part of it may show up as a setting.
    writeFile("[General]\nkey=value\n");
    UserDefaultsStoring& defaults = backend.reopened();
    EXPECT_FALSE(defaults.object(QStringLiteral("key")).has_value());
    defaults.setString(QStringLiteral("mode"), QStringLiteral("smart"));
    // Reopening destroys the store behind defaults, so the value can come only from the file.
    EXPECT_EQ(backend.reopened().string(QStringLiteral("mode")), QStringLiteral("smart"));
}

TEST_F(QSettingsUserDefaultsTest, FileThatIsNotInTheFormatIsKeptAsideBeforeTheRewrite)
{
    // The byte 0xff makes this invalid UTF-8. A copy that went through a QString would change it,
    // so the file set aside has to match byte for byte.
    const QByteArray original = "[General]\nkey=value\n\xff not even text";
    writeFile(original);
    const QDir folder = QFileInfo(backend.path()).dir();
    backend.reopened().setString(QStringLiteral("mode"), QStringLiteral("smart"));

    const QStringList aside
        = folder.entryList({ QFileInfo(backend.path()).fileName() + QStringLiteral(".unreadable-*") },
            QDir::Files | QDir::Hidden);
    // Exactly one copy is expected. On failure the whole folder listing is printed, to show what
    // was created instead.
    ASSERT_EQ(aside.size(), 1) << folder.entryList(QDir::AllEntries | QDir::Hidden).join(u' ').toStdString();
    QFile kept(folder.filePath(aside.first()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), original);
    // The copy may hold private settings as well, so neither group nor others may read it.
    EXPECT_EQ(kept.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

    // Later changes rewrite a file in the format; nothing more is set aside.
    backend.reopened().setString(QStringLiteral("mode"), QStringLiteral("verbatim"));
    EXPECT_EQ(backend.reopened().string(QStringLiteral("mode")), QStringLiteral("verbatim"));
    // The two files are the settings file and the one copy. A second copy or a left-over temporary
    // file would raise the count.
    EXPECT_EQ(folder.entryList(QDir::Files | QDir::Hidden).size(), 2);
}

// Sets the umask for a scope. The umask belongs to the whole process, so it has to be put back
// even when a test returns early.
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

// Uses lstat, so a symbolic link gives its own mode and not that of its target, and a dangling
// link can still be read.
mode_t modeOf(const QString& path)
{
    struct stat status { };
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
    // Keeps the permission and special bits and drops the file type, so a result can be compared
    // with 0600 directly.
    return status.st_mode & 07777;
}

TEST(QSettingsUserDefaultsFileTest, FileAndFoldersArePrivateWhateverTheUmask)
{
    // A mask of 0 removes nothing, so the store itself has to ask for narrow modes. 022 would
    // still let others read, and 077 already hides everything from them. The result must be the
    // same for all three.
    for (const mode_t mask : { mode_t { 0 }, mode_t { 022 }, mode_t { 077 } }) {
        SCOPED_TRACE(mask);
        QTemporaryDir directory;
        const QString config = directory.filePath(QStringLiteral("config"));
        const QString path = config + QStringLiteral("/Vantro/com.halvorane.macos.json");
        {
            // Covers the write only, since the folders and the file get their modes at the moment
            // they are created.
            const UmaskGuard umask(mask);
            QSettingsUserDefaults(path).setBoolean(QStringLiteral("flag"), true);
        }
        // The outer config folder did not exist either, so it must be created just as narrow as
        // the inner one.
        EXPECT_EQ(modeOf(config), 0700u);
        EXPECT_EQ(modeOf(config + QStringLiteral("/Vantro")), 0700u);
        EXPECT_EQ(modeOf(path), 0600u);
        EXPECT_EQ(QSettingsUserDefaults(path).boolean(QStringLiteral("flag")), true);
    }
}

TEST(QSettingsUserDefaultsFileTest, AWiderFileAndFolderFromAnEarlierRunAreNarrowed)
{
    QTemporaryDir directory;
    const QString folder = directory.filePath(QStringLiteral("Vantro"));
    const QString path = folder + QStringLiteral("/com.halvorane.macos.json");
    ASSERT_EQ(::mkdir(QFile::encodeName(folder).constData(), 0755), 0);
    // mkdir takes the umask away from the mode it is given, so chmod sets 0755 exactly, whatever
    // umask the tests run under.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"kept": {"string": "yes"}})");
    }
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);

    QSettingsUserDefaults defaults(path);
    // The modes are checked after this write, so the test demands narrowing by then and does not
    // say which step does it.
    defaults.setBoolean(QStringLiteral("flag"), true);
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(path), 0600u);
    // Narrowing must not cost any content: the entry from before is still there.
    EXPECT_EQ(defaults.string(QStringLiteral("kept")), QStringLiteral("yes"));
}

// What stands at the file's place or on its way; each must be left exactly as it was and
// every change refused.
struct UnusableFileCase {
    const char* name;
    // Builds the obstacle. When it runs, the parent of folder and the directory elsewhere exist
    // but folder does not, so each case decides what stands there.
    std::function<void(const QString& folder, const QString& path, const QString& elsewhere)> arrange;
};

// GoogleTest finds this by argument type and shows the name when a case fails, instead of the raw
// bytes of the struct.
void PrintTo(const UnusableFileCase& row, std::ostream* out)
{
    *out << row.name;
}

class QSettingsUserDefaultsUnusableFileTest : public ::testing::TestWithParam<UnusableFileCase> { };

// A failed ASSERT in here ends just this helper, so callers go on unless they check for the
// failure.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Well-formed content with a "mode" entry. If a store read it through a link, the lookup of "mode"
// would find "verbatim" and the test would fail.
const QByteArray userFile = R"({"mode": {"string": "verbatim"}})";

TEST_P(QSettingsUserDefaultsUnusableFileTest, RefusesEveryChangeAndLeavesItInPlace)
{
    QTemporaryDir directory;
    // The temporary directory may itself be reached through a link. The resolved path leaves the
    // arranged links as the only ones on the way.
    const QString root = QDir(directory.path()).canonicalPath();
    const QString folder = root + QStringLiteral("/config/Vantro");
    const QString path = folder + QStringLiteral("/com.halvorane.macos.json");
    const QString elsewhere = root + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/config")));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    GetParam().arrange(folder, path, elsewhere);
    // A skip or a failed ASSERT inside arrange returns from that lambda only, so the test has to
    // stop here by itself.
    if (IsSkipped() || HasFatalFailure())
        return;
    // Describes everything below root as sorted text: path, link target, size, mode and the
    // content of small files. Comparing two such lists reveals a created, deleted or altered
    // entry, in elsewhere too.
    const auto snapshot = [&] {
        QStringList state;
        // The System filter makes dangling links appear in the listing. Subdirectories alone does
        // not follow links, so linked folders are listed but not entered.
        QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
            QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString entry = it.next();
            const QFileInfo info(entry);
            QByteArray content;
            // Links are left out because opening one would read its target, and large files
            // because the oversized case would be read in full. A file that cannot be opened adds
            // empty content, and its size and mode are still compared.
            if (info.isFile() && !info.isSymLink() && info.size() < 1024) {
                QFile file(entry);
                if (file.open(QIODevice::ReadOnly))
                    content = file.readAll();
            }
            state.append(QStringLiteral("%1 %2 %3 %4 %5")
                             .arg(entry, info.symLinkTarget())
                             .arg(info.size())
                             .arg(modeOf(entry), 0, 8)
                             .arg(QString::fromLatin1(content.toBase64())));
        }
        // Directory entries come in no fixed order, so unsorted lists could differ without any
        // change.
        state.sort();
        return state;
    };
    const QStringList before = snapshot();

    QSettingsUserDefaults defaults(path);
    EXPECT_FALSE(defaults.object(QStringLiteral("mode")).has_value());
    // Setting, removing and clearing would each rewrite the file, so each has to be refused.
    defaults.setString(QStringLiteral("mode"), QStringLiteral("smart"));
    defaults.removeObject(QStringLiteral("mode"));
    defaults.removeAll();
    // The refused value must not live on in memory either, or the running program would show a
    // setting that is gone after a restart.
    EXPECT_FALSE(defaults.object(QStringLiteral("mode")).has_value());
    EXPECT_EQ(snapshot(), before);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, QSettingsUserDefaultsUnusableFileTest, testing::Values(
    UnusableFileCase { "FileIsALinkToAnotherFile", [](const QString& folder, const QString& path, const QString& elsewhere) {
        ASSERT_TRUE(QDir().mkpath(folder));
        // The target holds valid settings, so a store that followed the link would both read
        // "mode" and overwrite a file elsewhere.
        writeBytes(elsewhere + QStringLiteral("/target.json"), userFile);
        ASSERT_TRUE(QFile::link(elsewhere + QStringLiteral("/target.json"), path));
    } },
    UnusableFileCase { "FileIsADanglingLink", [](const QString& folder, const QString& path, const QString& elsewhere) {
        ASSERT_TRUE(QDir().mkpath(folder));
        // Writing through this link would create missing.json in elsewhere, which the second
        // snapshot would show.
        ASSERT_TRUE(QFile::link(elsewhere + QStringLiteral("/missing.json"), path));
    } },
    UnusableFileCase { "FolderIsALink", [](const QString& folder, const QString&, const QString& elsewhere) {
        // The file gets the same name as the settings file, so the path leads to valid settings
        // once the folder link is followed.
        writeBytes(elsewhere + QStringLiteral("/com.halvorane.macos.json"), userFile);
        ASSERT_TRUE(QFile::link(elsewhere, folder));
    } },
    UnusableFileCase { "FolderIsALinkToAMissingFolder", [](const QString& folder, const QString&, const QString& elsewhere) {
        // Creating the missing folder in order to write would change elsewhere, so this must be
        // refused as well.
        ASSERT_TRUE(QFile::link(elsewhere + QStringLiteral("/missing"), folder));
    } },
    UnusableFileCase { "FileIsAFolder", [](const QString&, const QString& path, const QString&) {
        ASSERT_TRUE(QDir().mkpath(path));
    } },
    UnusableFileCase { "FileIsLargerThanTheLimit", [](const QString& folder, const QString& path, const QString&) {
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // One byte above the limit, the smallest size that must be refused. Resizing gives the
        // file its length without writing that much data.
        ASSERT_TRUE(file.resize(QSettingsUserDefaults::maximumFileBytes + 1));
    } },
    UnusableFileCase { "FileCannotBeOpened", [](const QString& folder, const QString& path, const QString&) {
        ASSERT_TRUE(QDir().mkpath(folder));
        writeBytes(path, userFile);
        // Removes every permission. The file still exists, so it must not be taken for a missing
        // one that can be replaced.
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0), 0);
        // File modes do not stop the super-user, so the case cannot be arranged for that account.
        if (::geteuid() == 0)
            GTEST_SKIP() << "the super-user opens any file";
    } }
), [](const testing::TestParamInfo<UnusableFileCase>& info) { return std::string(info.param.name); });
// clang-format on

TEST(QSettingsUserDefaultsWriteFailureTest, ChangeTheFileCannotTakeIsTakenBackAndLaterWritesWork)
{
    QTemporaryDir directory;
    // A regular file where the folder of the domain file should be: nothing can be written.
    const QString folder = directory.filePath(QStringLiteral("blocked"));
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString path = folder + QStringLiteral("/com.halvorane.macos.json");
    QSettingsUserDefaults defaults(path);

    defaults.setString(QStringLiteral("mode"), QStringLiteral("verbatim"));
    // The failed write was taken back from memory, so the store shows only what the file could
    // hold. An unset key therefore reads as absent again.
    EXPECT_EQ(defaults.string(QStringLiteral("mode")).error(), UserDefaultsReadError::absent);

    // Once the folder can be made, writes go through again and only they reach the file.
    ASSERT_TRUE(QFile::remove(folder));
    defaults.setString(QStringLiteral("other"), QStringLiteral("smart"));
    EXPECT_EQ(defaults.string(QStringLiteral("other")), QStringLiteral("smart"));
    // A second write to the same key goes through the file that the first one made, so recovery is
    // more than a single success.
    defaults.setString(QStringLiteral("other"), QStringLiteral("verbatim"));
    EXPECT_EQ(defaults.string(QStringLiteral("other")), QStringLiteral("verbatim"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject stored = QJsonDocument::fromJson(file.readAll()).object();
    // "mode" from the failed write must not slip into the file along with the later changes, so
    // "other" is the only key.
    EXPECT_EQ(stored.keys(), QStringList { QStringLiteral("other") });
}

} // namespace
} // namespace vantro
