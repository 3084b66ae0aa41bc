#include "API/CloudRFC3339DateTranscoder.h"

#include "Support/JsonDecodingError.h"
#include "Support/JsonEncodingError.h"

#include <gtest/gtest.h>

namespace vantro {
namespace {

QDateTime utc(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

TEST(CloudRFC3339DateTranscoderTest, DecodesWithOrWithoutFractionAndWithAnyOffset)
{
    const CloudRFC3339DateTranscoder transcoder;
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
    EXPECT_EQ(transcoder.encode(beijing), QStringLiteral("2026-03-01T08:30:15.005Z"));
    EXPECT_EQ(transcoder.encode(utc(2026, 3, 1, 8, 30, 15)), QStringLiteral("2026-03-01T08:30:15.000Z"));
    EXPECT_THROW(transcoder.encode(QDateTime()), JsonEncodingError);
}

} // namespace
} // namespace vantro
