#pragma once

#include "Platform/FileManager/DictionaryFileRevealing.h"

#include <QDBusConnection>
#include <QObject>

#include <functional>

namespace vantro {

// Reveals a file through the freedesktop file-manager interface on the session bus
// (org.freedesktop.FileManager1.ShowItems, which opens the folder with the file selected).
// When no file manager answers there, the folder holding the file is opened with the
// desktop's default handler instead, without a selection. Only local files are revealed.
class SystemDictionaryFileRevealer final : public QObject, public DictionaryFileRevealing {
    Q_OBJECT

public:
    static inline const QString service = QStringLiteral("org.freedesktop.FileManager1");
    static inline const QString path = QStringLiteral("/org/freedesktop/FileManager1");
    static inline const QString interface = QStringLiteral("org.freedesktop.FileManager1");
    // A file manager that has not answered by then counts as absent.
    static constexpr int callTimeoutMilliseconds = 5000;

    // openFolder opens a folder URL with the desktop's default handler
    // (QDesktopServices::openUrl when not given).
    explicit SystemDictionaryFileRevealer(QDBusConnection bus = QDBusConnection::sessionBus(),
        std::function<bool(const QUrl&)> openFolder = {}, QObject* parent = nullptr);

    void reveal(const QUrl& fileURL) override;

Q_SIGNALS:
    // Emitted once per reveal() that reached a handler: true when the file manager took the
    // request, false when the folder was handed to the default handler instead.
    void revealed(bool byFileManager);

private:
    void openContainingFolder(const QUrl& fileURL);

    QDBusConnection m_bus;
    std::function<bool(const QUrl&)> m_openFolder;
};

} // namespace vantro
