#pragma once

#include "Services/PasteboardSnapshot.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <chrono>
#include <optional>

namespace vantro {

// The clipboard steps of a paste: save what is there, serve a short-lived text, learn
// whether the target fetched it, and put the saved content back unless someone else has
// written since. Main thread only.
class PasteboardTransactionServing {
public:
    virtual ~PasteboardTransactionServing() = default;

    // Read without blocking the main thread, within one bound. Nothing when the owner does
    // not answer in time or delivers none of what it offers; a form it cannot deliver is
    // left out of the snapshot instead.
    virtual QCoro::Task<std::optional<PasteboardSnapshot>> snapshot() = 0;
    // Takes the clipboard with the text, meant for the processes of `recipients`; the change
    // count the transaction owns, or nothing when the clipboard could not be taken.
    virtual std::optional<qint64> writeTransientText(
        const QString& text, const PasteboardSnapshot& preserving, const QList<qint32>& recipients)
        = 0;
    // Returns once one of the recipients has looked at the new clipboard (asked what it
    // offers), or once `bound` passes without that; false only when someone else has taken
    // the clipboard meanwhile.
    virtual QCoro::Task<bool> ownerNoticed(qint64 owned, std::chrono::milliseconds bound) = 0;
    // True once one of the recipients has fetched the text (anyone else may read it too, but
    // that proves nothing); false after `bound`, or when someone else has taken the
    // clipboard first.
    virtual QCoro::Task<bool> textFetched(qint64 owned, std::chrono::milliseconds bound) = 0;
    // Puts the snapshot back when the clipboard still has the owned change count.
    virtual bool restore(const PasteboardSnapshot& snapshot, qint64 ifOwned) = 0;
    // Whether the clipboard still has the owned change count, as far as we have heard.
    virtual bool owns(qint64 owned) = 0;
    // The window the desktop names as the clipboard's owner while we hold it; nothing when
    // there is none to name.
    virtual std::optional<quint32> ownerWindow() = 0;
    // How many processes outside the recipients fetched the text of that change count.
    virtual int foreignFetches(qint64 owned) = 0;
};

} // namespace vantro
