#pragma once

// The one procedure by which every API schema is read, written, compared, hashed and
// printed. A schema type lists its fields with `fields()`, a tuple of SchemaField in key
// order; every enumeration of the API (constants, closed sets, CodingKeys) describes its
// raw values through SchemaEnumTraits. The generated schema types supply only those
// descriptions.

#include "Support/JsonArrayContainer.h"
#include "Support/JsonDecoder.h"
#include "Support/JsonEncodingError.h"
#include "Support/JsonEncodingOptions.h"
#include "Support/JsonKeyedContainer.h"
#include "Support/RFC3339DateTime.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>
#include <ostream>
#include <tuple>
#include <type_traits>
#include <vector>

namespace vantro {

// Specialised for every API enumeration: `rawValues`, an array of QStringView or qint64
// holding each case's wire value in case order (case i has wire value rawValues[i]).
template <typename E> struct SchemaEnumTraits;

template <typename E>
concept SchemaEnum = std::is_enum_v<E> && requires
{
    SchemaEnumTraits<E>::rawValues;
};

template <SchemaEnum E> using SchemaRawValue = typename decltype(SchemaEnumTraits<E>::rawValues)::value_type;

// The wire value of a case.
template <SchemaEnum E> constexpr SchemaRawValue<E> rawValue(E value)
{
    return SchemaEnumTraits<E>::rawValues[static_cast<std::size_t>(value)];
}

// The case whose wire value equals `raw` exactly; nothing for any other value.
template <SchemaEnum E> constexpr std::optional<E> fromRawValue(SchemaRawValue<E> raw)
{
    const auto& values = SchemaEnumTraits<E>::rawValues;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i] == raw)
            return static_cast<E>(i);
    }
    return std::nullopt;
}

// Every case in case order.
template <SchemaEnum E> constexpr auto allCases()
{
    std::array<E, SchemaEnumTraits<E>::rawValues.size()> cases {};
    for (std::size_t i = 0; i < cases.size(); ++i)
        cases[i] = static_cast<E>(i);
    return cases;
}

// One field of a schema: its JSON key and the member that holds it.
template <typename Owner, typename Member> struct SchemaField {
    QStringView key;
    Member Owner::*member;
};

template <typename Owner, typename Member>
SchemaField(QStringView, Member Owner::*) -> SchemaField<Owner, Member>;

template <typename T>
concept Schema = requires
{
    T::fields();
    T::schemaName;
    T::redacted;
};

