/*
 * Reads and writes RFC 3339 date-times field by field. Parsing moves a cursor once through the
 * text from left to right, gives up at the first mismatch, checks ranges once the whole text has
 * been consumed, and then shifts the local time by its offset to UTC. Formatting converts to UTC
 * first and refuses what four year digits cannot hold.
 */
#include "Support/RFC3339DateTime.h"

namespace vantro {

namespace {

class Cursor {
public:
    explicit Cursor(QStringView text)
        : m_text(text)
    {
    }

    bool atEnd() const { return m_position >= m_text.size(); }

    // Moves on only when the character matches, so a failed call leaves the position alone and the
    // parser can use it to test for an optional "." or an alternative to "Z".
    bool take(char16_t expected)
    {
        if (atEnd() || m_text[m_position].unicode() != expected)
            return false;
        ++m_position;
        return true;
    }

    std::optional<char16_t> peek() const
    {
        if (atEnd())
            return std::nullopt;
        return m_text[m_position].unicode();
    }

    // Exactly `count` ASCII digits (other scripts' digits are not digits here).
    std::optional<int> digits(int count)
    {
        int value = 0;
        for (int i = 0; i < count; ++i) {
            // A failure midway leaves the digits already read consumed; the parser abandons the
            // text then, so nothing rewinds.
            if (atEnd())
                return std::nullopt;
            const char16_t c = m_text[m_position].unicode();
            if (c < u'0' || c > u'9')
                return std::nullopt;
            value = value * 10 + (c - u'0');
            ++m_position;
        }
        return value;
    }

    // One or more digits; returns the milliseconds they denote (truncated).
    std::optional<int> fractionMilliseconds()
    {
        int milliseconds = 0;
        int count = 0;
        while (!atEnd()) {
            const char16_t c = m_text[m_position].unicode();
            if (c < u'0' || c > u'9')
                break;
            // Later digits are consumed but not added, so "1239" gives 123 and a long fraction
            // cannot overflow the value.
            if (count < 3)
                milliseconds = milliseconds * 10 + (c - u'0');
            ++count;
            ++m_position;
        }
        if (count == 0)
            return std::nullopt;
        // Scales short fractions up to thousandths: "5" has one digit and becomes 500, "25"
        // becomes 250.
        for (int i = count; i < 3; ++i)
            milliseconds *= 10;
        return milliseconds;
    }

private:
    QStringView m_text;
    qsizetype m_position = 0;
};

} // namespace

std::optional<QDateTime> RFC3339DateTime::parse(QStringView text, FractionalSeconds fraction)
{
    Cursor cursor(text);
    const auto year = cursor.digits(4);
    if (!year || !cursor.take(u'-'))
        return std::nullopt;
    const auto month = cursor.digits(2);
    if (!month || !cursor.take(u'-'))
        return std::nullopt;
    const auto day = cursor.digits(2);
    if (!day || !cursor.take(u'T'))
        return std::nullopt;
    const auto hour = cursor.digits(2);
    if (!hour || !cursor.take(u':'))
        return std::nullopt;
    const auto minute = cursor.digits(2);
    if (!minute || !cursor.take(u':'))
        return std::nullopt;
    const auto second = cursor.digits(2);
    if (!second)
        return std::nullopt;

    int milliseconds = 0;
    if (cursor.take(u'.')) {
        if (fraction == FractionalSeconds::forbidden)
            return std::nullopt;
        const auto parsed = cursor.fractionMilliseconds();
        if (!parsed)
            return std::nullopt;
        milliseconds = *parsed;
    } else if (fraction == FractionalSeconds::required) {
        return std::nullopt;
    }

    // Stays zero for "Z"; otherwise a signed hour and minute offset must follow, since a time
    // without one names no instant.
    int offsetSeconds = 0;
    if (!cursor.take(u'Z')) {
        const auto sign = cursor.peek();
        if (!sign || (*sign != u'+' && *sign != u'-'))
            return std::nullopt;
        cursor.take(*sign);
        const auto offsetHour = cursor.digits(2);
        if (!offsetHour || !cursor.take(u':'))
            return std::nullopt;
        const auto offsetMinute = cursor.digits(2);
        if (!offsetMinute || *offsetHour > 23 || *offsetMinute > 59)
            return std::nullopt;
        // "+05:30" gives 5 * 3600 + 30 * 60 = 19800, and "-05:30" gives -19800.
        offsetSeconds = (*offsetHour * 3600 + *offsetMinute * 60) * (*sign == u'-' ? -1 : 1);
    }
    // Trailing text of any kind, even a blank, makes the whole input invalid.
    if (!cursor.atEnd())
        return std::nullopt;

    if (*hour > 23 || *minute > 59 || *second > 59)
        return std::nullopt;
    const QDate date(*year, *month, *day);
    if (!QDate::isValid(*year, *month, *day) || !date.isValid())
        return std::nullopt;
    const QDateTime local(date, QTime(*hour, *minute, *second, milliseconds), Qt::UTC);
    if (!local.isValid())
        return std::nullopt;
    // The offset is how far local time runs ahead of UTC, so it is subtracted: 12:00:00+05:30
    // becomes 06:30:00 UTC.
    return local.addSecs(-offsetSeconds);
}

bool RFC3339DateTime::isFormattable(const QDateTime& instant)
{
    if (!instant.isValid())
        return false;
    // The year is taken after conversion, because the offset can move it:
    // 9999-12-31T23:30:00-01:00 falls in year 10000 in UTC and is refused.
    const int year = instant.toUTC().date().year();
    return year >= 1 && year <= 9999;
}

std::optional<QString> RFC3339DateTime::format(const QDateTime& instant)
{
    if (!isFormattable(instant))
        return std::nullopt;
    const QDateTime utc = instant.toUTC();
    const QDate date = utc.date();
    const QTime time = utc.time();
    // Each arg() fills the lowest-numbered marker left, so the calls must keep this order; zero
    // padding turns month 3 into "03" and 7 milliseconds into "007".
    return QStringLiteral("%1-%2-%3T%4:%5:%6.%7Z")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(time.hour(), 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'))
        .arg(time.second(), 2, 10, QLatin1Char('0'))
        .arg(time.msec(), 3, 10, QLatin1Char('0'));
}

} // namespace vantro
