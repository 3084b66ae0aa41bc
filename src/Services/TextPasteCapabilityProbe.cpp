#include "Services/TextPasteCapabilityProbe.h"

#include "Services/TextPasteCommandCapabilityQuerying.h"

namespace vantro {

TextPasteCapabilityProbe::TextPasteCapabilityProbe(std::shared_ptr<TextPasteCommandCapabilityQuerying> query)
    : m_query(std::move(query))
{
}

bool TextPasteCapabilityProbe::canPastePlainText(
    const QList<qint32>& processIdentifiers, std::chrono::milliseconds budget, PasteChord chord)
{
    return !processIdentifiers.isEmpty() && budget > std::chrono::milliseconds::zero()
        && m_query->isPlainTextPasteCommandEnabled(processIdentifiers, budget, chord);
}

} // namespace vantro
