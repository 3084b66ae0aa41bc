#pragma once

#include "Platform/Clipboard/ClipboardTarget.h"

namespace vantro {

// Everything the clipboard held at one moment: every target its owner delivered, each with
// its exact bytes, type and element size. An X11 selection is a single item. Held in memory
// only until it has been put back.
struct PasteboardSnapshot {
    ClipboardContents targets;

    friend bool operator==(const PasteboardSnapshot&, const PasteboardSnapshot&) = default;
};

} // namespace vantro
