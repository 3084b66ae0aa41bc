#pragma once

#include "Platform/Clipboard/PasteboardWriting.h"

namespace vantro {

// The X11 CLIPBOARD through QClipboard; the application owns the selection until another
// application takes it.
class SystemPasteboardWriter final : public PasteboardWriting {
public:
    void writePlainText(const QString& text) override;
};

} // namespace vantro
