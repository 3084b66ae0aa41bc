#include "Services/TextPasteCapabilityProbe.h"

#include "Services/PasteboardTransactionServing.h"
#include "Services/TextPasteCommandCapabilityQuerying.h"
#include "Services/TransientPasteInserter.h"

namespace vantro {

TextPasteCapabilityProbe::TextPasteCapabilityProbe(std::shared_ptr<PasteboardTransactionServing> pasteboard,
    std::shared_ptr<TextPasteCommandCapabilityQuerying> query,
    std::weak_ptr<TransientPasteInserter> pendingPaste)
    : m_pasteboard(std::move(pasteboard))
    , m_query(std::move(query))
    , m_pendingPaste(std::move(pendingPaste))
{
}

bool TextPasteCapabilityProbe::canPastePlainText(const QList<qint32>& processIdentifiers)
{
    if (processIdentifiers.isEmpty())
        return false;
    if (const auto inserter = m_pendingPaste.lock())
        inserter->flushPendingRestore();
    const std::optional<PasteboardSnapshot> snapshot = m_pasteboard->snapshot();
    if (!snapshot)
        return false;
    const std::optional<qint64> owned
        = m_pasteboard->writeTransientText(QString(QChar(probeCharacter)), *snapshot);
    if (!owned)
        return false;
    const bool enabled = m_query->isPlainTextPasteCommandEnabled(processIdentifiers);
    const bool restored = m_pasteboard->restore(*snapshot, *owned);
    return restored && enabled;
}

} // namespace vantro
