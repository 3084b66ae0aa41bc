/*
 * Pins down the single text form a DiagnosticTimestamp accepts and its conversion to and from
 * QDateTime.
 */
#include "Diagnostics/DiagnosticTimestamp.h"

#include <QTimeZone>
#include <gtest/gtest.h>

namespace vantro {
namespace {

// isCanonical and fromRawValue must agree on every case, and accepted text must come back
// unchanged.
TEST(DiagnosticTimestampTest, OnlyCanonicalTextOfARealInstantIsAccepted)
{
    struct Case {
        QString text;
        bool canonical;
    };
    // The rejected texts differ from a valid one in shape, such as two or four fraction digits, an
    // offset or lower-case letters, or in value. February 29 passes in 2024, a leap year, and
    // fails in 2025; hour 24 and second 60 are refused too.
    const Case cases[] = {
        { QStringLiteral("2026-03-01T08:15:30.042Z"), true },
        { QStringLiteral("2024-02-29T23:59:59.999Z"), true },
        { QStringLiteral("1970-01-01T00:00:00.000Z"), true },
        { QStringLiteral("2026-03-01T08:15:30Z"), false },
        { QStringLiteral("2026-03-01T08:15:30.0420Z"), false },
        { QStringLiteral("2026-03-01T08:15:30.04Z"), false },
        { QStringLiteral("2026-03-01T08:15:30.042+00:00"), false },
        { QStringLiteral("2026-03-01 08:15:30.042Z"), false },
        { QStringLiteral("2026-03-01t08:15:30.042z"), false },
        { QStringLiteral("2026-03-01T08:15:30.042"), false },
        { QStringLiteral("2026-03-01"), false },
        { QStringLiteral("2026-02-30T08:15:30.042Z"), false },
        { QStringLiteral("2025-02-29T08:15:30.042Z"), false },
        { QStringLiteral("2026-03-01T24:00:00.000Z"), false },
        { QStringLiteral("2026-03-01T08:15:60.000Z"), false },
        { QStringLiteral("2026-13-01T08:15:30.042Z"), false },
        // Arabic-Indic digits in the year: the shape matches only with ASCII digits.
        { QString::fromUtf8("٢٠٢٦-03-01T08:15:30.042Z"), false },
        { QStringLiteral(" 2026-03-01T08:15:30.042Z"), false },
        { QString(), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(DiagnosticTimestamp::isCanonical(c.text), c.canonical);
        const std::optional<DiagnosticTimestamp> timestamp = DiagnosticTimestamp::fromRawValue(c.text);
        EXPECT_EQ(timestamp.has_value(), c.canonical);
        if (timestamp) {
            EXPECT_EQ(timestamp->rawValue(), c.text);
        }
    }
}

TEST(DiagnosticTimestampTest, TimestampOfADateIsCanonicalUtcAndReadsBackToTheMillisecond)
{
    // 16:15:30.042 at eight hours ahead of UTC is 08:15:30.042Z, so the conversion has to shift
    // the time and keep the milliseconds.
    const QDateTime local(QDate(2026, 3, 1), QTime(16, 15, 30, 42), QTimeZone(8 * 3600));
    const DiagnosticTimestamp timestamp = DiagnosticTimestamp::fromDate(local);

    EXPECT_EQ(timestamp.rawValue(), QStringLiteral("2026-03-01T08:15:30.042Z"));
    EXPECT_TRUE(DiagnosticTimestamp::isCanonical(timestamp.rawValue()));
    EXPECT_EQ(timestamp.date(), local);
    // Needed besides the comparison above, because QDateTime equality compares instants and would
    // also hold for a date still in the original offset.
    EXPECT_EQ(timestamp.date().timeSpec(), Qt::UTC);
    EXPECT_EQ(timestamp, *DiagnosticTimestamp::fromRawValue(u"2026-03-01T08:15:30.042Z"));
}

} // namespace
} // namespace vantro
