/*
 * Asks the file manager over D-Bus to show a file and falls back to opening its folder. The call
 * is asynchronous: reveal() returns at once, and the outcome arrives later through the watcher,
 * except that a disconnected bus takes the fallback immediately.
 */
#include "Platform/FileManager/SystemDictionaryFileRevealer.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>

namespace vantro {

SystemDictionaryFileRevealer::SystemDictionaryFileRevealer(
    QDBusConnection bus, std::function<bool(const QUrl&)> openFolder, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_openFolder(std::move(openFolder))
{
    if (!m_openFolder)
        m_openFolder = [](const QUrl& folder) { return QDesktopServices::openUrl(folder); };
}

void SystemDictionaryFileRevealer::reveal(const QUrl& fileURL)
{
    // A URL that is not a local file ends here without a revealed signal.
    if (!fileURL.isLocalFile())
        return;
    if (!m_bus.isConnected()) {
        openContainingFolder(fileURL);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("ShowItems"));
    // The interface takes URIs, so the encoded form is sent: a space travels as %20.
    call << QStringList { QString::fromUtf8(fileURL.toEncoded()) } << QString();
    // Parented to this object, so a reply still pending at destruction is dropped with it.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, callTimeoutMilliseconds), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
        [this, fileURL](QDBusPendingCallWatcher* finished) {
            finished->deleteLater();
            if (finished->isError()) {
                openContainingFolder(fileURL);
                return;
            }
            Q_EMIT revealed(true);
        });
}

void SystemDictionaryFileRevealer::openContainingFolder(const QUrl& fileURL)
{
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(fileURL.toLocalFile()).absolutePath());
    m_openFolder(folder);
    Q_EMIT revealed(false);
}

} // namespace vantro
