/*
 * Checks that log lines carry only fixed words, numbers and flags, and that secrets print as a
 * fixed mark. The sample enums supply their text through free functions overloaded on the enum
 * type, and compile-time assertions pin which types convert to a log field. A fixture swaps Qt's
 * message handler for one that appends to a process-wide vector; each fixture test logs or formats
 * first and then compares type, category and text. Both the handler and the vector are global, so
 * the tests must not run concurrently in one process.
 */
#include "Support/LogCategories.h"
#include "Support/LogLine.h"
#include "Support/Redacted.h"

#include <QByteArray>
#include <QString>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vantro {
namespace {

// Small closed sets standing in for the product's event vocabularies.
enum class SampleInsertionEvent { pasteAccepted, pasteboardWriteFailed };

// This overload returns QString while the category one below returns std::string_view, so the
// cases log raw values of both types.
QString rawValue(SampleInsertionEvent event)
{
    switch (event) {
    case SampleInsertionEvent::pasteAccepted:
        return QStringLiteral("paste_accepted");
    case SampleInsertionEvent::pasteboardWriteFailed:
        return QStringLiteral("pasteboard_write_failed");
    }
    // Reached only for a value outside the enumerators. With no default label, a compiler can warn
    // when an enumerator is added without its text.
    return {};
}

// Returns LogLiteral rather than const char*, since a field refuses the latter; the string
// literals convert on return.
LogLiteral stageOf(SampleInsertionEvent event)
{
    switch (event) {
    case SampleInsertionEvent::pasteAccepted:
        return "event_delivery";
    case SampleInsertionEvent::pasteboardWriteFailed:
        return "clipboard_transaction";
    }
    return "unknown";
}

enum class SampleDictionaryStage { load, save, openFile };

// The log text wins over a raw value when a type has both.
const char* logText(SampleDictionaryStage stage)
{
    switch (stage) {
    case SampleDictionaryStage::load:
        return "load";
    case SampleDictionaryStage::save:
        return "save";
    case SampleDictionaryStage::openFile:
        return "openFile";
    }
    return "";
}
// Unused as long as the log text takes precedence. If a field took the raw value instead, the
// dictionary test would see stage=raw-value-must-not-be-used where it expects stage=load.
[[maybe_unused]] const char* rawValue(SampleDictionaryStage)
{
    return "raw-value-must-not-be-used";
}

enum class SampleDictionaryCategory { partialRowsSkipped, validationFailed, unsupportedSchema };

// The view stays valid after the return because it points at string literals, which live as long
// as the process.
std::string_view rawValue(SampleDictionaryCategory category)
{
    switch (category) {
    case SampleDictionaryCategory::partialRowsSkipped:
        return "partialRowsSkipped";
    case SampleDictionaryCategory::validationFailed:
        return "validationFailed";
    case SampleDictionaryCategory::unsupportedSchema:
        return "unsupportedSchema";
    }
    return "";
}

// Nothing that can carry run-time text converts to a log field.
static_assert(!std::is_constructible_v<LogField, QString>);
static_assert(!std::is_constructible_v<LogField, QStringView>);
static_assert(!std::is_constructible_v<LogField, QByteArray>);
static_assert(!std::is_constructible_v<LogField, std::string>);
// A const char* may point at text built at run time, so fixed words have to arrive as LogLiteral
// instead.
static_assert(!std::is_constructible_v<LogField, const char*>);
// char is an integral type, so a constructor open to every integer would let single characters of
// a text through as numbers.
static_assert(!std::is_constructible_v<LogField, char>);
static_assert(!std::is_constructible_v<LogField, SecretString>);
// The two positive checks give the refusals above their meaning: a LogField that accepted nothing
// would pass all of those.
static_assert(std::is_constructible_v<LogField, SampleInsertionEvent>);
static_assert(std::is_constructible_v<LogField, std::optional<qint64>>);

// Owns copies of the strings, because the context and text handed to a message handler are only
// borrowed for that call.
struct CapturedMessage {
    QtMsgType type;
    std::string category;
    QString text;
};

// Qt takes the handler as a plain function pointer, which cannot capture a fixture, so the store
// must be reachable without an object.
std::vector<CapturedMessage>& capturedMessages()
{
    static std::vector<CapturedMessage> messages;
    return messages;
}

void captureMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // The context may have a null category, and building a std::string from a null pointer is
    // undefined, hence the fallback to an empty one.
    capturedMessages().push_back({ type, context.category ? context.category : "", text });
}

class LogLineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Emptied before the handler goes in, so the size checks count only what the current test
        // logs.
        capturedMessages().clear();
        m_previous = qInstallMessageHandler(captureMessage);
    }
    // Runs even when a failed ASSERT leaves the test body early, so the capturing handler does not
    // leak into later tests.
    void TearDown() override { qInstallMessageHandler(m_previous); }

    static const std::vector<CapturedMessage>& messages() { return capturedMessages(); }

private:
    QtMessageHandler m_previous = nullptr;
};

