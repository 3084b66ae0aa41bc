#pragma once

#include "Platform/Clipboard/PasteboardWriting.h"

#include <memory>

namespace vantro {

class ClipboardSelection;

// The X11 CLIPBOARD through the application's one clipboard selection: the text becomes the
// user's own copy, offered as UTF-8 plain text, with no marker that would keep clipboard
// history tools from recording it. Like the user's copy put back after a paste, it outlives
// the application (handed to a clipboard manager or to the clipboard keeper at the end).
class SystemPasteboardWriter final : public PasteboardWriting {
public:
    explicit SystemPasteboardWriter(std::shared_ptr<ClipboardSelection> selection);

    void writePlainText(const QString& text) override;

private:
    std::shared_ptr<ClipboardSelection> m_selection;
};

} // namespace vantro
