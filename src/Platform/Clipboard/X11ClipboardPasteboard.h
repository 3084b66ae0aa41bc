#pragma once

#include "Platform/Clipboard/PasteboardAccessing.h"

#include <QMetaObject>

class QMimeData;

namespace vantro {

// The X11 CLIPBOARD selection through QClipboard, as one item holding every format its
// owner offers (the selection protocol's own targets left out).
//
// X11 keeps no change count, so this keeps one: it moves on every change Qt reports for
// the clipboard and on our own clear, and once more the first time it is read after
// another client has taken the selection from us without Qt having told us yet. "Still
// ours" therefore means our counter and ownership of the selection together.
// Main thread only; needs a QGuiApplication.
class X11ClipboardPasteboard final : public PasteboardAccessing {
public:
    X11ClipboardPasteboard();
    ~X11ClipboardPasteboard() override;
    X11ClipboardPasteboard(const X11ClipboardPasteboard&) = delete;
    X11ClipboardPasteboard& operator=(const X11ClipboardPasteboard&) = delete;

    std::optional<QList<QStringList>> pasteboardItems() override;
    std::optional<QByteArray> data(qsizetype item, const QString& type) override;
    qint64 changeCount() override;
    qint64 clearContents() override;
    bool writeObjects(const QList<PasteboardItem>& items) override;

    // Whether the name is one of the selection protocol's targets rather than data.
    static bool isProtocolTarget(const QString& type);

private:
    const QMimeData* currentData() const;

    QMetaObject::Connection m_connection;
    qint64 m_count = 0;
    // The counter value at which we last took the selection with content; -1 when we do
    // not hold it.
    qint64 m_ownedAt = -1;
    // Set while we change the clipboard ourselves, whose change signal must not move the
    // counter a second time.
    bool m_writing = false;
};

} // namespace vantro
