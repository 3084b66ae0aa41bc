/*
 * Fixes how CloudRFC3339DateTranscoder turns text into a QDateTime and back: which forms decode()
 * takes, which it refuses as dataCorrupted, and the single form encode() writes. The last test
 * joins both directions by encoding each decoded value and decoding the result again.
 */
#include "API/CloudRFC3339DateTranscoder.h"

#include "Support/JsonDecodingError.h"
#include "Support/JsonEncodingError.h"

#include <gtest/gtest.h>

namespace vantro {
namespace {

// Builds the expected instants. QDateTime compares by instant, so these also match a value that
// carries another offset.
QDateTime utc(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

TEST(CloudRFC3339DateTranscoderTest, DecodesWithOrWithoutFractionAndWithAnyOffset)
{
    const CloudRFC3339DateTranscoder transcoder;
    // The offset is taken off to reach UTC: 16:30:15+08:00 is 08:30:15Z. The fraction is a decimal
    // part of a second, so .5 means 500 ms, not 5, and .123456789 comes out as 123 ms because
    // QDateTime holds no finer unit.
    const std::vector<std::pair<const char*, QDateTime>> rows = {
        { "2026-03-01T08:30:15Z", utc(2026, 3, 1, 8, 30, 15) },
        { "2026-03-01T08:30:15.042Z", utc(2026, 3, 1, 8, 30, 15, 42) },
        { "2026-03-01T16:30:15+08:00", utc(2026, 3, 1, 8, 30, 15) },
        { "2026-03-01T16:30:15.5+08:00", utc(2026, 3, 1, 8, 30, 15, 500) },
        { "2026-03-01T08:30:15.123456789Z", utc(2026, 3, 1, 8, 30, 15, 123) },
    };
    for (const auto& [text, expected] : rows)
        EXPECT_EQ(transcoder.decode(QString::fromLatin1(text)), expected) << text;
}

TEST(CloudRFC3339DateTranscoderTest, RefusesWhatIsNoDateTimeAsDataCorrupted)
{
    const CloudRFC3339DateTranscoder transcoder;
    // One reason for each row: no time, no offset, a day February lacks, hour 24, no date at all,
    // and empty text.
    for (const char* text : { "2026-03-01", "2026-03-01T08:30:15", "2026-02-30T08:30:15Z",
             "2026-03-01T24:00:00Z", "yesterday", "" }) {
        try {
            transcoder.decode(QString::fromLatin1(text));
            ADD_FAILURE() << "accepted " << text;
        } catch (const JsonDecodingError& error) {
            EXPECT_EQ(error.code(), JsonDecodingError::Code::dataCorrupted) << text;
        }
    }
}

TEST(CloudRFC3339DateTranscoderTest, EncodesUtcWithMillisecondsAndZ)
{
    const CloudRFC3339DateTranscoder transcoder;
    const QDateTime beijing(QDate(2026, 3, 1), QTime(16, 30, 15, 5), Qt::OffsetFromUTC, 8 * 3600);
    // Eight hours are taken off 16:30 and the 5 ms are padded to three digits; the next line shows
    // that .000 is written out too.
    EXPECT_EQ(transcoder.encode(beijing), QStringLiteral("2026-03-01T08:30:15.005Z"));
    EXPECT_EQ(transcoder.encode(utc(2026, 3, 1, 8, 30, 15)), QStringLiteral("2026-03-01T08:30:15.000Z"));
    EXPECT_THROW(transcoder.encode(QDateTime()), JsonEncodingError);
}

// What decode() accepts, encode() writes, and that decodes to the same instant; an instant
// outside the years 0001 to 9999 in UTC, which encode() cannot write, is refused by decode().
TEST(CloudRFC3339DateTranscoderTest, WhatIsDecodedIsEncodedBackOrRefused)
{
    const CloudRFC3339DateTranscoder transcoder;
    // The year is judged after the shift to UTC. 08:00+08:00 on 0001-01-01 is exactly the first
    // instant of year 1 and passes, while one millisecond earlier falls in year 0. At the other
    // end 23:59:59.999+00:30 is 23:29:59.999Z, still in 9999.
    const struct {
        const char* text;
        bool decodes;
    } rows[] = {
        { "2026-03-01T08:30:15.042Z", true }, { "0001-01-01T00:00:00Z", true },
        { "0001-01-01T08:00:00+08:00", true }, { "9999-12-31T23:59:59.999Z", true },
        { "9999-12-31T23:59:59.999+00:30", true }, { "0000-01-01T00:00:00Z", false },
        { "0000-12-31T23:59:59.999Z", false },
        { "0001-01-01T00:00:00+00:01", false }, // the last minute of year 0 in UTC
        { "0001-01-01T07:59:59.999+08:00", false },
        { "9999-12-31T23:59:59-00:01", false }, // the first minute of year 10000 in UTC
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        QDateTime decoded;
        try {
            decoded = transcoder.decode(QString::fromLatin1(row.text));
        } catch (const JsonDecodingError& error) {
            EXPECT_FALSE(row.decodes);
            EXPECT_EQ(error.code(), JsonDecodingError::Code::dataCorrupted);
            EXPECT_TRUE(error.codingPath().isEmpty());
            continue;
        }
        EXPECT_TRUE(row.decodes);
        QString encoded;
        // A value that decode() lets through but encode() cannot write breaks the rule under test,
        // and there would be no text left to decode again.
        ASSERT_NO_THROW(encoded = transcoder.encode(decoded));
        EXPECT_EQ(transcoder.decode(encoded), decoded);
    }
}

} // namespace
} // namespace vantro
