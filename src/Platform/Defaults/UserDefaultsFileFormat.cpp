/*
 * Turns the map of user defaults into JSON text and back, one type tag per value. read() parses
 * the whole device and passes each member through decodeValue, write() passes each entry through
 * encodeValue, and both sides share the tag strings, so a tag changed in one place changes for
 * both. Unusable single values are skipped, while only a failure of the whole document or device
 * makes a function return false.
 */
#include "Platform/Defaults/UserDefaultsFileFormat.h"

#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <limits>

namespace vantro::UserDefaultsFileFormat {
namespace {

constexpr qint64 maximumFileBytes = 16 * 1024 * 1024;

const QString dataTag = QStringLiteral("data");
const QString stringTag = QStringLiteral("string");
const QString arrayTag = QStringLiteral("array");
const QString boolTag = QStringLiteral("bool");
const QString integerTag = QStringLiteral("integer");

std::optional<QVariant> decodeValue(const QJsonValue& entry)
{
    // Exactly one member is required, so begin() below is valid and its key is the tag; {} and
    // {"bool": true, "string": "x"} are both refused.
    if (!entry.isObject() || entry.toObject().size() != 1)
        return std::nullopt;
    const QJsonObject object = entry.toObject();
    const QString tag = object.begin().key();
    const QJsonValue value = object.begin().value();
    // Without the abort flag Qt would skip illegal characters, and a damaged value would decode to
    // different bytes instead of being refused.
    if (tag == dataTag && value.isString()) {
        auto decoded = QByteArray::fromBase64Encoding(value.toString().toLatin1(),
            QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return std::nullopt;
        return QVariant(decoded.decoded);
    }
    if (tag == stringTag && value.isString())
        return QVariant(value.toString());
    if (tag == arrayTag && value.isArray()) {
        QStringList strings;
        for (const QJsonValue& element : value.toArray()) {
            // One element of another type refuses the whole list, so a list is never returned
            // shortened.
            if (!element.isString())
                return std::nullopt;
            strings.append(element.toString());
        }
        return QVariant(strings);
    }
    if (tag == boolTag && value.isBool())
        return QVariant(value.toBool());
    if (tag == integerTag && value.isString()) {
        const QString text = value.toString();
        bool ok = false;
        // For example "042" parses as 42, whose text "42" differs, so it is refused; "-7" comes
        // back unchanged and is accepted.
        const qlonglong number = text.toLongLong(&ok, 10);
        // Only the exact text the writer produces: no sign "+", blanks or leading zeros.
        if (!ok || QString::number(number) != text)
            return std::nullopt;
        return QVariant(number);
    }
    return std::nullopt;
}

std::optional<QJsonObject> encodeValue(const QVariant& value)
{
    // The match is on the exact stored type, without conversion: a QVariant holding a plain int is
    // not LongLong and falls to the default.
    switch (value.metaType().id()) {
    case QMetaType::QByteArray:
        return QJsonObject { { dataTag, QString::fromLatin1(value.toByteArray().toBase64()) } };
    case QMetaType::QString:
        return QJsonObject { { stringTag, value.toString() } };
    case QMetaType::QStringList:
        return QJsonObject { { arrayTag, QJsonArray::fromStringList(value.toStringList()) } };
    case QMetaType::Bool:
        return QJsonObject { { boolTag, value.toBool() } };
    case QMetaType::LongLong:
        return QJsonObject { { integerTag, QString::number(value.toLongLong()) } };
    default:
        return std::nullopt;
    }
}

} // namespace

bool read(QIODevice& device, QSettings::SettingsMap& map)
{
    // Checked before readAll(), so an oversized file is never loaded into memory.
    if (device.size() > maximumFileBytes)
        return false;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(device.readAll(), &error);
    // Empty input is a parse error, and a top-level array parses but is no object; both give false
    // with the map untouched.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // The map is not cleared first: an entry already there under the same key is replaced,
        // others stay.
        if (std::optional<QVariant> value = decodeValue(it.value()))
            map.insert(it.key(), *value);
    }
    return true;
}

bool write(QIODevice& device, const QSettings::SettingsMap& map)
{
    QJsonObject object;
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (std::optional<QJsonObject> value = encodeValue(it.value()))
            object.insert(it.key(), *value);
    }
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Indented);
    // A short write counts as failure. An empty map still writes an empty object, which read()
    // accepts.
    return device.write(bytes) == bytes.size();
}

} // namespace vantro::UserDefaultsFileFormat
