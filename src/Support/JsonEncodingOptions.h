#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

namespace vantro {

// Settings a JSON encoding carries down to every value it writes.
struct JsonEncodingOptions {
    // Turns an instant into the text of a date value; it throws JsonEncodingError for an
    // instant it cannot write. When empty, dates are written as RFC 3339 date-times in UTC
    // with three fractional digits.
    std::function<QString(const QDateTime& instant)> dateWriter;
};

} // namespace vantro
