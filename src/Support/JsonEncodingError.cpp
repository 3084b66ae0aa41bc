/*
 * Passes the description on as UTF-8 text, which what() returns.
 */
#include "Support/JsonEncodingError.h"

namespace vantro {

JsonEncodingError::JsonEncodingError(const QString& description)
    : std::runtime_error(description.toStdString())
{
}

} // namespace vantro
