#include "API/CloudRFC3339DateTranscoder.h"

#include "Support/JsonDecodingError.h"
#include "Support/JsonEncodingError.h"
#include "Support/RFC3339DateTime.h"

namespace vantro {

QString CloudRFC3339DateTranscoder::encode(const QDateTime& date) const
{
    if (auto text = RFC3339DateTime::format(date))
        return *text;
    throw JsonEncodingError(JsonEncodingError::Code::invalidDate);
}

QDateTime CloudRFC3339DateTranscoder::decode(const QString& text) const
{
    using Fraction = RFC3339DateTime::FractionalSeconds;
    if (auto instant = RFC3339DateTime::parse(text, Fraction::required))
        return *instant;
    if (auto instant = RFC3339DateTime::parse(text, Fraction::forbidden))
        return *instant;
    throw JsonDecodingError(JsonDecodingError::Code::dataCorrupted, {},
        QStringLiteral("Expected date string to be an RFC 3339 internet date-time."));
}

} // namespace vantro
