/*
 * Makes the parts of a signed test release: a tar archive, an Ed25519 signature and the RSS text
 * that lists it. The key is either generated or read from a PEM file that is created on first use,
 * and the builder owns it from then on. Archives and feeds need no key, so both functions are
 * static. A caller builds the archive, signs its bytes, and copies the length and signature into a
 * feed item. Key setup reports failure by throwing, publicKey() and sign() by returning an empty
 * array.
 */
#include "support/UpdateReleaseBuilder.h"

#include <QFile>
#include <QSaveFile>

#include <archive.h>
#include <archive_entry.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <stdexcept>
#include <sys/stat.h>

namespace vantro::test {
namespace {

using Bio = std::unique_ptr<BIO, decltype(&BIO_free)>;

// The caller owns the returned key. The context is freed before the result is tested, so the throw
// does not leak it.
EVP_PKEY* freshKey()
{
    EVP_PKEY* key = nullptr;
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    const bool made = context && EVP_PKEY_keygen_init(context) == 1 && EVP_PKEY_keygen(context, &key) == 1;
    EVP_PKEY_CTX_free(context);
    if (!made)
        throw std::runtime_error("cannot make an Ed25519 key");
    return key;
}

// Gives null both for bytes that hold no private key and for a key of another algorithm, which is
// freed here. keyFromFile() turns either case into one error.
EVP_PKEY* readKey(const QByteArray& pem)
{
    // The BIO reads straight from `pem` without copying it, so `pem` has to outlive the BIO.
    const Bio bio(BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size())), &BIO_free);
    EVP_PKEY* key = bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr;
    if (key && EVP_PKEY_get_id(key) != EVP_PKEY_ED25519) {
        EVP_PKEY_free(key);
        return nullptr;
    }
    return key;
}

void writeKey(EVP_PKEY* key, const QString& path)
{
    const Bio bio(BIO_new(BIO_s_mem()), &BIO_free);
    // The null cipher writes the PEM unencrypted, so readKey() needs no passphrase.
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1)
        throw std::runtime_error("cannot write an Ed25519 key");
    char* data = nullptr;
    // `data` points into the BIO's own buffer, so the BIO must stay alive until the write below is
    // done.
    const long size = BIO_get_mem_data(bio.get(), &data);
    QSaveFile file(path);
    // Permissions are set while the file is still empty, before the key's bytes go in. QSaveFile
    // puts the file at `path` only on commit, so a failed step leaves no partial key there.
    if (!file.open(QIODevice::WriteOnly)
        || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(data, size) != size || !file.commit())
        throw std::runtime_error("cannot write " + path.toStdString());
}

// Later runs with the same path get the same key. A file that exists is never replaced: if it
// cannot be read or holds no Ed25519 key, this throws.
EVP_PKEY* keyFromFile(const QString& path)
{
    QFile file(path);
    if (!file.exists()) {
        EVP_PKEY* key = freshKey();
        try {
            writeKey(key, path);
        } catch (...) {
            // No owner holds the raw pointer yet, so it has to be freed by hand.
            EVP_PKEY_free(key);
            throw;
        }
        return key;
    }
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the update key " + path.toStdString());
    EVP_PKEY* key = readKey(file.readAll());
    if (!key)
        throw std::runtime_error("no Ed25519 private key in " + path.toStdString());
    return key;
}

// Quotes are escaped as well as markup, so the result fits both element text and a double-quoted
// attribute: <b> becomes &lt;b&gt;.
QByteArray escaped(const QString& text)
{
    return text.toHtmlEscaped().toUtf8();
}

} // namespace

UpdateReleaseBuilder::UpdateReleaseBuilder()
    : m_key(freshKey(), &EVP_PKEY_free)
{
}

UpdateReleaseBuilder::UpdateReleaseBuilder(const QString& keyFile)
    : m_key(keyFromFile(keyFile), &EVP_PKEY_free)
{
}

UpdateReleaseBuilder::~UpdateReleaseBuilder() = default;
UpdateReleaseBuilder::UpdateReleaseBuilder(UpdateReleaseBuilder&&) noexcept = default;
UpdateReleaseBuilder& UpdateReleaseBuilder::operator=(UpdateReleaseBuilder&&) noexcept = default;

