#pragma once

#include "Support/JsonDecoder.h"

#include <QStringList>
#include <QStringView>

#include <initializer_list>
#include <optional>
#include <type_traits>

namespace vantro {

// The keyed view of one JSON object. Required reads fail with key not found for an absent
// key and value not found for null; `…IfPresent` reads give no value for both. Keys match
// by exact text.
class JsonKeyedContainer {
public:
    // The object `node`, which lies in `document` (kept alive by the view).
    JsonKeyedContainer(std::shared_ptr<const JsonDocument> document, const JsonNode* node);

    JsonCodingPath codingPath() const;

    // Every key present, keys whose value is null included, in UTF-16 code unit order.
    QStringList allKeys() const;
    bool contains(QStringView key) const;

    // A reader at the value of a required key.
    JsonDecoder decoder(QStringView key) const;
    // A reader at the value of an optional key; nothing when the key is absent or null.
    std::optional<JsonDecoder> decoderIfPresent(QStringView key) const;

    QString decodeString(QStringView key) const { return decoder(key).decodeString(); }
    qint64 decodeInteger(QStringView key) const { return decoder(key).decodeInteger(); }
    double decodeDouble(QStringView key) const { return decoder(key).decodeDouble(); }
    bool decodeBool(QStringView key) const { return decoder(key).decodeBool(); }
    QDateTime decodeDate(QStringView key) const { return decoder(key).decodeDate(); }

    std::optional<QString> decodeStringIfPresent(QStringView key) const;
    std::optional<qint64> decodeIntegerIfPresent(QStringView key) const;
    std::optional<bool> decodeBoolIfPresent(QStringView key) const;
    std::optional<QDateTime> decodeDateIfPresent(QStringView key) const;

    // Reads a required key with `read(const JsonDecoder&)`.
    template <typename Read> auto decode(QStringView key, Read&& read) const
    {
        return std::forward<Read>(read)(decoder(key));
    }

    // Reads an optional key with `read(const JsonDecoder&)`; nothing for absent or null.
    template <typename Read>
    auto decodeIfPresent(QStringView key, Read&& read) const
        -> std::optional<std::invoke_result_t<Read, const JsonDecoder&>>
    {
        if (const auto value = decoderIfPresent(key))
            return std::forward<Read>(read)(*value);
        return std::nullopt;
    }

    // The last step of every strict object read: fails with data corrupted when the object
    // holds a key outside `declaredKeys` (whatever its value, null included). The failure
    // sits at the undeclared key that sorts first by code point and gives how many there are.
    void rejectUndeclaredKeys(std::span<const QStringView> declaredKeys) const;
    void rejectUndeclaredKeys(std::initializer_list<QStringView> declaredKeys) const
    {
        rejectUndeclaredKeys(std::span<const QStringView>(declaredKeys.begin(), declaredKeys.size()));
    }

private:
    std::shared_ptr<const JsonDocument> m_document;
    const JsonNode* m_node;
};

} // namespace vantro
