#pragma once

#include "Platform/Clipboard/ClipboardTarget.h"

#include <QString>

#include <chrono>

namespace vantro {

// Starts the clipboard keeper (`program`) in a session of its own, hands it `contents`, which
// window `owner` owns on the clipboard now, through a pipe (never a file), and waits at most
// `bound` until the keeper reports that it took the clipboard over. True then; otherwise the
// keeper is stopped and false returned. Blocks the calling thread: for the application's end.
bool launchClipboardKeeper(const QString& program, quint32 owner, const ClipboardContents& contents,
    std::chrono::milliseconds bound);

} // namespace vantro