QByteArray UpdateReleaseBuilder::publicKey() const
{
    QByteArray bytes(32, '\0');
    // Goes in as the room available and comes back as the length written, which is why it is
    // checked again afterwards.
    size_t size = 32;
    if (EVP_PKEY_get_raw_public_key(m_key.get(), reinterpret_cast<unsigned char*>(bytes.data()), &size) != 1
        || size != 32)
        return {};
    return bytes;
}

QByteArray UpdateReleaseBuilder::sign(const QByteArray& message) const
{
    QByteArray signature(64, '\0');
    size_t size = 64;
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // Ed25519 hashes internally, so no digest is named and the message is signed in one call.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, m_key.get()) != 1
        || EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
               reinterpret_cast<const unsigned char*>(message.constData()),
               static_cast<size_t>(message.size()))
            != 1
        || size != 64)
        return {};
    return signature;
}

QByteArray UpdateReleaseBuilder::archive(const std::vector<Entry>& entries, Compression compression)
{
    qsizetype contents = 0;
    for (const Entry& e : entries)
        contents += e.contents.size();
    // libarchive cannot grow a caller's buffer, so room for headers, padding and gzip overhead is
    // added up front: 8000 bytes of contents get 1048576 + 8000 + 1000 = 1057576.
    QByteArray buffer((1 << 20) + contents + contents / 8, '\0');
    size_t used = 0;
    const std::unique_ptr<struct archive, decltype(&archive_write_free)> writer(
        archive_write_new(), &archive_write_free);
    archive_write_set_format_pax_restricted(writer.get());
    if (compression == Compression::gzip)
        archive_write_add_filter_gzip(writer.get());
    archive_write_open_memory(writer.get(), buffer.data(), static_cast<size_t>(buffer.size()), &used);
    for (const Entry& e : entries) {
        const std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(
            archive_entry_new(), &archive_entry_free);
        archive_entry_set_pathname(entry.get(), e.path.constData());
        archive_entry_set_filetype(entry.get(), e.type);
        archive_entry_set_perm(entry.get(), e.mode);
        if (e.type == S_IFLNK)
            archive_entry_set_symlink(entry.get(), e.linkTarget.constData());
        // Tar stores the size in the header, ahead of the data, so it must be set before the
        // header is written.
        if (e.type == S_IFREG)
            archive_entry_set_size(entry.get(), e.contents.size());
        archive_write_header(writer.get(), entry.get());
        if (e.type == S_IFREG)
            archive_write_data(writer.get(), e.contents.constData(), static_cast<size_t>(e.contents.size()));
    }
    // Closing flushes the filter and the end of the archive, so `used` is final only after it and
    // the truncation must follow.
    archive_write_close(writer.get());
    buffer.truncate(static_cast<qsizetype>(used));
    return buffer;
}

QByteArray UpdateReleaseBuilder::feed(const QList<FeedItem>& items)
{
    QByteArray listed;
    for (const FeedItem& item : items) {
        listed += "<item><title>Vantro " + escaped(item.version) + "</title><vantro:version>"
            + escaped(item.version) + "</vantro:version><vantro:build>" + QByteArray::number(item.build)
            + "</vantro:build>";
        // The element is empty: its presence alone is the flag.
        if (item.critical)
            listed += "<vantro:critical/>";
        if (!item.description.isEmpty())
            listed += "<description>" + escaped(item.description) + "</description>";
        // Length and signature are copied from the item, not worked out from the archive, so the
        // caller keeps them in step with its bytes.
        listed += "<enclosure url=\"" + escaped(item.archive.toString(QUrl::FullyEncoded)) + "\" length=\""
            + QByteArray::number(item.length) + "\" type=\"application/x-tar\" vantro:edSignature=\""
            + item.signature.toBase64() + "\"/></item>";
    }
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\" "
           "xmlns:vantro=\"urn:halvorane:vantro:update\"><channel><title>Vantro</title>"
        + listed + "</channel></rss>\n";
}

} // namespace vantro::test
