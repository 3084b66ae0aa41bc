#include "Services/TransientPasteInserter.h"

#include "Platform/Keyboard/PasteCommandPosting.h"
#include "Services/PasteRestoreScheduling.h"
#include "Services/PasteableText.h"
#include "Services/PasteboardTransactionServing.h"
#include "Validation/InsertionDiagnosticRecording.h"

namespace vantro {

TransientPasteInserter::TransientPasteInserter(std::shared_ptr<PasteboardTransactionServing> pasteboard,
    std::shared_ptr<PasteCommandPosting> poster, std::shared_ptr<PasteRestoreScheduling> scheduler,
    std::shared_ptr<InsertionDiagnosticRecording> diagnostics)
    : m_pasteboard(std::move(pasteboard))
    , m_poster(std::move(poster))
    , m_scheduler(std::move(scheduler))
    , m_diagnostics(std::move(diagnostics))
    , m_self(std::make_shared<TransientPasteInserter*>(this))
{
}

TransientPasteInserter::~TransientPasteInserter() = default;

bool TransientPasteInserter::insert(const QString& text, qint32 processIdentifier, PasteChord chord)
{
    const QString pasteable = pasteableText(text);
    if (pasteable.isEmpty() || processIdentifier < 1) {
        m_diagnostics->record(InsertionDiagnosticEvent::insertionEmptyText);
        return false;
    }
    if (m_activeTransactionIdentifier) {
        m_diagnostics->record(InsertionDiagnosticEvent::insertionTransactionBusy);
        return false;
    }
    std::optional<PasteboardSnapshot> snapshot = m_pasteboard->snapshot();
    if (!snapshot) {
        m_diagnostics->record(InsertionDiagnosticEvent::pasteboardSnapshotFailed);
        return false;
    }
    const std::optional<qint64> owned = m_pasteboard->writeTransientText(pasteable, *snapshot);
    if (!owned) {
        m_diagnostics->record(InsertionDiagnosticEvent::pasteboardWriteFailed);
        return false;
    }
    const QUuid identifier = QUuid::createUuid();
    m_activeTransactionIdentifier = identifier;
    m_pending = Pending { identifier, std::move(*snapshot), *owned };

    if (!m_poster->post(chord)) {
        m_diagnostics->record(InsertionDiagnosticEvent::pasteEventFailed);
        m_pasteboard->restore(m_pending->snapshot, m_pending->ownedChangeCount);
        m_pending.reset();
        m_activeTransactionIdentifier.reset();
        return false;
    }
    m_diagnostics->record(InsertionDiagnosticEvent::pasteAccepted);

    m_scheduler->schedule(restoreDelay, [self = std::weak_ptr(m_self), identifier] {
        if (const auto inserter = self.lock())
            (*inserter)->finishRestore(identifier);
    });
    return true;
}

void TransientPasteInserter::flushPendingRestore()
{
    if (m_activeTransactionIdentifier)
        finishRestore(*m_activeTransactionIdentifier);
}

void TransientPasteInserter::finishRestore(const QUuid& identifier)
{
    if (m_activeTransactionIdentifier != identifier)
        return;
    if (m_pending && m_pending->identifier == identifier)
        m_pasteboard->restore(m_pending->snapshot, m_pending->ownedChangeCount);
    m_pending.reset();
    m_activeTransactionIdentifier.reset();
}

} // namespace vantro
