#pragma once

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <span>

namespace vantro {

// The installation receipt: a small JSON object written by whatever installs the application,
// naming the installation with an identifier. Its four keys are all required; other keys are
// ignored.
struct ProductInstallReceipt {
    enum class Disposition { fresh, upgrade };

    // The only bundle identifier a receipt may carry; also the preferences domain that a new
    // installation clears.
    static inline const QString expectedBundleIdentifier = QStringLiteral("com.halvorane.macos");
    // A receipt is read only up to this size.
    static constexpr qsizetype maximumBytes = 64 * 1024;

    qint64 schemaVersion = 1;
    QUuid installationID;
    QString bundleIdentifier;
    Disposition disposition = Disposition::fresh;

    friend bool operator==(const ProductInstallReceipt&, const ProductInstallReceipt&) = default;

    // The strict decoding of the file's bytes: a missing key, a wrong type, an identifier that is
    // not the 36-character hyphenated form or an unknown disposition throws
    // ProductInstallReceiptError::invalid.
    static ProductInstallReceipt decode(const QByteArray& bytes);
    // The canonical JSON form of the four keys (identifier in lower case).
    QByteArray encode() const;

    // Throws ProductInstallReceiptError::invalid unless the schema version is 1, the identifier
    // is not all zeros and the bundle identifier is exactly the expected one.
    void validate() const;

    static QString rawValue(Disposition disposition);

    // Mixes unsigned 64-bit values into an identifier: value i is exclusive-or'ed, least
    // significant byte first, into bytes 0-7 (even i) or 8-15 (odd i) of the identifier; then
    // the version nibble becomes 5 and the variant bits 10.
    static QUuid mix(const QUuid& identifier, std::span<const quint64> values);
};

} // namespace vantro
