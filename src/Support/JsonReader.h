#pragma once

#include "Support/JsonArrayContainer.h"
#include "Support/JsonDecoder.h"
#include "Support/JsonKeyedContainer.h"

#include <QByteArrayView>

namespace vantro {

// Entry point of strict JSON reading: checks the size, parses the text and returns a reader
// positioned at the document's root value.
//
// The text is exactly the bytes given, by their length: a NUL byte does not end it. It must
// be one RFC 8259 JSON value, parsed by RapidJSON's SAX reader with UTF-8 validation (a
// strict parser, unlike QJsonDocument, which takes ".5", "\x", a leading byte order mark
// and drops a U+FEFF at the start of a string). On top of the grammar the reader refuses a
// key given twice in one object, the character U+0000 (escaped or not) in strings and keys,
// lone surrogate escapes, a byte order mark, and nesting beyond 1024 levels. Strings and keys
// are kept exactly, a U+FEFF anywhere included. A NUL byte outside a string makes the text
// not JSON (nothing may follow the value); inside a string it is a raw control character,
// which the grammar refuses.
//
// Numbers are converted from their text by this reader, never by the parser. Integers are
// exact: a number whose value is a whole number in the signed 64-bit range reads as that
// integer (9007199254740993.0 and 3e2 included); any other number is refused by integer
// reads and read only as a double. A double read gives the double nearest the text's exact
// value, ties to even, as strtod gives it (-0 included). Underflow reads as zero: a number
// too small for a double (1e-400, "0.", 400 zeros and a 1) reads as 0 with its sign, as
// strtod gives it, and one in the subnormal range as its nearest subnormal. A number beyond
// the double range (1e400) is refused where it stands with "The number is beyond the range
// of a double.", as are two kinds of text whose value may lie inside it, which the parser
// stops at before the reader sees them: one whose written exponent passes that range even
// though its digits are all zero (0e400), and one with more than 309 digits before its
// decimal point, whatever its exponent (1 and 409 zeros, then e-398).
//
// The document is built straight from the parser's events into a tree that the readers
// share, so reading a body costs about what parsing it costs.
class JsonReader {
public:
    // Throws JsonDecodingError (data corrupted) when `data` holds more than `maxBytes` bytes
    // or is not one JSON value (empty coding path), or holds something refused above (at the
    // path of the key or value; a number beyond the double range is refused there too).
    static JsonDecoder read(QByteArrayView data, qsizetype maxBytes, JsonDecodingOptions options = {});
};

} // namespace vantro
