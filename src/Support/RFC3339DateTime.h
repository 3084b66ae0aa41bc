#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <optional>

namespace vantro {

// RFC 3339 internet date-times, read and written by hand because QDateTime's own ISO
// parsing accepts far more (missing offsets, date-only text, week dates, a space for "T").
//
// Accepted form: YYYY-MM-DD "T" hh:mm:ss [ "." 1*DIGIT ] ( "Z" / ("+" / "-") hh:mm ).
// The "T" and "Z" are upper case only. Every field is range-checked: the date must exist
// (no 2026-02-30), hours run 00–23 (no 24:00), seconds 00–59 (a leap second has no
// QDateTime form and is refused), offsets up to ±23:59. Year 0000 has no QDate form and is
// refused. Fractions of any length are read; digits past the millisecond are dropped.
struct RFC3339DateTime {
    enum class FractionalSeconds {
        required, // the text must carry "." and at least one digit after the seconds
        forbidden, // the text must end the time at whole seconds
        optional,
    };

    // The instant the text denotes, in UTC; nothing when the text is not a valid date-time.
    static std::optional<QDateTime> parse(QStringView text, FractionalSeconds fraction);

    // "YYYY-MM-DDThh:mm:ss.sssZ" in UTC with exactly three fractional digits; nothing for
    // an invalid date-time or a year outside 0001–9999.
    static std::optional<QString> format(const QDateTime& instant);
    // Whether format() gives a text for the instant, without building it.
    static bool isFormattable(const QDateTime& instant);
};

} // namespace vantro
