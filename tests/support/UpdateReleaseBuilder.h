#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

typedef struct evp_pkey_st EVP_PKEY;

namespace vantro::test {

// Builds what the updater reads, for a test key: release archives, their Ed25519 signatures
// and the RSS feed that lists them. The updater's tests and the local service's update feed
// both build their releases with it.
class UpdateReleaseBuilder {
public:
    // One entry of an archive. A directory's path may end in "/".
    struct Entry {
        QByteArray path;
        QByteArray contents = {};
        mode_t type = S_IFREG; // S_IFREG, S_IFDIR, S_IFLNK, or any other type to be refused
        int mode = 0644;
        QByteArray linkTarget = {};
    };
    enum class Compression { none, gzip };

    // One item of a feed.
    struct FeedItem {
        QString version; // what the user sees ("1.1.0")
        qint64 build = 0;
        QUrl archive;
        qint64 length = 0;
        QByteArray signature; // raw, 64 bytes
        QString description = {}; // release notes (HTML), left out when empty
        bool critical = false;
    };

    // A fresh key, kept in memory.
    UpdateReleaseBuilder();
    // The key in a PEM file, made (0600, readable by its owner only) when the file is missing.
    // Throws std::runtime_error when the file holds no Ed25519 private key or cannot be written.
    explicit UpdateReleaseBuilder(const QString& keyFile);
    ~UpdateReleaseBuilder();
    UpdateReleaseBuilder(UpdateReleaseBuilder&&) noexcept;
    UpdateReleaseBuilder& operator=(UpdateReleaseBuilder&&) noexcept;

    // The raw public key (32 bytes), as the application's configuration carries it in base64.
    QByteArray publicKey() const;
    // The Ed25519 signature of `message` (64 bytes).
    QByteArray sign(const QByteArray& message) const;

    // A tar archive of `entries`, in their order (pax format).
    static QByteArray archive(const std::vector<Entry>& entries, Compression compression = Compression::gzip);
    // The feed listing `items` in their order.
    static QByteArray feed(const QList<FeedItem>& items);

private:
    std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> m_key;
};

} // namespace vantro::test
