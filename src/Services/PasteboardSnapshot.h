#pragma once

#include "Platform/Clipboard/PasteboardItem.h"

#include <QList>

namespace vantro {

// Everything the clipboard held at one moment: every item with every type's exact bytes.
// Held in memory only until it has been put back.
struct PasteboardSnapshot {
    using Item = PasteboardItem;
    QList<Item> items;

    friend bool operator==(const PasteboardSnapshot&, const PasteboardSnapshot&) = default;
};

} // namespace vantro
