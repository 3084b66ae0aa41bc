#pragma once

#include <QByteArray>
#include <QCborValue>
#include <QJsonValue>

namespace vantro {

// The canonical JSON writer. Object keys are sorted by UTF-16 code units; strings are
// written as UTF-8 with only what JSON requires escaped (the quote, the backslash, control
// characters as \b \f \n \r \t or \u00XX) plus, where the format asks for it, "/" as "\/".
// Text the strict reader would refuse is refused here too, so that everything written reads
// back: a lone surrogate (no UTF-8 form, and no character) and U+0000. Integers, and whole
// doubles up to 2^53, are written exactly as integers ("-0" for a negative zero); other numbers
// in their shortest round-trip form.
//
// Absent optional fields are omitted by leaving them out of the QJsonObject; the writer
// writes every member it is given, null included.
class JsonWriter {
public:
    struct Options {
        bool escapeSlashes = false;
        // Two-space indentation, one member or element per line, " : " after each key.
        bool prettyPrinted = false;
    };

    // Throws JsonEncodingError for a number that is not finite, and for a string or key that
    // holds a lone surrogate or U+0000.
    static QByteArray write(const QJsonValue& value, Options options);

    // The same for a value built as CBOR, the one form that keeps the sign of a zero: a
    // QJsonValue stores every whole double, -0.0 included, as an integer. Only what JSON has a
    // form for (null, booleans, numbers, text, arrays, and maps with unique text keys); anything
    // else throws JsonEncodingError too. Undefined is written as null, as a QJsonValue's is.
    static QByteArray writeCborValue(const QCborValue& value, Options options);
};

} // namespace vantro
