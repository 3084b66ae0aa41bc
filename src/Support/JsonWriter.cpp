/*
 * Turns a JSON value into UTF-8 text, compact or indented, by walking it recursively as CBOR. Both
 * entry points end in one Writer, whose writeValue picks the form by type; arrays and objects call
 * it again for what they hold, one level deeper. Every step appends to the same buffer, so the
 * order of calls is the order of the text, and the buffer is taken once at the end. Object members
 * are sorted by key, so their order in the input does not affect the bytes. A value with no JSON
 * form throws JsonEncodingError, and the text written so far is dropped with the Writer.
 */
#include "Support/JsonWriter.h"

#include "Support/JsonEncodingError.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QJsonValue>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace vantro {

namespace {

class Writer {
public:
    explicit Writer(JsonWriter::Options options)
        : m_options(options)
    {
    }

    // Moves the buffer out, so it is called once, after writeValue has returned.
    QByteArray take() { return std::move(m_output); }

    // Values come as CBOR, which a QJsonValue converts to without loss and which alone keeps
    // a double's negative zero.
    void writeValue(const QCborValue& value, int depth)
    {
        switch (value.type()) {
        case QCborValue::Null:
        case QCborValue::Undefined:
            m_output += "null";
            break;
        case QCborValue::False:
            m_output += "false";
            break;
        case QCborValue::True:
            m_output += "true";
            break;
        case QCborValue::Integer:
            // Integers never pass through a double, so 9007199254740993 keeps its last digit.
            m_output += QByteArray::number(value.toInteger());
            break;
        case QCborValue::Double:
            writeDouble(value.toDouble());
            break;
        case QCborValue::String:
            writeString(value.toString());
            break;
        case QCborValue::Array:
            writeArray(value.toArray(), depth);
            break;
        case QCborValue::Map:
            writeObject(value.toMap(), depth);
            break;
        // Byte strings and tagged values, such as CBOR date-times, end here: JSON has no form for
        // them.
        default:
            throw JsonEncodingError(JsonEncodingError::Code::notJSONValue);
        }
    }

private:
    // A whole number that a QJsonValue stores as an integer (one a double holds exactly, up to
    // 2^53) is written as that integer, so both forms of a value give the same bytes; a
    // negative zero as "-0", which the reader reads back as that double (and as the integer 0).
    void writeDouble(double d)
    {
        if (!std::isfinite(d))
            throw JsonEncodingError(JsonEncodingError::Code::nonFiniteNumber);
        // Both zeros compare equal to 0, so the sign bit tells them apart. This has to come before
        // the conversion below, which does not keep the sign.
        if (d == 0 && std::signbit(d)) {
            m_output += "-0";
            return;
        }
        if (const QCborValue stored = QCborValue::fromJsonValue(QJsonValue(d)); stored.isInteger()) {
            m_output += QByteArray::number(stored.toInteger());
            return;
        }
        // The fewest digits that still read back as the same double: 0.1 gives 0.1, not
        // 0.10000000000000001.
        m_output += QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
    }

    void writeString(const QString& text)
    {
        static constexpr char hex[] = "0123456789abcdef";
        m_output += '"';
        // Collects the units that need no escape, so that each run is converted to UTF-8 in one
        // call with its surrogate pairs whole. Both escape helpers flush it first, which keeps the
        // text in order.
        QString plain;
        auto flushPlain = [&] {
            if (!plain.isEmpty()) {
                m_output += plain.toUtf8();
                plain.clear();
            }
        };
        auto escapeUnit = [&](char16_t unit) {
            flushPlain();
            m_output += "\\u";
            m_output += hex[(unit >> 12) & 0xF];
            m_output += hex[(unit >> 8) & 0xF];
            m_output += hex[(unit >> 4) & 0xF];
            m_output += hex[unit & 0xF];
        };
        auto escapeAs = [&](const char* escaped) {
            flushPlain();
            m_output += escaped;
        };
        const qsizetype size = text.size();
        for (qsizetype i = 0; i < size; ++i) {
            const char16_t unit = text[i].unicode();
            // In these cases, continue moves on to the next unit of the loop; only the default
            // falls through to the range checks below.
            switch (unit) {
            case u'"':
                escapeAs("\\\"");
                continue;
            case u'\\':
                escapeAs("\\\\");
                continue;
            case u'/':
                if (m_options.escapeSlashes)
                    escapeAs("\\/");
                else
                    plain += QChar(unit);
                continue;
            case u'\b':
                escapeAs("\\b");
                continue;
            case u'\f':
                escapeAs("\\f");
                continue;
            case u'\n':
                escapeAs("\\n");
                continue;
            case u'\r':
                escapeAs("\\r");
                continue;
            case u'\t':
                escapeAs("\\t");
                continue;
            default:
                break;
            }
            if (unit == 0) {
                throw JsonEncodingError(JsonEncodingError::Code::nullCharacter);
            } else if (unit < 0x20) {
                escapeUnit(unit);
            } else if (QChar::isHighSurrogate(unit) && i + 1 < size
                && QChar::isLowSurrogate(text[i + 1].unicode())) {
                plain += QChar(unit);
                // Takes the low half along and steps past it; otherwise the next round would
                // refuse it as a lone surrogate.
                plain += text[++i];
            } else if (QChar::isSurrogate(unit)) {
                // Half a pair has no UTF-8 form, and toUtf8 would silently put a replacement in
                // its place.
                throw JsonEncodingError(JsonEncodingError::Code::loneSurrogate);
            } else {
                plain += QChar(unit);
            }
        }
        // Text after the last escape is still waiting here.
        flushPlain();
        m_output += '"';
    }

