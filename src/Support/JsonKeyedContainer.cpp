#include "Support/JsonKeyedContainer.h"

#include <algorithm>

namespace vantro {

using Code = JsonDecodingError::Code;

namespace {

// Orders texts by Unicode code point (which, unlike UTF-16 code units, puts U+FF21
// before U+1F600).
bool precedesByCodePoint(const QString& left, const QString& right)
{
    const QList<uint> a = left.toUcs4();
    const QList<uint> b = right.toUcs4();
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
}

} // namespace

JsonKeyedContainer::JsonKeyedContainer(
    QJsonObject object, JsonCodingPath codingPath, std::shared_ptr<const JsonDecodingOptions> options)
    : m_object(std::move(object))
    , m_codingPath(std::move(codingPath))
    , m_options(std::move(options))
{
}

JsonDecoder JsonKeyedContainer::decoder(const QString& key) const
{
    JsonCodingPath path = m_codingPath;
    path.append(JsonCodingKey::key(key));
    const auto found = m_object.constFind(key);
    if (found == m_object.constEnd())
        throw JsonDecodingError(Code::keyNotFound, path, QStringLiteral("No value for the required key."));
    if (found.value().isNull())
        throw JsonDecodingError(Code::valueNotFound, path, QStringLiteral("The required key holds null."));
    return JsonDecoder(found.value(), std::move(path), m_options);
}

std::optional<JsonDecoder> JsonKeyedContainer::decoderIfPresent(const QString& key) const
{
    const auto found = m_object.constFind(key);
    if (found == m_object.constEnd() || found.value().isNull())
        return std::nullopt;
    JsonCodingPath path = m_codingPath;
    path.append(JsonCodingKey::key(key));
    return JsonDecoder(found.value(), std::move(path), m_options);
}

std::optional<QString> JsonKeyedContainer::decodeStringIfPresent(const QString& key) const
{
    return decodeIfPresent(key, [](const JsonDecoder& value) { return value.decodeString(); });
}

std::optional<qint64> JsonKeyedContainer::decodeIntegerIfPresent(const QString& key) const
{
    return decodeIfPresent(key, [](const JsonDecoder& value) { return value.decodeInteger(); });
}

std::optional<bool> JsonKeyedContainer::decodeBoolIfPresent(const QString& key) const
{
    return decodeIfPresent(key, [](const JsonDecoder& value) { return value.decodeBool(); });
}

std::optional<QDateTime> JsonKeyedContainer::decodeDateIfPresent(const QString& key) const
{
    return decodeIfPresent(key, [](const JsonDecoder& value) { return value.decodeDate(); });
}

void JsonKeyedContainer::rejectUndeclaredKeys(std::span<const QStringView> declaredKeys) const
{
    QStringList undeclared;
    for (auto it = m_object.constBegin(); it != m_object.constEnd(); ++it) {
        const QString key = it.key();
        const bool declared = std::any_of(declaredKeys.begin(), declaredKeys.end(),
            [&key](QStringView declaredKey) { return QStringView(key) == declaredKey; });
        if (!declared)
            undeclared.append(key);
    }
    if (undeclared.isEmpty())
        return;
    const QString first = *std::min_element(undeclared.begin(), undeclared.end(), precedesByCodePoint);
    JsonCodingPath path = m_codingPath;
    path.append(JsonCodingKey::dataKey(first));
    throw JsonDecodingError(Code::dataCorrupted, path,
        QStringLiteral("The object holds %1 undeclared key(s).").arg(undeclared.size()));
}

} // namespace vantro
