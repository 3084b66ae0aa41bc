/*
 * Checks the log line written for each diagnostic event and the names that stand for stages and
 * categories. The fixture holds a log capture while events go through the recorder one by one; the
 * captured lines are then compared, in order, by text, category and level. The vocabulary test
 * works on the enums alone and needs no capture.
 */
#include "Dictionary/SystemDictionaryDiagnosticRecorder.h"

#include "DictionaryTestSupport.h"
#include "support/EventLoop.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QString>

#include <vector>

namespace vantro {
namespace {

using test::runUntilFinished;
using Stage = DictionaryDiagnosticStage;
using Category = DictionaryDiagnosticCategory;

using test::LoggedLine;

std::vector<LoggedLine>& loggedLines()
{
    return test::LogCapture::lines();
}

class SystemDictionaryDiagnosticRecorderTest : public testing::Test {
private:
    // A fixture member, so capturing is set up before the test body runs and lasts until it ends.
    test::LogCapture m_capture;
};

TEST_F(SystemDictionaryDiagnosticRecorderTest, WritesOneContentFreeErrorLinePerEvent)
{
    // Absent numbers are written as "none", and a negative schema such as -1 is written unchanged.
    const struct {
        DictionaryDiagnosticEvent event;
        const char* line;
    } cases[] = {
        { { Stage::load, Category::partialRowsSkipped, 2, 1 },
            "stage=load category=partialRowsSkipped skipped=2 schema=1" },
        { { Stage::reload, Category::readFailed, std::nullopt, std::nullopt },
            "stage=reload category=readFailed skipped=none schema=none" },
        { { Stage::save, Category::validationFailed, std::nullopt, std::nullopt },
            "stage=save category=validationFailed skipped=none schema=none" },
        { { Stage::prepare, Category::unsupportedSchema, std::nullopt, 3 },
            "stage=prepare category=unsupportedSchema skipped=none schema=3" },
        { { Stage::openFile, Category::directoryCreationFailed, std::nullopt, std::nullopt },
            "stage=openFile category=directoryCreationFailed skipped=none schema=none" },
        { { Stage::load, Category::unsupportedSchema, std::nullopt, -1 },
            "stage=load category=unsupportedSchema skipped=none schema=-1" },
    };
    SystemDictionaryDiagnosticRecorder recorder;
    for (const auto& c : cases) {
        runUntilFinished(recorder.record(c.event));
    }
    // Proves one line per event, and stops the test before the loop could index past the captured
    // lines.
    ASSERT_EQ(loggedLines().size(), std::size(cases));
    for (size_t index = 0; index < std::size(cases); ++index) {
        EXPECT_EQ(loggedLines()[index].text, QString::fromLatin1(cases[index].line));
        EXPECT_EQ(loggedLines()[index].category, QStringLiteral("com.halvorane.macos.dictionary"));
        EXPECT_EQ(loggedLines()[index].type, QtWarningMsg); // the log's error level
    }
}

TEST(DictionaryDiagnosticVocabularyTest, RawValuesRoundTripInTheirDocumentedOrder)
{
    // The position in this table is the enum value: index 1 must be readFailed. Reordering or
    // inserting enumerators means changing the table too.
    const char* const categories[] = { "partialRowsSkipped", "readFailed", "directoryCreationFailed",
        "writeFailed", "oversizedFile", "invalidUTF8", "missingSchema", "unsupportedSchema",
        "invalidStructure", "validationFailed", "unknown" };
    for (int index = 0; index < static_cast<int>(std::size(categories)); ++index) {
        const auto category = static_cast<Category>(index);
        EXPECT_EQ(rawValue(category), QString::fromLatin1(categories[index]));
        EXPECT_EQ(dictionaryDiagnosticCategoryFromRawValue(QString::fromLatin1(categories[index])), category);
    }
    // Names are matched exactly. Different case or an added underscore gives no value, not the
    // unknown category.
    EXPECT_EQ(dictionaryDiagnosticCategoryFromRawValue(u"ReadFailed"), std::nullopt);
    EXPECT_EQ(dictionaryDiagnosticCategoryFromRawValue(u"read_failed"), std::nullopt);

    // Also ordered by enum value, but stages are checked in one direction only, from value to
    // text.
    const char* const stages[] = { "load", "reload", "save", "prepare", "openFile" };
    for (int index = 0; index < static_cast<int>(std::size(stages)); ++index) {
        EXPECT_EQ(logText(static_cast<Stage>(index)), QString::fromLatin1(stages[index]));
    }
}

} // namespace
} // namespace vantro
