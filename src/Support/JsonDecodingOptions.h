#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

namespace vantro {

// Settings a strict JSON read carries down to every value it reads.
struct JsonDecodingOptions {
    // Turns the text of a date value into an instant. It throws JsonDecodingError for a text
    // it refuses (the reader keeps the kind and places the failure at the value). When
    // empty, dates are read as RFC 3339 date-times with or without fractional seconds.
    std::function<QDateTime(const QString& text)> dateReader;
};

} // namespace vantro
