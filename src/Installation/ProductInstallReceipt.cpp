/*
 * Converts installation receipts to and from JSON bytes, checks them and derives new identifiers.
 * decode() checks only the form, so validate() has to follow before the schema version, identifier
 * or bundle identifier is relied on. Both report bad content through invalid(). mix() keeps no
 * state: the same identifier and values give the same result.
 */
#include "Installation/ProductInstallReceipt.h"

#include "Installation/ProductInstallReceiptError.h"
#include "Support/CanonicalUUID.h"
#include "Support/JsonDecodingError.h"
#include "Support/JsonReader.h"
#include "Support/JsonWriter.h"
#include "Support/RawValueTable.h"

#include <QJsonObject>

#include <array>

namespace vantro {

namespace {

// The names stand in the order of the enumerators. They are part of the stored format, so renaming
// one makes existing receipts undecodable.
constexpr RawValueTable<ProductInstallReceipt::Disposition, 2> dispositions { { u"fresh", u"upgrade" } };

const QString schemaVersionKey = QStringLiteral("schemaVersion");
const QString installationIDKey = QStringLiteral("installationID");
const QString bundleIdentifierKey = QStringLiteral("bundleIdentifier");
const QString dispositionKey = QStringLiteral("disposition");

[[noreturn]] void invalid()
{
    throw ProductInstallReceiptError(ProductInstallReceiptError::Code::invalid);
}

} // namespace

const char* ProductInstallReceiptError::describe(Code code) noexcept
{
    switch (code) {
    case Code::missing:
        return "ProductInstallReceiptError.missing";
    case Code::invalid:
        return "ProductInstallReceiptError.invalid";
    }
    return "ProductInstallReceiptError";
}

QString ProductInstallReceipt::rawValue(Disposition disposition)
{
    return dispositions.rawValue(disposition);
}

ProductInstallReceipt ProductInstallReceipt::decode(const QByteArray& bytes)
{
    // Only JSON errors are translated by the handler; the receipt error thrown by invalid() inside
    // the block leaves it unchanged.
    try {
        const JsonKeyedContainer object = JsonReader::read(bytes, maximumBytes).keyedContainer();
        ProductInstallReceipt receipt;
        receipt.schemaVersion = object.decodeInteger(schemaVersionKey);
        const QString identifier = object.decodeString(installationIDKey);
        const std::optional<QUuid> installationID = parseCanonicalUUID(identifier);
        if (!installationID)
            invalid();
        receipt.installationID = *installationID;
        receipt.bundleIdentifier = object.decodeString(bundleIdentifierKey);
        const QString disposition = object.decodeString(dispositionKey);
        const std::optional<Disposition> parsed = dispositions.fromRawValue(disposition);
        if (!parsed)
            invalid();
        receipt.disposition = *parsed;
        return receipt;
    } catch (const JsonDecodingError&) {
        invalid();
    }
}

QByteArray ProductInstallReceipt::encode() const
{
    QJsonObject object;
    object.insert(schemaVersionKey, schemaVersion);
    // QUuid adds braces by default, and decode() accepts only the hyphenated form without them.
    object.insert(installationIDKey, installationID.toString(QUuid::WithoutBraces));
    object.insert(bundleIdentifierKey, bundleIdentifier);
    object.insert(dispositionKey, rawValue(disposition));
    return JsonWriter::write(object, {});
}

void ProductInstallReceipt::validate() const
{
    if (schemaVersion != 1 || installationID.isNull() || bundleIdentifier != expectedBundleIdentifier)
        invalid();
}

QUuid ProductInstallReceipt::mix(const QUuid& identifier, std::span<const quint64> values)
{
    QByteArray bytes = identifier.toRfc4122();
    // For the values 0x0102 and 0x03, byte 0 is combined with 0x02, byte 1 with 0x01 and byte 8
    // with 0x03. A third value would land on bytes 0 to 7 again.
    for (std::size_t i = 0; i < values.size(); ++i) {
        const qsizetype offset = i % 2 == 0 ? 0 : 8;
        for (int byte = 0; byte < 8; ++byte)
            bytes[offset + byte] = char(quint8(bytes[offset + byte]) ^ quint8(values[i] >> (8 * byte)));
    }
    // The low bits survive: 0x4A becomes 0x5A here, and 0xFF becomes 0xBF in byte 8. The set bits
    // also keep the result from being all zeros, so a mixed identifier still meets the rule in
    // validate().
    bytes[6] = char((quint8(bytes[6]) & 0x0F) | 0x50);
    bytes[8] = char((quint8(bytes[8]) & 0x3F) | 0x80);
    return QUuid::fromRfc4122(bytes);
}

} // namespace vantro
