#pragma once

#include "Platform/Clipboard/PasteboardItem.h"

#include <QList>
#include <QStringList>
#include <QtGlobal>

#include <optional>

namespace vantro {

// The system clipboard as a list of items with typed data and a change counter that moves
// whenever anyone writes to it. Main thread only.
class PasteboardAccessing {
public:
    virtual ~PasteboardAccessing() = default;

    // The types of each current item, in the owner's order; nothing when the clipboard
    // cannot be read at all.
    virtual std::optional<QList<QStringList>> pasteboardItems() = 0;
    // The bytes of one type of one item (an index into pasteboardItems()); nothing when the
    // owner cannot produce them.
    virtual std::optional<QByteArray> data(qsizetype item, const QString& type) = 0;

    virtual qint64 changeCount() = 0;
    // Empties the clipboard and returns the new change count.
    virtual qint64 clearContents() = 0;
    // Puts the items on the emptied clipboard; false when it could not.
    virtual bool writeObjects(const QList<PasteboardItem>& items) = 0;
};

} // namespace vantro
