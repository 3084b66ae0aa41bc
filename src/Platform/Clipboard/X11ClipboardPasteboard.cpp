/*
 * Presents the clipboard as at most one item through QClipboard and keeps a change counter beside
 * it. Qt's change signal moves m_count for others' changes, m_writing mutes it during our own, and
 * m_ownedAt records the count at which our content went in. clearContents() moves the counter but
 * writeObjects() does not, so a clear followed by a write counts as one change.
 */
#include "Platform/Clipboard/X11ClipboardPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <utility>

namespace vantro {

using namespace Qt::StringLiterals;

X11ClipboardPasteboard::X11ClipboardPasteboard()
{
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        m_connection = QObject::connect(clipboard, &QClipboard::changed, [this](QClipboard::Mode mode) {
            if (mode == QClipboard::Clipboard && !m_writing)
                ++m_count;
        });
    }
}

X11ClipboardPasteboard::~X11ClipboardPasteboard()
{
    // The lambda captures `this` and was connected without a context object, so nothing else would
    // cut it off when this object goes.
    QObject::disconnect(m_connection);
}

bool X11ClipboardPasteboard::isProtocolTarget(const QString& type)
{
    return type == "TARGETS"_L1 || type == "TIMESTAMP"_L1 || type == "MULTIPLE"_L1
        || type == "SAVE_TARGETS"_L1 || type == "DELETE"_L1 || type == "INSERT_SELECTION"_L1
        || type == "INSERT_PROPERTY"_L1;
}

const QMimeData* X11ClipboardPasteboard::currentData() const
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->mimeData(QClipboard::Clipboard) : nullptr;
}

std::optional<QList<QStringList>> X11ClipboardPasteboard::pasteboardItems()
{
    // No clipboard at all gives nullopt, whereas a clipboard without usable formats gives an empty
    // list.
    if (!QGuiApplication::clipboard())
        return std::nullopt;
    const QMimeData* mime = currentData();
    QStringList types;
    if (mime) {
        for (const QString& format : mime->formats()) {
            if (!format.isEmpty() && !isProtocolTarget(format) && !types.contains(format))
                types.append(format);
        }
    }
    if (types.isEmpty())
        return QList<QStringList> {};
    return QList<QStringList> { types };
}

std::optional<QByteArray> X11ClipboardPasteboard::data(qsizetype item, const QString& type)
{
    const QMimeData* mime = currentData();
    // Only index 0 exists, as all formats are merged into one item.
    if (item != 0 || !mime || !mime->hasFormat(type))
        return std::nullopt;
    QByteArray bytes = mime->data(type);
    // Qt gives a null array when the owner did not deliver the type; a type it delivered
    // with no bytes comes back empty but not null.
    if (bytes.isNull())
        return std::nullopt;
    return bytes;
}

qint64 X11ClipboardPasteboard::changeCount()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    // If we wrote at count 5 and no longer own the selection, this read returns 6, and resetting
    // m_ownedAt keeps later reads from counting the same loss again. Had Qt's signal come first,
    // the count would already be 6 and this branch skipped.
    if (m_ownedAt == m_count && clipboard && !clipboard->ownsClipboard()) {
        // Another client took the selection; Qt's notice of it is still in the queue.
        ++m_count;
        m_ownedAt = -1;
    }
    return m_count;
}

qint64 X11ClipboardPasteboard::clearContents()
{
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        // The signal raised by clear() is muted, leaving the increment below as the one move for
        // this change.
        m_writing = true;
        clipboard->clear(QClipboard::Clipboard);
        m_writing = false;
    }
    m_ownedAt = -1;
    return ++m_count;
}

bool X11ClipboardPasteboard::writeObjects(const QList<PasteboardItem>& items)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    // Writing nothing succeeds without touching the clipboard or m_ownedAt.
    if (items.isEmpty())
        return true;
    // X11 has one item per selection: the items' types are merged, the first of a name wins.
    auto mime = std::make_unique<QMimeData>();
    for (const PasteboardItem& item : items) {
        for (const auto& [type, bytes] : item.values) {
            if (!mime->hasFormat(type))
                mime->setData(type, bytes);
        }
    }
    m_writing = true;
    // QClipboard takes ownership of the data, hence the release().
    clipboard->setMimeData(mime.release(), QClipboard::Clipboard);
    m_writing = false;
    if (!clipboard->ownsClipboard())
        return false;
    // Recorded only after ownership is confirmed, as changeCount() reads a match with m_count as
    // content we put there.
    m_ownedAt = m_count;
    return true;
}

} // namespace vantro
