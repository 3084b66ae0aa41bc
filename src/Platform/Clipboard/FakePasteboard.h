#pragma once

#include "Platform/Clipboard/PasteboardAccessing.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace vantro {

// A clipboard in memory. Every write and clear moves the change counter; a type whose
// bytes are absent cannot be read, and the write can be made to fail.
class FakePasteboard final : public PasteboardAccessing {
public:
    struct Item {
        QList<std::pair<QString, std::optional<QByteArray>>> values;
    };

    std::optional<QList<QStringList>> pasteboardItems() override;
    std::optional<QByteArray> data(qsizetype item, const QString& type) override;
    qint64 changeCount() override { return count; }
    qint64 clearContents() override;
    bool writeObjects(const QList<PasteboardItem>& items) override;

    // Another application copies: the items are replaced and the counter moves.
    void copyFromElsewhere(const QList<PasteboardItem>& items);
    // The current contents as readable items (absent bytes left out).
    QList<PasteboardItem> contents() const;

    QList<Item> items;
    qint64 count = 0;
    bool readable = true;
    // How many of the next writes fail.
    int failingWrites = 0;
    int writeCount = 0;
    int clearCount = 0;
    // Runs inside writeObjects(), before the items are stored: another writer racing us.
    std::function<void()> duringWrite;
};

} // namespace vantro
