#pragma once

#include "Support/JsonArrayContainer.h"
#include "Support/JsonDecoder.h"
#include "Support/JsonKeyedContainer.h"

#include <QByteArray>

namespace vantro {

// Entry point of strict JSON reading: checks the size, parses the text with QJsonDocument
// and returns a reader positioned at the document's root value.
//
// The text must be RFC 8259 JSON. Before QJsonDocument sees it, a lexical pass refuses what
// QJsonDocument would let through (".5", "1.", unknown escapes such as "\x", raw control
// characters inside strings) and rewrites number tokens so that integer reads stay exact:
// a number whose value is a whole number within the signed 64-bit range becomes its plain
// digits (so 9007199254740993.0 reads as itself rather than as a rounded double), and any
// other number becomes a stand-in that every integer read rejects. Only integer reads exist,
// so no caller can observe the stand-in's value.
class JsonReader {
public:
    // Throws JsonDecodingError (data corrupted, empty coding path) when `data` holds more
    // than `maxBytes` bytes or is not one JSON value.
    static JsonDecoder read(const QByteArray& data, qsizetype maxBytes, JsonDecodingOptions options = {});
};

} // namespace vantro
