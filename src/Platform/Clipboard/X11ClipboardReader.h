#pragma once

#include "Platform/Clipboard/ClipboardTarget.h"

#include <QByteArray>

#include <chrono>
#include <optional>

namespace vantro {

// Reads the X11 CLIPBOARD over a connection of its own, blocking the calling thread for at
// most `bound` in all (run it on a worker, never on the main thread). Every target the owner
// lists (within the first 1,024 entries of its list; an id that is no atom is left out) is
// asked for in turn, large ones through the incremental protocol. A target the owner refuses
// is left out; an owner that answers nothing within the bound, or delivers none of its
// targets, gives nothing, and so does one still sending when the bound passes. An empty list
// when nobody owns the clipboard.
std::optional<ClipboardContents> readX11Clipboard(const QByteArray& display, std::chrono::milliseconds bound);

} // namespace vantro
