#pragma once

#include "API/CloudRFC3339DateTranscoder.h"
#include "Support/JsonDecodingOptions.h"
#include "Support/JsonEncodingOptions.h"
#include "Support/JsonWriter.h"

namespace vantro {

// How the API client writes request bodies and reads response bodies. Every place that
// builds a client uses the default: dates through CloudRFC3339DateTranscoder both ways,
// request bodies with sorted keys, pretty-printed, "/" escaped.
struct APIClientConfiguration {
    CloudRFC3339DateTranscoder dateTranscoder;
    JsonWriter::Options jsonWriting { .escapeSlashes = true, .prettyPrinted = true };

    JsonEncodingOptions encodingOptions() const;
    JsonDecodingOptions decodingOptions() const;
};

} // namespace vantro
