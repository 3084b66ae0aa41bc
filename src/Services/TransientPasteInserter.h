#pragma once

#include "Platform/Keyboard/PasteChord.h"
#include "Services/PasteboardSnapshot.h"

#include <QString>
#include <QUuid>
#include <QtGlobal>

#include <chrono>
#include <memory>
#include <optional>

namespace vantro {

class InsertionDiagnosticRecording;
class PasteCommandPosting;
class PasteRestoreScheduling;
class PasteboardTransactionServing;

// Pastes a text into whatever has the keyboard focus: saves the clipboard, puts the text
// there for a moment, types the paste combination, and 0.8 s later puts the saved content
// back unless someone has written to the clipboard since. One transaction at a time: while
// a restore is pending every other insertion is refused, never queued. Main thread only.
class TransientPasteInserter {
public:
    static constexpr std::chrono::duration<double> restoreDelay { 0.8 };

    TransientPasteInserter(std::shared_ptr<PasteboardTransactionServing> pasteboard,
        std::shared_ptr<PasteCommandPosting> poster, std::shared_ptr<PasteRestoreScheduling> scheduler,
        std::shared_ptr<InsertionDiagnosticRecording> diagnostics);
    ~TransientPasteInserter();
    TransientPasteInserter(const TransientPasteInserter&) = delete;
    TransientPasteInserter& operator=(const TransientPasteInserter&) = delete;

    // True only once the paste combination was sent. The process identifier is only checked
    // to be positive; the text loses its control characters (line feed and tab kept) first.
    bool insert(const QString& text, qint32 processIdentifier, PasteChord chord = PasteChord::controlV);

    // The pending transaction, if a restore is still due.
    const std::optional<QUuid>& activeTransactionIdentifier() const { return m_activeTransactionIdentifier; }
    // Runs the pending restore now instead of later. Anything else that must write to the
    // clipboard during the restore window calls this first, so the saved content is put
    // back before it is replaced again and the dictated text never stays behind.
    void flushPendingRestore();

private:
    struct Pending {
        QUuid identifier;
        PasteboardSnapshot snapshot;
        qint64 ownedChangeCount = 0;
    };

    void finishRestore(const QUuid& identifier);

    std::shared_ptr<PasteboardTransactionServing> m_pasteboard;
    std::shared_ptr<PasteCommandPosting> m_poster;
    std::shared_ptr<PasteRestoreScheduling> m_scheduler;
    std::shared_ptr<InsertionDiagnosticRecording> m_diagnostics;
    std::optional<QUuid> m_activeTransactionIdentifier;
    // The saved clipboard of the pending transaction, released once it is put back.
    std::optional<Pending> m_pending;
    // Scheduled restores hold this weakly and do nothing once the inserter is gone.
    std::shared_ptr<TransientPasteInserter*> m_self;
};

} // namespace vantro
