/*
 * Wraps the date transcoder as the JSON encoder's and decoder's date callbacks; each lambda holds
 * its own copy, so the options do not refer back to the configuration.
 */
#include "API/APIClientConfiguration.h"

namespace vantro {

JsonEncodingOptions APIClientConfiguration::encodingOptions() const
{
    JsonEncodingOptions options;
    options.dateWriter
        = [transcoder = dateTranscoder](const QDateTime& instant) { return transcoder.encode(instant); };
    return options;
}

JsonDecodingOptions APIClientConfiguration::decodingOptions() const
{
    JsonDecodingOptions options;
    options.dateReader
        = [transcoder = dateTranscoder](const QString& text) { return transcoder.decode(text); };
    return options;
}

} // namespace vantro