namespace SchemaCoding {

template <typename T> struct IsOptional : std::false_type {
};
template <typename T> struct IsOptional<std::optional<T>> : std::true_type {
};

// --- reading -----------------------------------------------------------------------

inline void readValue(const JsonDecoder& decoder, QString& out)
{
    out = decoder.decodeString();
}
inline void readValue(const JsonDecoder& decoder, qint64& out)
{
    out = decoder.decodeInteger();
}
inline void readValue(const JsonDecoder& decoder, bool& out)
{
    out = decoder.decodeBool();
}
inline void readValue(const JsonDecoder& decoder, QDateTime& out)
{
    out = decoder.decodeDate();
}

template <SchemaEnum E> void readValue(const JsonDecoder& decoder, E& out)
{
    out = static_cast<E>(decoder.decodeOneOf(std::span(SchemaEnumTraits<E>::rawValues)));
}

template <Schema S> void readValue(const JsonDecoder& decoder, S& out);

template <typename T> void readValue(const JsonDecoder& decoder, std::vector<T>& out)
{
    JsonArrayContainer array = decoder.arrayContainer();
    out.clear();
    out.reserve(static_cast<std::size_t>(array.count()));
    while (!array.isAtEnd()) {
        T element {};
        readValue(array.nextDecoder(), element);
        out.push_back(std::move(element));
    }
}

template <typename T> void readField(const JsonKeyedContainer& container, QStringView key, T& out)
{
    readValue(container.decoder(key), out);
}

template <typename T>
void readField(const JsonKeyedContainer& container, QStringView key, std::optional<T>& out)
{
    out.reset();
    if (const auto decoder = container.decoderIfPresent(key)) {
        T value {};
        readValue(*decoder, value);
        out = std::move(value);
    }
}

// Opens the value as an object, reads the declared keys in key order (the first failure
// ends the read), then rejects any key the schema does not declare.
template <Schema S> S decode(const JsonDecoder& decoder)
{
    const JsonKeyedContainer container = decoder.keyedContainer();
    S value {};
    constexpr auto fields = S::fields();
    std::apply(
        [&](const auto&... field) { (readField(container, field.key, value.*(field.member)), ...); }, fields);
    const std::array<QStringView, std::tuple_size_v<decltype(fields)>> declaredKeys = std::apply(
        [](const auto&... field) { return std::array<QStringView, sizeof...(field)> { field.key... }; },
        fields);
    container.rejectUndeclaredKeys(std::span<const QStringView>(declaredKeys));
    return value;
}

template <Schema S> void readValue(const JsonDecoder& decoder, S& out)
{
    out = decode<S>(decoder);
}

// --- writing -----------------------------------------------------------------------

inline QJsonValue writeValue(const QString& value, const JsonEncodingOptions&)
{
    return value;
}
inline QJsonValue writeValue(qint64 value, const JsonEncodingOptions&)
{
    return value;
}
inline QJsonValue writeValue(bool value, const JsonEncodingOptions&)
{
    return value;
}

inline QJsonValue writeValue(const QDateTime& value, const JsonEncodingOptions& options)
{
    if (options.dateWriter)
        return options.dateWriter(value);
    if (auto text = RFC3339DateTime::format(value))
        return *text;
    throw JsonEncodingError(JsonEncodingError::Code::invalidDate);
}

template <SchemaEnum E> QJsonValue writeValue(E value, const JsonEncodingOptions&)
{
    const auto raw = rawValue(value);
    if constexpr (std::is_same_v<std::remove_cv_t<decltype(raw)>, QStringView>)
        return raw.toString();
    else
        return QJsonValue(static_cast<qint64>(raw));
}

template <Schema S> QJsonValue writeValue(const S& value, const JsonEncodingOptions& options);

template <typename T> QJsonValue writeValue(const std::vector<T>& values, const JsonEncodingOptions& options)
{
    QJsonArray array;
    for (const T& value : values)
        array.append(writeValue(value, options));
    return array;
}

template <typename T>
void writeField(QJsonObject& object, QStringView key, const T& value, const JsonEncodingOptions& options)
{
    object.insert(key.toString(), writeValue(value, options));
}

// An absent optional leaves its key out; null is never written.
template <typename T>
void writeField(
    QJsonObject& object, QStringView key, const std::optional<T>& value, const JsonEncodingOptions& options)
{
    if (value)
        object.insert(key.toString(), writeValue(*value, options));
}

template <Schema S> QJsonObject encode(const S& value, const JsonEncodingOptions& options)
{
    QJsonObject object;
    std::apply(
        [&](const auto&... field) { (writeField(object, field.key, value.*(field.member), options), ...); },
        S::fields());
    return object;
}

template <Schema S> QJsonValue writeValue(const S& value, const JsonEncodingOptions& options)
{
    return encode(value, options);
}

// --- hashing: field by field in key order ------------------------------------------
// Qt's own qHash overloads are named with :: so that a qHash declared in namespace vantro
// does not hide them.

inline std::size_t combine(std::size_t seed, std::size_t hash)
{
    return seed ^ (hash + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

inline std::size_t hashValue(const QString& value, std::size_t seed)
{
    return combine(seed, ::qHash(value));
}
inline std::size_t hashValue(qint64 value, std::size_t seed)
{
    return combine(seed, ::qHash(value));
}
inline std::size_t hashValue(bool value, std::size_t seed)
{
    return combine(seed, ::qHash(value));
}
inline std::size_t hashValue(const QDateTime& value, std::size_t seed)
{
    return combine(seed, ::qHash(value.toMSecsSinceEpoch()));
}

template <SchemaEnum E> std::size_t hashValue(E value, std::size_t seed)
{
    return combine(seed, ::qHash(rawValue(value)));
}

template <Schema S> std::size_t hashValue(const S& value, std::size_t seed);

template <typename T> std::size_t hashValue(const std::optional<T>& value, std::size_t seed)
{
    seed = combine(seed, value ? 1 : 0);
    return value ? hashValue(*value, seed) : seed;
}

template <typename T> std::size_t hashValue(const std::vector<T>& values, std::size_t seed)
{
    seed = combine(seed, values.size());
    for (const T& value : values)
        seed = hashValue(value, seed);
    return seed;
}

template <Schema S> std::size_t hash(const S& value, std::size_t seed)
{
    std::apply(
        [&](const auto&... field) { ((seed = hashValue(value.*(field.member), seed)), ...); }, S::fields());
    return seed;
}

template <Schema S> std::size_t hashValue(const S& value, std::size_t seed)
{
    return hash(value, seed);
}

// --- printing: secrets stay out of test output and logs ----------------------------

inline QString describeValue(const QString& value)
{
    return QLatin1Char('"') + value + QLatin1Char('"');
}
inline QString describeValue(qint64 value)
{
    return QString::number(value);
}
inline QString describeValue(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
inline QString describeValue(const QDateTime& value)
{
    return RFC3339DateTime::format(value).value_or(QStringLiteral("<invalid date>"));
}

template <SchemaEnum E> QString describeValue(E value)
{
    const auto raw = rawValue(value);
    if constexpr (std::is_same_v<std::remove_cv_t<decltype(raw)>, QStringView>)
        return QLatin1Char('"') + raw.toString() + QLatin1Char('"');
    else
        return QString::number(raw);
}

template <Schema S> QString describeValue(const S& value);

template <typename T> QString describeValue(const std::optional<T>& value)
{
    return value ? describeValue(*value) : QStringLiteral("nil");
}

template <typename T> QString describeValue(const std::vector<T>& values)
{
    QStringList parts;
    for (const T& value : values)
        parts.append(describeValue(value));
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// "Name(key: value, …)", or "Name(redacted)" for a type that holds a secret.
template <Schema S> QString describe(const S& value)
{
    const QString name = S::schemaName.toString();
    if constexpr (S::redacted) {
        return name + QStringLiteral("(redacted)");
    } else {
        QStringList parts;
        std::apply(
            [&](const auto&... field) {
                ((parts.append(
                     field.key.toString() + QStringLiteral(": ") + describeValue(value.*(field.member)))),
                    ...);
            },
            S::fields());
        return name + QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
}

template <Schema S> QString describeValue(const S& value)
{
    return describe(value);
}

} // namespace SchemaCoding

} // namespace vantro