    void writeArray(const QCborArray& array, int depth)
    {
        writeContainer('[', ']', array, depth,
            [this, depth](const QCborValue& element) { writeValue(element, depth + 1); });
    }

    void writeObject(const QCborMap& map, int depth)
    {
        using Member = std::pair<QString, QCborValue>;
        std::vector<Member> members;
        members.reserve(static_cast<std::size_t>(map.size()));
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            // JSON names members by text only, and the reader refuses a name given twice.
            if (!it.key().isString())
                throw JsonEncodingError(JsonEncodingError::Code::notJSONValue);
            members.emplace_back(it.key().toString(), it.value());
        }
        // UTF-16 code-unit order, stated rather than left to QString's operator<.
        const auto before = [](const QString& a, const QString& b) {
            // Surrogates sort below U+E000 to U+FFFF here, so U+1F600 (first unit 0xD83D) comes
            // before U+FF01, although its code point is higher.
            return std::lexicographical_compare(a.utf16(), a.utf16() + a.size(), b.utf16(), b.utf16() + b.size());
        };
        std::sort(members.begin(), members.end(),
            [&before](const Member& a, const Member& b) { return before(a.first, b.first); });
        // Relies on the sort above: equal keys now stand side by side, so one pass over neighbours
        // finds a repeat.
        if (std::adjacent_find(members.begin(), members.end(),
                [](const Member& a, const Member& b) { return a.first == b.first; })
            != members.end())
            throw JsonEncodingError(JsonEncodingError::Code::notJSONValue);
        writeContainer('{', '}', members, depth, [this, depth](const Member& member) {
            writeString(member.first);
            m_output += m_options.prettyPrinted ? " : " : ":";
            writeValue(member.second, depth + 1);
        });
    }

    // An empty container stays on one line ("[]", "{}"); otherwise each member goes on a line
    // of its own one level deeper, members separated by commas, and the closing bracket
    // returns to the container's own level.
    template <typename Members, typename WriteMember>
    void writeContainer(char open, char close, const Members& members, int depth, WriteMember writeMember)
    {
        m_output += open;
        if (members.empty()) {
            m_output += close;
            return;
        }
        bool first = true;
        for (const auto& member : members) {
            // The comma goes before each member but the first, so none trails the last.
            if (!first)
                m_output += ',';
            first = false;
            newline(depth + 1);
            writeMember(member);
        }
        newline(depth);
        m_output += close;
    }

    void newline(int depth)
    {
        // Compact output has no line breaks, so writeContainer can call this in both modes.
        if (!m_options.prettyPrinted)
            return;
        m_output += '\n';
        m_output += QByteArray(depth * 2, ' ');
    }

    JsonWriter::Options m_options;
    QByteArray m_output;
};

} // namespace

QByteArray JsonWriter::write(const QJsonValue& value, Options options)
{
    return writeCborValue(QCborValue::fromJsonValue(value), options);
}

QByteArray JsonWriter::writeCborValue(const QCborValue& value, Options options)
{
    Writer writer(options);
    writer.writeValue(value, 0);
    return writer.take();
}

} // namespace vantro
