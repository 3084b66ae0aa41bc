/*
 * Pins the strict date-time text format in both directions: parsing into UTC QDateTime values and
 * formatting back to text. A table of texts drives the parser, each row paired with the expected
 * instant or with nothing for a refusal, and a second test varies whether a fraction is demanded
 * or banned. Formatting tests cover conversion to UTC, padding and the values that have no text
 * form. A final round trip joins the two halves.
 */
#include "Support/RFC3339DateTime.h"

#include <gtest/gtest.h>

namespace vantro {
namespace {

using Fraction = RFC3339DateTime::FractionalSeconds;

// Builds the expected values directly from numbers, so the table does not depend on the parser
// under test.
QDateTime utc(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

struct ParseCase {
    const char* text;
    std::optional<QDateTime> expected; // nothing: refused
};

TEST(RFC3339DateTimeTest, ParsesTheInternetDateTimeFormAndNothingElse)
{
    // An offset is subtracted to reach UTC: 16:30:15+08:00 is 08:30:15, and 03:00:15-05:30 is
    // 03:00:15 plus 5:30, also 08:30:15. Digits past the third are cut, not rounded, so .999999999
    // stays at 999 ms and does not carry into second 16. 2028 is a leap year and 2026 is not,
    // hence the different results for 29 February.
    const std::vector<ParseCase> rows = {
        { "2026-03-01T08:30:15Z", utc(2026, 3, 1, 8, 30, 15) },
        { "2026-03-01T16:30:15+08:00", utc(2026, 3, 1, 8, 30, 15) },
        { "2026-03-01T03:00:15-05:30", utc(2026, 3, 1, 8, 30, 15) },
        { "2026-03-01T08:30:15-00:00", utc(2026, 3, 1, 8, 30, 15) },
        { "2026-01-01T07:59:59+08:00", utc(2025, 12, 31, 23, 59, 59) },
        { "2026-03-01T08:30:15.1Z", utc(2026, 3, 1, 8, 30, 15, 100) },
        { "2026-03-01T08:30:15.12Z", utc(2026, 3, 1, 8, 30, 15, 120) },
        { "2026-03-01T08:30:15.123Z", utc(2026, 3, 1, 8, 30, 15, 123) },
        { "2026-03-01T08:30:15.1234Z", utc(2026, 3, 1, 8, 30, 15, 123) },
        { "2026-03-01T08:30:15.12345Z", utc(2026, 3, 1, 8, 30, 15, 123) },
        { "2026-03-01T08:30:15.123456Z", utc(2026, 3, 1, 8, 30, 15, 123) },
        { "2026-03-01T08:30:15.1234567Z", utc(2026, 3, 1, 8, 30, 15, 123) },
        { "2026-03-01T08:30:15.12345678Z", utc(2026, 3, 1, 8, 30, 15, 123) },
        { "2026-03-01T08:30:15.999999999Z", utc(2026, 3, 1, 8, 30, 15, 999) },
        { "2026-03-01T16:30:15.5+08:00", utc(2026, 3, 1, 8, 30, 15, 500) },
        { "2028-02-29T00:00:00Z", utc(2028, 2, 29, 0, 0, 0) },
        { "2026-03-01", std::nullopt }, // date only
        { "2026-03-01T08:30:15", std::nullopt }, // no offset
        { "2026-03-01T08:30:15.123", std::nullopt }, // no offset after a fraction
        { "2026-02-30T08:30:15Z", std::nullopt },
        { "2026-02-29T08:30:15Z", std::nullopt },
        { "2026-13-01T08:30:15Z", std::nullopt },
        { "2026-00-01T08:30:15Z", std::nullopt },
        { "0000-01-01T00:00:00Z", std::nullopt },
        { "2026-03-01T24:00:00Z", std::nullopt }, // hour 24
        { "2026-03-01T08:60:00Z", std::nullopt },
        { "2026-03-01T08:30:60Z", std::nullopt }, // leap second
        { "2026-03-01T08:30:15+24:00", std::nullopt },
        { "2026-03-01T08:30:15+08:60", std::nullopt },
        { "2026-03-01T08:30:15+0800", std::nullopt },
        { "2026-03-01T08:30:15+08", std::nullopt },
        { "2026-03-01T08:30:15.Z", std::nullopt },
        { "2026-03-01t08:30:15Z", std::nullopt },
        { "2026-03-01 08:30:15Z", std::nullopt },
        { "2026-03-01T08:30:15z", std::nullopt },
        { "2026-3-01T08:30:15Z", std::nullopt },
        { "2026-03-01T08:30:15ZZ", std::nullopt },
        { " 2026-03-01T08:30:15Z", std::nullopt },
        { "\xEF\xBC\x92\xEF\xBC\x90\xEF\xBC\x92\xEF\xBC\x96-03-01T08:30:15Z",
            std::nullopt }, // full-width digits
        { "", std::nullopt },
        { "not a date", std::nullopt },
    };
    for (const ParseCase& row : rows) {
        // Decoded as UTF-8 so that the escaped bytes reach the parser as full-width digits, which
        // Unicode also classes as digits.
        const auto parsed = RFC3339DateTime::parse(QString::fromUtf8(row.text), Fraction::optional);
        EXPECT_EQ(parsed.has_value(), row.expected.has_value()) << row.text;
        // A mismatch in presence is already reported above; this guard keeps an empty optional
        // from being dereferenced.
        if (parsed && row.expected) {
            EXPECT_EQ(*parsed, *row.expected) << row.text;
            // QDateTime equality compares instants, so a result that kept its +08:00 offset would
            // pass the check above; the time spec needs its own.
            EXPECT_EQ(parsed->timeSpec(), Qt::UTC) << row.text;
        }
    }
}

// Runs both texts through both strict modes; the optional mode is covered by the table above.
TEST(RFC3339DateTimeTest, FractionModeDecidesWhetherAFractionMustOrMustNotAppear)
{
    const QString with = QStringLiteral("2026-03-01T08:30:15.250Z");
    const QString without = QStringLiteral("2026-03-01T08:30:15Z");
    EXPECT_TRUE(RFC3339DateTime::parse(with, Fraction::required));
    EXPECT_FALSE(RFC3339DateTime::parse(without, Fraction::required));
    EXPECT_FALSE(RFC3339DateTime::parse(with, Fraction::forbidden));
    EXPECT_TRUE(RFC3339DateTime::parse(without, Fraction::forbidden));
}

TEST(RFC3339DateTimeTest, FormatsUtcWithExactlyThreeFractionalDigits)
{
    EXPECT_EQ(
        RFC3339DateTime::format(utc(2026, 3, 1, 8, 30, 15)), QStringLiteral("2026-03-01T08:30:15.000Z"));
    EXPECT_EQ(
        RFC3339DateTime::format(utc(2026, 3, 1, 8, 30, 15, 7)), QStringLiteral("2026-03-01T08:30:15.007Z"));
    // Crosses a year boundary: 07:05:09.120 on 1 January at +08:00, less eight hours, is
    // 23:05:09.120 on 31 December 2025.
    const QDateTime beijing(QDate(2026, 1, 1), QTime(7, 5, 9, 120), Qt::OffsetFromUTC, 8 * 3600);
    EXPECT_EQ(RFC3339DateTime::format(beijing), QStringLiteral("2025-12-31T23:05:09.120Z"));
    EXPECT_EQ(RFC3339DateTime::format(utc(1, 1, 1, 0, 0, 0)), QStringLiteral("0001-01-01T00:00:00.000Z"));
    // An invalid date-time and a year that needs five digits give no text at all, so callers must
    // check the result before using it.
    EXPECT_EQ(RFC3339DateTime::format(QDateTime()), std::nullopt);
    EXPECT_EQ(RFC3339DateTime::format(utc(10000, 1, 1, 0, 0, 0)), std::nullopt);
}

TEST(RFC3339DateTimeTest, FormattedTextParsesBackToTheSameInstant)
{
    // With 999 ms in the last second of a minute, any rounding up would carry through to the next
    // day and show.
    const QDateTime instant = utc(2031, 7, 14, 23, 59, 59, 999);
    const auto text = RFC3339DateTime::format(instant);
    // Fatal, because the next line dereferences the optional.
    ASSERT_TRUE(text);
    EXPECT_EQ(RFC3339DateTime::parse(*text, Fraction::required), instant);
}

} // namespace
} // namespace vantro
