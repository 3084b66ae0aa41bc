#pragma once

#include "Installation/ProductInstallReceiptReading.h"

#include <QString>

#include <array>
#include <optional>

namespace vantro {

// Reads the installation receipt and binds it to the installed copy of the application.
//
// An installation carries its receipt in its data directory (<prefix>/share/vantro). That
// receipt's identifier is mixed with the data directory's path, so a copy of the installation
// in another prefix gets another identifier, while reinstalling or updating the same prefix
// (which keeps the receipt's identifier, and may replace the directory itself) keeps it; a
// system-wide receipt, when one exists as well, is mixed in on top. Without a receipt in the
// data directory, the system-wide receipt alone is used as it is.
//
// A receipt file must be a regular file, not a symbolic link, read up to a bounded size.
class ProductInstallReceiptReader final : public ProductInstallReceiptReading {
public:
    static inline const QString receiptFileName = QStringLiteral("VantroInstallReceipt.json");

    // The system-wide receipt.
    static QString productionURL();
    // The data directory of the running installation: <directory of the executable>/../share/vantro.
    static QString installedDataDirectory();

    // `url` is read first; `installationURL` (the data directory) is bound into its identifier
    // when given, and `supplementalURL` is mixed in when a file exists there.
    ProductInstallReceiptReader(QString url, std::optional<QString> installationURL = std::nullopt,
        std::optional<QString> supplementalURL = std::nullopt);

    // The receipt of the installation whose data directory is `dataDirectory` when that
    // directory holds one (any entry under the receipt's name counts, so a link there is
    // refused rather than passed over), with `externalURL` as the supplemental receipt;
    // otherwise `externalURL` alone.
    static ProductInstallReceiptReader forInstallation(
        const QString& dataDirectory, const QString& externalURL);
    // The running installation with the system-wide receipt.
    static ProductInstallReceiptReader production();

    ProductInstallReceipt load() const override;

    // The two values a data directory's place mixes into the identifier: the first sixteen
    // bytes of the SHA-256 of its absolute, cleaned path, as two big-endian 64-bit values.
    static std::array<quint64, 2> placeOf(const QString& dataDirectory);

    const QString& url() const { return m_url; }
    const std::optional<QString>& installationURL() const { return m_installationURL; }
    const std::optional<QString>& supplementalURL() const { return m_supplementalURL; }

private:
    // One receipt file, decoded and validated.
    static ProductInstallReceipt loadReceipt(const QString& path);
    // Whether any entry (of any kind) exists at the path, links not followed.
    static bool entryExists(const QString& path);

    QString m_url;
    std::optional<QString> m_installationURL;
    std::optional<QString> m_supplementalURL;
};

} // namespace vantro
