/*
 * Chooses the receipt files, reads them and derives the identifier of this installation.
 * forInstallation() picks the sources; load() then reads the main receipt, mixes in the
 * directory's place and finally the supplemental identifier, each step working on the previous
 * result. Each file goes through loadReceipt(), which reports file errors as missing or invalid.
 */
#include "Installation/ProductInstallReceiptReader.h"

#include "Installation/ProductInstallReceiptError.h"
#include "Support/SecureFile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <cerrno>
#include <sys/stat.h>

namespace vantro {

namespace {

using Code = ProductInstallReceiptError::Code;

// The bytes 00 00 00 00 00 00 01 02 give 0x0102. At least eight bytes have to follow the offset.
quint64 bigEndian64(const QByteArray& bytes, qsizetype offset)
{
    quint64 value = 0;
    for (qsizetype i = 0; i < 8; ++i)
        value = (value << 8) | quint8(bytes[offset + i]);
    return value;
}

} // namespace

// Cleaning makes /opt/a/../b/ and /opt/b the same place. Symbolic links are not resolved, so a
// link and its target count as two places.
std::array<quint64, 2> ProductInstallReceiptReader::placeOf(const QString& dataDirectory)
{
    const QByteArray digest = QCryptographicHash::hash(
        QFile::encodeName(QDir::cleanPath(QFileInfo(dataDirectory).absoluteFilePath())),
        QCryptographicHash::Sha256);
    return { bigEndian64(digest, 0), bigEndian64(digest, 8) };
}

QString ProductInstallReceiptReader::productionURL()
{
    return QStringLiteral("/var/lib/vantro/install-receipt.json");
}

QString ProductInstallReceiptReader::installedDataDirectory()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/vantro"));
}

ProductInstallReceiptReader::ProductInstallReceiptReader(
    QString url, std::optional<QString> installationURL, std::optional<QString> supplementalURL)
    : m_url(std::move(url))
    , m_installationURL(std::move(installationURL))
    , m_supplementalURL(std::move(supplementalURL))
{
}

ProductInstallReceiptReader ProductInstallReceiptReader::forInstallation(
    const QString& dataDirectory, const QString& externalURL)
{
    const QString inside = QDir(dataDirectory).filePath(receiptFileName);
    if (entryExists(inside))
        return ProductInstallReceiptReader(inside, dataDirectory, externalURL);
    return ProductInstallReceiptReader(externalURL);
}

ProductInstallReceiptReader ProductInstallReceiptReader::production()
{
    return forInstallation(installedDataDirectory(), productionURL());
}

// A dangling link counts as an entry, while a failing lstat() counts as none, whatever its reason.
bool ProductInstallReceiptReader::entryExists(const QString& path)
{
    struct stat status { };
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

ProductInstallReceipt ProductInstallReceiptReader::loadReceipt(const QString& path)
{
    struct stat status { };
    // These two errors mean that nothing is at the path. Others, such as EACCES, leave that open
    // and so count as invalid.
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            throw ProductInstallReceiptError(Code::missing);
        throw ProductInstallReceiptError(Code::invalid);
    }
    if (S_ISLNK(status.st_mode) || !S_ISREG(status.st_mode))
        throw ProductInstallReceiptError(Code::invalid);

    std::optional<QByteArray> bytes;
    try {
        // Read without following a link anywhere on the way, and never beyond the bound.
        bytes = SecureFile::read(path, ProductInstallReceipt::maximumBytes);
    } catch (const SecureFileError&) {
        throw ProductInstallReceiptError(Code::invalid);
    }
    // The earlier lstat() does not settle what this read finds, so a read without bytes is still
    // reported as missing.
    if (!bytes)
        throw ProductInstallReceiptError(Code::missing);
    ProductInstallReceipt receipt = ProductInstallReceipt::decode(*bytes);
    receipt.validate();
    return receipt;
}

ProductInstallReceipt ProductInstallReceiptReader::load() const
{
    ProductInstallReceipt receipt = loadReceipt(m_url);

    if (m_installationURL) {
        // isDir() follows links, so a link to a directory is accepted here, unlike a link in place
        // of a receipt.
        if (!QFileInfo(*m_installationURL).isDir())
            throw ProductInstallReceiptError(Code::invalid);
        receipt.installationID
            = ProductInstallReceipt::mix(receipt.installationID, placeOf(*m_installationURL));
    }

    // An absent supplemental receipt is skipped, but an unusable one fails the whole load instead
    // of yielding another identifier. Only its identifier is used; the other fields stay those of
    // the main receipt.
    if (m_supplementalURL && entryExists(*m_supplementalURL)) {
        const ProductInstallReceipt supplemental = loadReceipt(*m_supplementalURL);
        const QByteArray bytes = supplemental.installationID.toRfc4122();
        const std::array<quint64, 2> halves { bigEndian64(bytes, 0), bigEndian64(bytes, 8) };
        receipt.installationID = ProductInstallReceipt::mix(receipt.installationID, halves);
    }
    return receipt;
}

} // namespace vantro
