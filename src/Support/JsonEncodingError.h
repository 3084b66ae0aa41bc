#pragma once

#include <QString>

#include <stdexcept>

namespace vantro {

// A value that has no JSON form under the chosen format (a non-finite number, a date
// outside the years a date-time can be written with).
class JsonEncodingError : public std::runtime_error {
public:
    explicit JsonEncodingError(const QString& description);
};

} // namespace vantro
