#include "Support/JsonWriter.h"

#include "Support/JsonEncodingError.h"

#include <QCborValue>
#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace vantro {

namespace {

class Writer {
public:
    explicit Writer(JsonWriter::Options options)
        : m_options(options)
    {
    }

    QByteArray take() { return std::move(m_output); }

    void writeValue(const QJsonValue& value, int depth)
    {
        switch (value.type()) {
        case QJsonValue::Null:
        case QJsonValue::Undefined:
            m_output += "null";
            break;
        case QJsonValue::Bool:
            m_output += value.toBool() ? "true" : "false";
            break;
        case QJsonValue::Double:
            writeNumber(value);
            break;
        case QJsonValue::String:
            writeString(value.toString());
            break;
        case QJsonValue::Array:
            writeArray(value.toArray(), depth);
            break;
        case QJsonValue::Object:
            writeObject(value.toObject(), depth);
            break;
        }
    }

private:
    void writeNumber(const QJsonValue& value)
    {
        const QCborValue number = QCborValue::fromJsonValue(value);
        if (number.isInteger()) {
            m_output += QByteArray::number(number.toInteger());
            return;
        }
        const double d = value.toDouble();
        if (!std::isfinite(d))
            throw JsonEncodingError(JsonEncodingError::Code::nonFiniteNumber);
        m_output += QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
    }

    void writeString(const QString& text)
    {
        static constexpr char hex[] = "0123456789abcdef";
        m_output += '"';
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
                plain += text[++i];
            } else if (QChar::isSurrogate(unit)) {
                throw JsonEncodingError(JsonEncodingError::Code::loneSurrogate);
            } else {
                plain += QChar(unit);
            }
        }
        flushPlain();
        m_output += '"';
    }

    void writeArray(const QJsonArray& array, int depth)
    {
        writeContainer('[', ']', array, depth,
            [this, depth](const QJsonValue& element) { writeValue(element, depth + 1); });
    }

    void writeObject(const QJsonObject& object, int depth)
    {
        QStringList keys = object.keys();
        // UTF-16 code-unit order, stated rather than left to QString's operator<.
        std::sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) {
            return std::lexicographical_compare(
                a.utf16(), a.utf16() + a.size(), b.utf16(), b.utf16() + b.size());
        });
        writeContainer('{', '}', keys, depth, [this, &object, depth](const QString& key) {
            writeString(key);
            m_output += m_options.prettyPrinted ? " : " : ":";
            writeValue(object.value(key), depth + 1);
        });
    }

    // An empty container stays on one line ("[]", "{}"); otherwise each member goes on a line
    // of its own one level deeper, members separated by commas, and the closing bracket
    // returns to the container's own level.
    template <typename Members, typename WriteMember>
    void writeContainer(char open, char close, const Members& members, int depth, WriteMember writeMember)
    {
        m_output += open;
        if (members.isEmpty()) {
            m_output += close;
            return;
        }
        bool first = true;
        for (const auto& member : members) {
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
    Writer writer(options);
    writer.writeValue(value, 0);
    return writer.take();
}

} // namespace vantro
