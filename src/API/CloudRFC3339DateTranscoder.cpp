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
    std::optional<QDateTime> instant = RFC3339DateTime::parse(text, Fraction::required);
    if (!instant)
        instant = RFC3339DateTime::parse(text, Fraction::forbidden);
    if (!instant) {
        throw JsonDecodingError(JsonDecodingError::Code::dataCorrupted, {},
            QStringLiteral("Expected date string to be an RFC 3339 internet date-time."));
    }
    // Year 0000 is valid RFC 3339 text, and an offset can carry year 0001 back into it or
    // year 9999 on into 10000; encode() could not write such an instant, so it is refused.
    if (!RFC3339DateTime::isFormattable(*instant)) {
        throw JsonDecodingError(JsonDecodingError::Code::dataCorrupted, {},
            QStringLiteral("The date lies outside the years 0001 to 9999 in UTC."));
    }
    return *instant;
}

} // namespace vantro
