#include "EmulatedUpdateFeed.h"

#include <QFile>
#include <QJsonObject>
#include <QSaveFile>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <algorithm>
#include <stdexcept>

namespace vantro {
namespace {

using Bio = std::unique_ptr<BIO, decltype(&BIO_free)>;

EVP_PKEY* readKey(const QByteArray& pem)
{
    const Bio bio(BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size())), &BIO_free);
    EVP_PKEY* key = bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr;
    if (key && EVP_PKEY_get_id(key) != EVP_PKEY_ED25519) {
        EVP_PKEY_free(key);
        return nullptr;
    }
    return key;
}

// A fresh Ed25519 key, written to `path` as PEM readable by its owner only.
EVP_PKEY* makeKey(const QString& path)
{
    EVP_PKEY* key = nullptr;
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    const bool made = context && EVP_PKEY_keygen_init(context) == 1 && EVP_PKEY_keygen(context, &key) == 1;
    EVP_PKEY_CTX_free(context);
    if (!made)
        throw std::runtime_error("cannot make an Ed25519 key");
    const Bio bio(BIO_new(BIO_s_mem()), &BIO_free);
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        EVP_PKEY_free(key);
        throw std::runtime_error("cannot write an Ed25519 key");
    }
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)
        || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(data, size) != size || !file.commit()) {
        EVP_PKEY_free(key);
        throw std::runtime_error("cannot write " + path.toStdString());
    }
    return key;
}

QByteArray escaped(const QString& text)
{
    return text.toHtmlEscaped().toUtf8();
}

} // namespace

EmulatedUpdateFeed::EmulatedUpdateFeed()
    : m_key(nullptr, &EVP_PKEY_free)
{
}

EmulatedUpdateFeed::~EmulatedUpdateFeed() = default;

void EmulatedUpdateFeed::loadKey(const QString& keyPath)
{
    QFile file(keyPath);
    if (!file.exists()) {
        m_key.reset(makeKey(keyPath));
        return;
    }
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the update key " + keyPath.toStdString());
    m_key.reset(readKey(file.readAll()));
    if (!m_key)
        throw std::runtime_error("no Ed25519 private key in " + keyPath.toStdString());
}

QByteArray EmulatedUpdateFeed::publicKeyBase64() const
{
    QByteArray bytes(32, '\0');
    size_t size = 32;
    if (!m_key
        || EVP_PKEY_get_raw_public_key(m_key.get(), reinterpret_cast<unsigned char*>(bytes.data()), &size)
            != 1
        || size != 32)
        return {};
    return bytes.toBase64();
}

QString EmulatedUpdateFeed::publish(qint64 build, const QString& version, const QString& archivePath)
{
    if (!m_key)
        return QStringLiteral("the service was started without an update key");
    if (build <= 0 || version.isEmpty())
        return QStringLiteral("a release needs a positive build number and a version");
    QFile file(archivePath);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read ") + archivePath;
    Release release { build, version, file.readAll(), QByteArray(64, '\0') };
    if (release.archive.isEmpty())
        return archivePath + QStringLiteral(" is empty");
    size_t size = 64;
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, m_key.get()) != 1
        || EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(release.signature.data()), &size,
               reinterpret_cast<const unsigned char*>(release.archive.constData()),
               static_cast<size_t>(release.archive.size()))
            != 1
        || size != 64)
        return QStringLiteral("cannot sign the archive");
    m_releases.removeIf([build](const Release& r) { return r.build == build; });
    m_releases.append(std::move(release));
    std::sort(m_releases.begin(), m_releases.end(),
        [](const Release& a, const Release& b) { return a.build > b.build; });
    return {};
}

bool EmulatedUpdateFeed::isFeedPath(const QString& path)
{
    return path.startsWith(QLatin1String("/updates/"));
}

QString EmulatedUpdateFeed::archivePath(qint64 build)
{
    return QStringLiteral("/updates/vantro-%1.tar").arg(build);
}

QByteArray EmulatedUpdateFeed::feed(const QUrl& origin) const
{
    QByteArray items;
    for (const Release& release : m_releases) {
        QUrl archive = origin;
        archive.setPath(archivePath(release.build));
        items += "<item><title>Vantro " + escaped(release.version) + "</title><vantro:version>"
            + escaped(release.version) + "</vantro:version><vantro:build>" + QByteArray::number(release.build)
            + "</vantro:build><description><![CDATA[<ul><li>Vantro " + escaped(release.version)
            + "</li></ul>]]></description><enclosure url=\"" + escaped(archive.toString()) + "\" length=\""
            + QByteArray::number(release.archive.size())
            + "\" type=\"application/x-tar\" vantro:edSignature=\"" + release.signature.toBase64()
            + "\"/></item>";
    }
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\" "
           "xmlns:vantro=\"urn:halvorane:vantro:update\"><channel><title>Vantro</title>"
        + items + "</channel></rss>\n";
}

LoopbackHttpResponse EmulatedUpdateFeed::respond(const LoopbackHttpRequest& request, const QUrl& origin) const
{
    if (!m_key)
        return LoopbackHttpResponse::status(404);
    if (request.method != "GET")
        return LoopbackHttpResponse::status(405);
    const QString path = request.path();
    if (path == feedPath)
        return LoopbackHttpResponse::status(200)
            .header("Content-Type", "application/rss+xml; charset=utf-8")
            .header("Cache-Control", "no-store")
            .body(feed(origin));
    for (const Release& release : m_releases) {
        if (path == archivePath(release.build))
            return LoopbackHttpResponse::status(200)
                .header("Content-Type", "application/x-tar")
                .body(release.archive);
    }
    return LoopbackHttpResponse::status(404);
}

QJsonArray EmulatedUpdateFeed::releases() const
{
    QJsonArray records;
    for (const Release& release : m_releases) {
        records.append(QJsonObject {
            { QStringLiteral("build"), release.build },
            { QStringLiteral("version"), release.version },
            { QStringLiteral("archive"), archivePath(release.build) },
            { QStringLiteral("length"), release.archive.size() },
            { QStringLiteral("edSignature"), QString::fromLatin1(release.signature.toBase64()) },
        });
    }
    return records;
}

} // namespace vantro
