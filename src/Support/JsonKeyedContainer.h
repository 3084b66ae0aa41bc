#pragma once

#include "Support/JsonDecoder.h"

#include <QJsonObject>
#include <QStringList>

#include <initializer_list>
#include <optional>
#include <type_traits>

namespace vantro {

// The keyed view of one JSON object. Required reads fail with key not found for an absent
// key and value not found for null; `…IfPresent` reads give no value for both. Keys match
// by exact text.
class JsonKeyedContainer {
public:
    JsonKeyedContainer(
        QJsonObject object, JsonCodingPath codingPath, std::shared_ptr<const JsonDecodingOptions> options);

    const JsonCodingPath& codingPath() const { return m_codingPath; }

    // Every key present, keys whose value is null included.
    QStringList allKeys() const { return m_object.keys(); }
    bool contains(const QString& key) const { return m_object.contains(key); }

    // A reader at the value of a required key.
    JsonDecoder decoder(const QString& key) const;
    // A reader at the value of an optional key; nothing when the key is absent or null.
    std::optional<JsonDecoder> decoderIfPresent(const QString& key) const;

    QString decodeString(const QString& key) const { return decoder(key).decodeString(); }
    qint64 decodeInteger(const QString& key) const { return decoder(key).decodeInteger(); }
    bool decodeBool(const QString& key) const { return decoder(key).decodeBool(); }
    QDateTime decodeDate(const QString& key) const { return decoder(key).decodeDate(); }

    std::optional<QString> decodeStringIfPresent(const QString& key) const;
    std::optional<qint64> decodeIntegerIfPresent(const QString& key) const;
    std::optional<bool> decodeBoolIfPresent(const QString& key) const;
    std::optional<QDateTime> decodeDateIfPresent(const QString& key) const;

    // Reads a required key with `read(const JsonDecoder&)`.
    template <typename Read> auto decode(const QString& key, Read&& read) const
    {
        return std::forward<Read>(read)(decoder(key));
    }

    // Reads an optional key with `read(const JsonDecoder&)`; nothing for absent or null.
    template <typename Read>
    auto decodeIfPresent(const QString& key, Read&& read) const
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
    QJsonObject m_object;
    JsonCodingPath m_codingPath;
    std::shared_ptr<const JsonDecodingOptions> m_options;
};

} // namespace vantro
