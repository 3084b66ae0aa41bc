#pragma once

#include <QString>

namespace vantro {

// Puts a text on the desktop's clipboard for the user to paste.
class PasteboardWriting {
public:
    virtual ~PasteboardWriting() = default;

    // Clears the clipboard, then leaves exactly `text` on it as plain text.
    virtual void writePlainText(const QString& text) = 0;
};

} // namespace vantro
