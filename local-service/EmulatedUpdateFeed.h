#pragma once

#include "support/LoopbackHttpRequest.h"
#include "support/LoopbackHttpResponse.h"
#include "support/UpdateReleaseBuilder.h"

#include <QByteArray>
#include <QJsonArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace vantro {

class ServiceStateStore;

// The signed update feed, for a test key only: the release archives someone published here
// (a test, or a person trying the application), each signed with the Ed25519 key in the file
// the service was given, listed in the feed the application's updater reads:
//
//   GET /updates/feed.xml            the feed, newest build first
//   GET /updates/vantro-<build>.tar  a published archive, byte for byte
//
// The key file holds a PEM private key; a missing file is made with a fresh key (0600). Only
// a development build can be pointed at this feed and its key (through the test information
// file); a release build never trusts either.
//
// Given a store, every published release is kept in it (a copy of its archive and its record)
// and listed again when the service starts anew on the same state.
class EmulatedUpdateFeed {
public:
    static inline const QString feedPath = QStringLiteral("/updates/feed.xml");

    // Reads (or makes) the key; throws std::runtime_error when the file holds no Ed25519 key
    // or cannot be written.
    void loadKey(const QString& keyPath);
    bool isEnabled() const { return m_releaseBuilder.has_value(); }
    // The public key as the application's information dictionary carries it: base64 of 32 bytes.
    QByteArray publicKeyBase64() const;

    // Keeps published releases in `store` and lists those it holds already. Throws
    // std::runtime_error when a kept release cannot be read.
    void keepIn(const ServiceStateStore* store);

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
    static QString keptArchiveName(qint64 build);
    void list(Release release);
    // Why the list of releases could not be kept; empty when it was.
    QString saveIndex() const;

    std::optional<test::UpdateReleaseBuilder> m_releaseBuilder;
    const ServiceStateStore* m_store = nullptr;
    QList<Release> m_releases; // newest build first
};

} // namespace vantro
