/*
 * Looks up members of one object node by key and hands back decoders placed at their values.
 * Required reads go through decoder(), optional ones through decoderIfPresent(); a value that is
 * present with the wrong type throws in both. The container does not record which keys were read,
 * so a strict caller has to pass its full list to rejectUndeclaredKeys().
 */
#include "Support/JsonKeyedContainer.h"

#include "Support/JsonNode.h"

#include <algorithm>

namespace vantro {

using Code = JsonDecodingError::Code;

namespace {

// Orders texts by Unicode code point (which, unlike UTF-16 code units, puts U+FF21
// before U+1F600).
bool precedesByCodePoint(const QString& left, const QString& right)
{
    // UTF-16 stores U+1F600 as a surrogate pair starting with D83D, which is below FF21, so
    // comparing the code units would reverse the two.
    const QList<uint> a = left.toUcs4();
    const QList<uint> b = right.toUcs4();
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
}

} // namespace

JsonKeyedContainer::JsonKeyedContainer(std::shared_ptr<const JsonDocument> document, const JsonNode* node)
    : m_document(std::move(document))
    , m_node(node)
{
}

JsonCodingPath JsonKeyedContainer::codingPath() const
{
    return m_node->codingPath();
}

QStringList JsonKeyedContainer::allKeys() const
{
    return m_node->keys();
}

bool JsonKeyedContainer::contains(QStringView key) const
{
    // A key holding null counts as contained, although decoderIfPresent() gives nothing for it.
    return m_node->member(key) != nullptr;
}

JsonDecoder JsonKeyedContainer::decoder(QStringView key) const
{
    const JsonNode* value = m_node->member(key);
    if (!value || value->kind == JsonNode::Kind::null) {
        // An absent member has no node to ask for its path, so the path is put together from the
        // object's own and the wanted key.
        JsonCodingPath path = codingPath();
        path.append(JsonCodingKey::key(key.toString()));
        if (!value)
            throw JsonDecodingError(
                Code::keyNotFound, path, QStringLiteral("No value for the required key."));
        throw JsonDecodingError(Code::valueNotFound, path, QStringLiteral("The required key holds null."));
    }
    return JsonDecoder(m_document, value);
}

std::optional<JsonDecoder> JsonKeyedContainer::decoderIfPresent(QStringView key) const
{
    const JsonNode* value = m_node->member(key);
    if (!value || value->kind == JsonNode::Kind::null)
        return std::nullopt;
    return JsonDecoder(m_document, value);
}

std::optional<QString> JsonKeyedContainer::decodeStringIfPresent(QStringView key) const
{
    return decodeIfPresent(key, [](const JsonDecoder& value) { return value.decodeString(); });
}

std::optional<qint64> JsonKeyedContainer::decodeIntegerIfPresent(QStringView key) const
{
    return decodeIfPresent(key, [](const JsonDecoder& value) { return value.decodeInteger(); });
}

std::optional<bool> JsonKeyedContainer::decodeBoolIfPresent(QStringView key) const
{
    return decodeIfPresent(key, [](const JsonDecoder& value) { return value.decodeBool(); });
}

std::optional<QDateTime> JsonKeyedContainer::decodeDateIfPresent(QStringView key) const
{
    return decodeIfPresent(key, [](const JsonDecoder& value) { return value.decodeDate(); });
}

void JsonKeyedContainer::rejectUndeclaredKeys(std::span<const QStringView> declaredKeys) const
{
    const auto isDeclared = [declaredKeys](QStringView key) {
        return std::any_of(declaredKeys.begin(), declaredKeys.end(),
            [key](QStringView declaredKey) { return sameText(key, declaredKey); });
    };
    // Collects all undeclared keys instead of stopping at the first, because the failure gives
    // their number and its place must not depend on the order of the members.
    QStringList undeclared;
    for (const JsonNode& member : m_node->childNodes()) {
        if (!isDeclared(member.key))
            undeclared.append(member.key.toString());
    }
    if (undeclared.isEmpty())
        return;
    // Dereferencing the result needs a non-empty list, which the return above ensures.
    const QString first = *std::min_element(undeclared.begin(), undeclared.end(), precedesByCodePoint);
    JsonCodingPath path = codingPath();
    // Marked as a data key so that jsonCodingPathDescription() masks it.
    path.append(JsonCodingKey::dataKey(first));
    throw JsonDecodingError(Code::dataCorrupted, path,
        QStringLiteral("The object holds %1 undeclared key(s).").arg(undeclared.size()));
}

} // namespace vantro
