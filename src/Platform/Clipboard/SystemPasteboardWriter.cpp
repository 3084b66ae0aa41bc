#include "Platform/Clipboard/SystemPasteboardWriter.h"

#include "Platform/Clipboard/ClipboardSelection.h"

namespace vantro {

SystemPasteboardWriter::SystemPasteboardWriter(std::shared_ptr<ClipboardSelection> selection)
    : m_selection(std::move(selection))
{
}

void SystemPasteboardWriter::writePlainText(const QString& text)
{
    // Taking the clipboard replaces everything it held in one step.
    m_selection->own(plainTextTargets(text));
}

} // namespace vantro
