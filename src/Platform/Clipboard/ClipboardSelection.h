#pragma once

#include "Platform/Clipboard/ClipboardTarget.h"

#include <QCoro/QCoroTask>
#include <QSet>

#include <chrono>
#include <optional>

namespace vantro {

// Which fetch of content served for a moment counts as its delivery: one of `targets`, asked
// for by a client whose process is one of `processes`. Anyone else is served the same bytes,
// but their fetch proves nothing.
struct ClipboardDelivery {
    QSet<QByteArray> targets;
    QSet<qint32> processes;
};

// The desktop's clipboard as the paste needs it: read everything it holds without
// blocking the main thread, serve content of our own, and learn whether the client the
// content was meant for actually fetched it. Main thread only.
class ClipboardSelection {
public:
    virtual ~ClipboardSelection() = default;

    // Every target the current owner offers, the protocol's own left out, with its exact
    // bytes; a target the owner refuses is left out. An empty list when nobody owns the
    // clipboard. Nothing when the owner does not answer within one overall bound or
    // delivers none of its targets.
    virtual QCoro::Task<std::optional<ClipboardContents>> read() = 0;

    // Takes the clipboard and serves `contents` from now on. With a `delivery`, the content
    // is served for a moment only (a paste's text) and fetched() reports its delivery;
    // without, it is the user's own (their copy put back, or copied for them) and outlives
    // the application. The serial of this ownership, or nothing when there is no clipboard
    // to take. The taking reaches the desktop a moment later, without blocking; when it
    // cannot hold (someone else copied first), the ownership ends as if they had copied
    // after it.
    virtual std::optional<qint64> own(
        ClipboardContents contents, std::optional<ClipboardDelivery> delivery = std::nullopt)
        = 0;

    // Whether the ownership of that serial still holds (nobody has taken the clipboard since,
    // as far as the desktop has told); answered at once.
    virtual bool owns(qint64 serial) = 0;

    // Returns once one of the delivery's processes has asked anything of that ownership
    // (a toolkit asks for the list of targets as soon as it learns of a new owner) and been
    // answered, or once `bound` passes without that; false only when the ownership has
    // ended meanwhile.
    virtual QCoro::Task<bool> noticed(qint64 serial, std::chrono::milliseconds bound) = 0;

    // True as soon as the delivery of that ownership has happened; false when `bound`
    // passes first or the ownership ends.
    virtual QCoro::Task<bool> fetched(qint64 serial, std::chrono::milliseconds bound) = 0;

    // Gives the clipboard up, leaving it empty, if that ownership still holds.
    virtual void release(qint64 serial) = 0;

    // The window by which the desktop knows our ownerships (its selection owner); nothing
    // before there is one.
    virtual std::optional<quint32> ownerWindow() const { return std::nullopt; }
    // How many fetches of that ownership's delivery targets came from processes outside the
    // delivery's (a clipboard history tool, or keys that reached another window); 0 once the
    // ownership has ended.
    virtual int foreignFetches(qint64 serial) const
    {
        (void)serial;
        return 0;
    }
};

} // namespace vantro
