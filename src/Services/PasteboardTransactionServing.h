#pragma once

#include "Services/PasteboardSnapshot.h"

#include <QString>
#include <QtGlobal>

#include <optional>

namespace vantro {

// The clipboard steps of a paste: save what is there, put a short-lived text there, and put
// the saved content back unless someone else has written since. Main thread only.
class PasteboardTransactionServing {
public:
    virtual ~PasteboardTransactionServing() = default;

    // Nothing when any type of any item cannot be read.
    virtual std::optional<PasteboardSnapshot> snapshot() = 0;
    // The change count the transaction owns after writing the text, or nothing when the
    // text could not be written (the snapshot is put back if the clipboard was emptied).
    virtual std::optional<qint64> writeTransientText(
        const QString& text, const PasteboardSnapshot& preserving)
        = 0;
    // Puts the snapshot back when the clipboard still has the owned change count.
    virtual bool restore(const PasteboardSnapshot& snapshot, qint64 ifOwned) = 0;
};

} // namespace vantro