TEST_F(LogLineTest, InsertionEventIsOneContentFreeLineAtTheDefaultLevel)
{
    const auto event = SampleInsertionEvent::pasteboardWriteFailed;
    writeLogLine(textInsertionLog(), LogLevel::notice, { { "stage", stageOf(event) }, { "event", event } });

    // Fatal on purpose: indexing element 0 of an empty vector below would be undefined.
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].type, QtInfoMsg);
    EXPECT_EQ(messages()[0].category, "com.halvorane.Vantro.text-insertion");
    EXPECT_EQ(
        messages()[0].text, QStringLiteral("stage=clipboard_transaction event=pasteboard_write_failed"));
}

TEST_F(LogLineTest, DictionaryEventsRenderNumbersAndAbsentNumbers)
{
    struct Case {
        SampleDictionaryStage stage;
        SampleDictionaryCategory category;
        std::optional<qint64> skipped;
        std::optional<qint64> schema;
        QString expected;
    };
    // Between them the rows cover present, absent and negative numbers: nullopt prints as none, so
    // it cannot be confused with 0, and -3 keeps its sign.
    const std::vector<Case> cases = {
        { SampleDictionaryStage::load, SampleDictionaryCategory::partialRowsSkipped, 2, 1,
            QStringLiteral("stage=load category=partialRowsSkipped skipped=2 schema=1") },
        { SampleDictionaryStage::save, SampleDictionaryCategory::validationFailed, std::nullopt, std::nullopt,
            QStringLiteral("stage=save category=validationFailed skipped=none schema=none") },
        { SampleDictionaryStage::openFile, SampleDictionaryCategory::unsupportedSchema, std::nullopt, -3,
            QStringLiteral("stage=openFile category=unsupportedSchema skipped=none schema=-3") },
    };
    for (const Case& c : cases) {
        writeLogLine(dictionaryLog(), LogLevel::error,
            { { "stage", c.stage }, { "category", c.category }, { "skipped", c.skipped },
                { "schema", c.schema } });
    }

    ASSERT_EQ(messages().size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].expected.toStdString());
        EXPECT_EQ(messages()[i].type, QtWarningMsg);
        EXPECT_EQ(messages()[i].category, "com.halvorane.macos.dictionary");
        EXPECT_EQ(messages()[i].text, cases[i].expected);
    }
}

TEST_F(LogLineTest, FormattingKeepsOrderAndWritesFlagsAndLiterals)
{
    // Putting b before a shows that fields are not sorted, and 65535, the largest 16-bit unsigned
    // value, would print as -1 if it were narrowed to a signed 16-bit type.
    EXPECT_EQ(formatLogLine({ { "b", 1 }, { "a", true }, { "c", LogLiteral("word") },
                  { "d", std::uint16_t { 65535 } } }),
        QByteArray("b=1 a=true c=word d=65535"));
    EXPECT_EQ(formatLogLine({}), QByteArray());
}

TEST_F(LogLineTest, DisabledLevelWritesNothing)
{
    static LogCategory category("com.halvorane.test", "quiet");
    // Only the info type is switched off. The notice maps to it and is dropped, while the error
    // arrives as QtWarningMsg, so exactly one message is left.
    category.qtCategory().setEnabled(QtInfoMsg, false);

    writeLogLine(category, LogLevel::notice, { { "event", SampleInsertionEvent::pasteAccepted } });
    writeLogLine(category, LogLevel::error, { { "event", SampleInsertionEvent::pasteAccepted } });

    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].type, QtWarningMsg);
    EXPECT_EQ(messages()[0].category, "com.halvorane.test.quiet");
}

TEST_F(LogLineTest, CategoryKeepsItsSubsystemAndName)
{
    EXPECT_EQ(dictionaryLog().subsystem(), "com.halvorane.macos");
    EXPECT_EQ(dictionaryLog().category(), "dictionary");
    EXPECT_STREQ(dictionaryLog().name(), "com.halvorane.macos.dictionary");
    // Compares addresses, so each call must hand back the same category object and not an equal
    // copy.
    EXPECT_EQ(&dictionaryLog(), &dictionaryLog());
}

TEST_F(LogLineTest, SecretsPrintRedactedEverywhere)
{
    const SecretString token(QStringLiteral("sk-very-secret-token"));

    // qDebug() goes through the captured handler as well, which is why one message is expected; it
    // also puts the space between the two items.
    qDebug() << "token" << token;
    std::ostringstream stream;
    stream << token;

    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].text, QStringLiteral("token (redacted)"));
    EXPECT_EQ(stream.str(), "(redacted)");
    // GoogleTest uses this printer for the operands of a failed EXPECT_EQ, so a failing comparison
    // of secrets must not reveal them either.
    EXPECT_EQ(::testing::PrintToString(token), "(redacted)");
    EXPECT_EQ(SecretString::toString(), QStringLiteral("(redacted)"));
    EXPECT_EQ(redactedDescription("SMSVerificationCode"), QStringLiteral("SMSVerificationCode(redacted)"));

    // The value is still there for the code that needs it, and compares by value.
    EXPECT_EQ(token.reveal(), QStringLiteral("sk-very-secret-token"));
    // Equality has to look at the held text: comparing the printed forms would make every two
    // secrets equal, which the next check rules out.
    EXPECT_EQ(token, SecretString(QStringLiteral("sk-very-secret-token")));
    EXPECT_NE(token, SecretString(QStringLiteral("another")));
}

} // namespace
} // namespace vantro
