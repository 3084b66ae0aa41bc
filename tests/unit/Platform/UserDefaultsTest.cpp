#include "Platform/Defaults/InMemoryUserDefaults.h"
#include "Platform/Defaults/QSettingsUserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <limits>
#include <memory>

namespace vantro {
namespace {

// Each backend gives a domain to write to and a way to look at it again as a later run
// would: for the file a new object over the same file, for memory the same object.
class InMemoryBackend {
public:
    UserDefaultsStoring& defaults() { return m_defaults; }
    UserDefaultsStoring& reopened() { return m_defaults; }

private:
    InMemoryUserDefaults m_defaults;
};

class FileBackend {
public:
    FileBackend()
        : m_path(m_directory.filePath(QStringLiteral("config/Vantro/com.halvorane.macos.json")))
        , m_defaults(std::make_unique<QSettingsUserDefaults>(m_path))
    {
    }
    UserDefaultsStoring& defaults() { return *m_defaults; }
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
    Backend backend;
};

using Backends = ::testing::Types<InMemoryBackend, FileBackend>;
TYPED_TEST_SUITE(UserDefaultsContractTest, Backends);

// Values that trip the usual settings formats: one-element and empty lists, text that looks
// like a list or a format marker, bytes that are not text, extreme integers.
std::vector<UserDefaultsValue> awkwardValues()
{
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
    const std::size_t index = value.index();
    const auto check = [&](std::size_t alternative, const auto& read) {
        if (alternative == index) {
            ASSERT_TRUE(read.has_value());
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
    const std::vector<UserDefaultsValue> values = awkwardValues();
    for (std::size_t i = 0; i < values.size(); ++i)
        this->backend.defaults().setObject(QStringLiteral("key.%1").arg(i), values[i]);

    UserDefaultsStoring& reopened = this->backend.reopened();
    for (std::size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(i);
        const QString key = QStringLiteral("key.%1").arg(i);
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
    EXPECT_EQ(reopened.data(QStringLiteral("data")), QByteArray("\x01\x02", 2));
    EXPECT_EQ(reopened.string(QStringLiteral("string")), QStringLiteral("verbatim"));
    EXPECT_EQ(reopened.stringArray(QStringLiteral("array")), QStringList { QStringLiteral("one") });
    EXPECT_EQ(reopened.boolean(QStringLiteral("bool")), true);
    EXPECT_EQ(reopened.integer(QStringLiteral("integer")), 7);
}

TYPED_TEST(UserDefaultsContractTest, MissingKeyIsAbsentForEveryType)
{
    const UserDefaultsStoring& defaults = this->backend.defaults();
    const QString key = QStringLiteral("never.written");
    EXPECT_FALSE(defaults.object(key).has_value());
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
    reopened.setInteger(QStringLiteral("c"), 3);
    EXPECT_EQ(reopened.integer(QStringLiteral("c")), 3);
}

TYPED_TEST(UserDefaultsContractTest, KeysAreExactAndCaseSensitive)
{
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
    EXPECT_FALSE(reopened.object(QStringLiteral("a")).has_value());
}

// What only the file can show.
class QSettingsUserDefaultsTest : public ::testing::Test {
protected:
    QByteArray fileBytes() const
    {
        QFile file(backend.path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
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
    backend.defaults().setInteger(QStringLiteral("count"), -9007199254740993);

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
    const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    const QString expected = home.path() + QStringLiteral("/Vantro/com.halvorane.macos.json");
    EXPECT_EQ(QSettingsUserDefaults::standardFilePath(), expected);
    {
        QSettingsUserDefaults defaults;
        EXPECT_EQ(defaults.filePath(), expected);
        defaults.setBoolean(QStringLiteral("flag"), true);
    }
    EXPECT_TRUE(QFile::exists(expected));
    if (previous.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", previous);
}

TEST_F(QSettingsUserDefaultsTest, MalformedEntriesReadAsAbsentAndTheRestSurvives)
{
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
        EXPECT_FALSE(defaults.object(QString::fromLatin1(key)).has_value());
    }
}

TEST_F(QSettingsUserDefaultsTest, FileThatIsNotJsonReadsEmptyAndIsReplacedOnWrite)
{
    writeFile("[General]\nkey=value\n");
    UserDefaultsStoring& defaults = backend.reopened();
    EXPECT_FALSE(defaults.object(QStringLiteral("key")).has_value());
    defaults.setString(QStringLiteral("mode"), QStringLiteral("smart"));
    EXPECT_EQ(backend.reopened().string(QStringLiteral("mode")), QStringLiteral("smart"));
}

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
    EXPECT_EQ(defaults.string(QStringLiteral("mode")).error(), UserDefaultsReadError::absent);

    // Once the folder can be made, writes go through again and only they reach the file.
    ASSERT_TRUE(QFile::remove(folder));
    defaults.setString(QStringLiteral("other"), QStringLiteral("smart"));
    EXPECT_EQ(defaults.string(QStringLiteral("other")), QStringLiteral("smart"));
    defaults.setString(QStringLiteral("other"), QStringLiteral("verbatim"));
    EXPECT_EQ(defaults.string(QStringLiteral("other")), QStringLiteral("verbatim"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject stored = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(stored.keys(), QStringList { QStringLiteral("other") });
}

} // namespace
} // namespace vantro
