/*
 * Answers the cases that need no menu query itself, passes the others on, and remembers whether a
 * "no" came from lack of time.
 */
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
    // Cleared first, so the early return below cannot report an earlier call's result.
    m_cutShort = false;
    if (processIdentifiers.isEmpty())
        return false;
    if (budget <= std::chrono::milliseconds::zero()) {
        m_cutShort = true;
        return false;
    }
    const bool enabled = m_query->isPlainTextPasteCommandEnabled(processIdentifiers, budget, chord);
    m_cutShort = !enabled && m_query->lastAnswerCutShort();
    return enabled;
}

} // namespace vantro
