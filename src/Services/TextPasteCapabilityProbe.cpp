#include "Services/TextPasteCapabilityProbe.h"

#include "Services/TextPasteCommandCapabilityQuerying.h"

namespace vantro {

TextPasteCapabilityProbe::TextPasteCapabilityProbe(std::shared_ptr<TextPasteCommandCapabilityQuerying> query)
    : m_query(std::move(query))
{
}

bool TextPasteCapabilityProbe::canPastePlainText(const QList<qint32>& processIdentifiers)
{
    return !processIdentifiers.isEmpty() && m_query->isPlainTextPasteCommandEnabled(processIdentifiers);
}

} // namespace vantro
