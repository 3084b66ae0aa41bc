#pragma once

#include "Platform/Clipboard/ClipboardTarget.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

#include <iosfwd>

namespace vantro {

// Each target's name, type, element size and bytes in hexadecimal, for failure messages.
void PrintTo(const ClipboardTarget& target, std::ostream* os);

} // namespace vantro

namespace vantro::test {

// The helper programs of the paste suites, from the environment the suite sets.
QString pasteTargetWindow(); // PASTE_TARGET_WINDOW: a Qt line edit, clipboard holder and reader
QString clipboardOwner(); // CLIPBOARD_OWNER: a plain xcb owner, or a clipboard manager
QString clipboardRequestor(); // CLIPBOARD_REQUESTOR: history, incremental and MULTIPLE readers
QString clipboardKeeper(); // CLIPBOARD_KEEPER: the application's clipboard keeper

// clipboard_owner's arguments that make it serve exactly `contents`.
QStringList ownerArguments(const ClipboardContents& contents, const QStringList& refused = {});

// What the clipboard offers now, read on another thread within `bound`, so that an owner on
// this thread (our own selection) answers meanwhile.
std::optional<ClipboardContents> clipboardNow(std::chrono::milliseconds bound = std::chrono::seconds(3));

// The process that owns CLIPBOARD now, if anyone does and it can be told.
std::optional<qint32> clipboardOwnerProcess();

// Whether this process comes to own CLIPBOARD within `bound` (a taking reaches the server a
// moment after it is asked for).
bool clipboardOwnedByUs(std::chrono::milliseconds bound = std::chrono::seconds(5));

// The line the paste target prints once its field holds `text`.
QString textLine(const QString& text);

} // namespace vantro::test
