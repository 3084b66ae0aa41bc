/*
 * Signs release archives with a loaded key, holds them in memory and answers the updater's
 * requests for the feed and the archives. loadKey has to run before keepIn, which lists nothing
 * without a key, and before publish, which refuses without one. Both ways in, a new release and
 * one kept by an earlier run, end in list, so respond and releases read one list with a single
 * entry per build. With a store, a release is kept as an archive file plus an entry in a common
 * index.
 */
#include "EmulatedUpdateFeed.h"

#include "ServiceStateStore.h"

#include <QFile>
#include <QJsonObject>

#include <algorithm>
#include <stdexcept>

namespace vantro {

void EmulatedUpdateFeed::loadKey(const QString& keyPath)
{
    m_releaseBuilder.emplace(keyPath);
}

QByteArray EmulatedUpdateFeed::publicKeyBase64() const
{
    return m_releaseBuilder ? m_releaseBuilder->publicKey().toBase64() : QByteArray();
}

QString EmulatedUpdateFeed::keptArchiveName(qint64 build)
{
    return QStringLiteral("release-%1.tar").arg(build);
}

// The store is not owned and has to outlive this object, since publish and saveIndex use the
// pointer later.
void EmulatedUpdateFeed::keepIn(const ServiceStateStore* store)
{
    m_store = store;
    if (!m_store || !m_releaseBuilder)
        return;
    // With no index yet, the missing key reads as an empty array and nothing is listed.
    const QJsonArray kept
        = m_store->read(QStringLiteral("releases")).value(QStringLiteral("releases")).toArray();
    for (const QJsonValue& value : kept) {
        const QJsonObject record = value.toObject();
        const qint64 build = record.value(QStringLiteral("build")).toInteger();
        QFile archive(m_store->filePath(keptArchiveName(build)));
        // A missing or non-integer build reads as 0 and is refused here before the file is opened;
        // one unreadable release stops the whole load.
        if (build <= 0 || !archive.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read the kept release " + std::to_string(build));
        Release release { build, record.value(QStringLiteral("version")).toString(), archive.readAll(), {} };
        // Signed again: the key may have been made anew since.
        release.signature = m_releaseBuilder->sign(release.archive);
        // Goes straight to list, not through publish, so loading writes nothing back to the store.
        list(std::move(release));
    }
}

QString EmulatedUpdateFeed::publish(qint64 build, const QString& version, const QString& archivePath)
{
    if (!m_releaseBuilder)
        return QStringLiteral("the service was started without an update key");
    if (build <= 0 || version.isEmpty())
        return QStringLiteral("a release needs a positive build number and a version");
    QFile file(archivePath);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read ") + archivePath;
    Release release { build, version, file.readAll(), {} };
    if (release.archive.isEmpty())
        return archivePath + QStringLiteral(" is empty");
    release.signature = m_releaseBuilder->sign(release.archive);
    // An Ed25519 signature is 64 bytes, so another size means signing failed. The check comes
    // before the store and the list are touched.
    if (release.signature.size() != 64)
        return QStringLiteral("cannot sign the archive");
    // The archive is written before the index, so the index never names a build whose file could
    // not be stored.
    if (m_store) {
        if (QString refused = m_store->writeFile(keptArchiveName(build), release.archive); !refused.isEmpty())
            return refused;
    }
    list(std::move(release));
    return saveIndex();
}

void EmulatedUpdateFeed::list(Release release)
{
    // Dropping the same build first keeps builds unique: with 3 and 2 listed, publishing 2 again
    // leaves 3 and the new 2.
    m_releases.removeIf([&](const Release& r) { return r.build == release.build; });
    m_releases.append(std::move(release));
    std::sort(m_releases.begin(), m_releases.end(),
        [](const Release& a, const Release& b) { return a.build > b.build; });
}

// Rewrites the whole index from the list. Signatures are left out because keepIn makes them again
// from the archives.
QString EmulatedUpdateFeed::saveIndex() const
{
    if (!m_store)
        return {};
    QJsonArray records;
    for (const Release& release : m_releases)
        records.append(QJsonObject {
            { QStringLiteral("build"), release.build }, { QStringLiteral("version"), release.version } });
    return m_store->write(QStringLiteral("releases"), { { QStringLiteral("releases"), records } });
}

bool EmulatedUpdateFeed::isFeedPath(const QString& path)
{
    return path.startsWith(QLatin1String("/updates/"));
}

QString EmulatedUpdateFeed::archivePath(qint64 build)
{
    return QStringLiteral("/updates/vantro-%1.tar").arg(build);
}

LoopbackHttpResponse EmulatedUpdateFeed::respond(const LoopbackHttpRequest& request, const QUrl& origin) const
{
    if (!m_releaseBuilder)
        return LoopbackHttpResponse::status(404);
    if (request.method != "GET")
        return LoopbackHttpResponse::status(405);
    const QString path = request.path();
    if (path == feedPath) {
        QList<test::UpdateReleaseBuilder::FeedItem> items;
        for (const Release& release : m_releases) {
            // Only the path of the origin is replaced, so build 7 is offered at the service's own
            // host and port under /updates/vantro-7.tar.
            QUrl archive = origin;
            archive.setPath(archivePath(release.build));
            items.append({ release.version, release.build, archive, release.archive.size(), release.signature,
                QStringLiteral("<ul><li>Vantro ") + release.version + QStringLiteral("</li></ul>") });
        }
        return LoopbackHttpResponse::status(200)
            .header("Content-Type", "application/rss+xml; charset=utf-8")
            .header("Cache-Control", "no-store")
            .body(test::UpdateReleaseBuilder::feed(items));
    }
    // The path is compared with those of listed builds, never parsed or used as a file name; the
    // bytes come from memory.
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
