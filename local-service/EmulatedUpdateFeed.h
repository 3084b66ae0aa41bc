#pragma once

#include "support/LoopbackHttpRequest.h"
#include "support/LoopbackHttpResponse.h"

#include <QByteArray>
#include <QJsonArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <memory>

typedef struct evp_pkey_st EVP_PKEY;

namespace vantro {

// The signed update feed, for a test key only: the release archives someone published here
// (a test, or a person trying the application), each signed with the Ed25519 key in the file
// the service was given, listed in the feed the application's updater reads:
//
//   GET /updates/feed.xml            the feed, newest build first
//   GET /updates/vantro-<build>.tar.gz  a published archive, byte for byte
//
// The key file holds a PEM private key; a missing file is made with a fresh key (0600). Only
// a development build can be pointed at this feed and its key (through the test information
// file); a release build never trusts either.
class EmulatedUpdateFeed {
public:
    static inline const QString feedPath = QStringLiteral("/updates/feed.xml");

    EmulatedUpdateFeed();
    ~EmulatedUpdateFeed();

    // Reads (or makes) the key; throws std::runtime_error when the file holds no Ed25519 key
    // or cannot be written.
    void loadKey(const QString& keyPath);
    bool isEnabled() const { return m_key != nullptr; }
    // The public key as the application's information dictionary carries it: base64 of 32 bytes.
    QByteArray publicKeyBase64() const;

    // Signs the archive at `archivePath` and lists it as `build` ("2") shown as `version`
    // ("1.1.0"); a build published again replaces the earlier one. The error, or empty.
    QString publish(qint64 build, const QString& version, const QString& archivePath);

    // Whether `path` is one of the feed's.
    static bool isFeedPath(const QString& path);
    // The feed or an archive; the archives' addresses are under `origin`.
    LoopbackHttpResponse respond(const LoopbackHttpRequest& request, const QUrl& origin) const;

    // One record per published release: build, version, archive path, length, signature.
    QJsonArray releases() const;

private:
    struct Release {
        qint64 build;
        QString version;
        QByteArray archive;
        QByteArray signature;
    };
    static QString archivePath(qint64 build);
    QByteArray feed(const QUrl& origin) const;

    std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> m_key;
    QList<Release> m_releases; // newest build first
};

} // namespace vantro
