#include "Services/TransientPasteInserter.h"

#include "Platform/Keyboard/PasteCommandPosting.h"
#include "Platform/Keyboard/ShortcutReleaseAwaiting.h"
#include "Services/InsertionDiagnosticRecording.h"
#include "Services/PasteableText.h"
#include "Services/PasteboardTransactionServing.h"
#include "Support/CancellationError.h"
#include "Support/MonotonicClock.h"
#include "Support/Sleep.h"
#include "Support/Spawn.h"

#include <QCoreApplication>

namespace vantro {

TransientPasteInserter::TransientPasteInserter(std::shared_ptr<PasteboardTransactionServing> pasteboard,
    std::shared_ptr<PasteCommandPosting> poster, std::shared_ptr<MonotonicClock> clock,
    std::shared_ptr<InsertionDiagnosticRecording> diagnostics,
    std::shared_ptr<ShortcutReleaseAwaiting> shortcutRelease)
    : m_pasteboard(std::move(pasteboard))
    , m_poster(std::move(poster))
    , m_clock(std::move(clock))
    , m_diagnostics(std::move(diagnostics))
    , m_shortcutRelease(std::move(shortcutRelease))
    , m_self(std::make_shared<TransientPasteInserter*>(this))
{
    if (QCoreApplication* application = QCoreApplication::instance()) {
        m_quit = QObject::connect(application, &QCoreApplication::aboutToQuit, [this] {
            if (m_activeTransactionIdentifier)
                finishRestore(*m_activeTransactionIdentifier);
        });
    }
}

TransientPasteInserter::~TransientPasteInserter()
{
    QObject::disconnect(m_quit);
    if (m_activeTransactionIdentifier)
        finishRestore(*m_activeTransactionIdentifier);
}

QCoro::Task<bool> TransientPasteInserter::insert(
    const QString& text, qint32 processIdentifier, PasteChord chord, QList<qint32> family, LastLook lastLook)
{
    const QString pasteable = pasteableText(
        text, chord == PasteChord::controlShiftV ? PasteDestination::terminal : PasteDestination::textField);
    if (pasteable.isEmpty() || processIdentifier < 1) {
        m_diagnostics->record(InsertionDiagnosticEvent::insertionEmptyText);
        co_return false;
    }
    if (m_activeTransactionIdentifier) {
        m_diagnostics->record(InsertionDiagnosticEvent::insertionTransactionBusy);
        co_return false;
    }
    const QUuid identifier = QUuid::createUuid();
    m_activeTransactionIdentifier = identifier;
    m_steps = {};
    const std::weak_ptr<TransientPasteInserter*> alive = m_self;

    std::optional<PasteboardSnapshot> snapshot = co_await m_pasteboard->snapshot();
    if (alive.expired())
        co_return false;
    if (!snapshot) {
        m_diagnostics->record(InsertionDiagnosticEvent::pasteboardSnapshotFailed);
        m_activeTransactionIdentifier.reset();
        co_return false;
    }
    if (!family.contains(processIdentifier))
        family.prepend(processIdentifier);
    const std::optional<qint64> owned = m_pasteboard->writeTransientText(pasteable, *snapshot, family);
    if (!owned) {
        m_diagnostics->record(InsertionDiagnosticEvent::pasteboardWriteFailed);
        m_activeTransactionIdentifier.reset();
        co_return false;
    }
    m_steps.clipboardSet = std::chrono::steady_clock::now();
    m_pending = Pending { identifier, std::move(*snapshot), *owned };

    // Targets learn of the new owner from the X server's notice and look at it on their own
    // time; until they have, some answer the keys from what they knew before (a browser
    // pastes its copy of the old clipboard, a terminal drops a paste while its question to
    // the new owner is unanswered). The keys wait for that look, up to a bound for the
    // targets that look only when asked to paste; the event loop answers the look meanwhile.
    // At the same time the keys wait for the shortcut's keys to come up: until then its grab
    // holds the keyboard and would take the paste's keys for itself, which the target, still
    // showing its field focused, never learns of.
    Task<bool> keysUp;
    if (m_shortcutRelease) {
        const std::shared_ptr<ShortcutReleaseAwaiting> release = m_shortcutRelease;
        keysUp = spawn([release](std::stop_token) { return release->released(shortcutReleaseBound); });
    }
    const bool stillOwned = co_await m_pasteboard->ownerNoticed(*owned, ownerNoticeBound);
    if (alive.expired() || m_activeTransactionIdentifier != identifier)
        co_return false;
    // Someone who copied in the meantime owns the clipboard: the keys would paste their
    // content, not ours, so none are typed.
    bool posted = false;
    if (stillOwned && keysUp.isValid()) {
        const bool keyboardFree = co_await keysUp.result();
        if (alive.expired() || m_activeTransactionIdentifier != identifier)
            co_return false;
        if (!keyboardFree) {
            // Still held: the keys would reach nobody but this application. The text is kept
            // for the user instead.
            m_diagnostics->record(InsertionDiagnosticEvent::pasteEventFailed);
            finishRestore(identifier);
            co_return false;
        }
    }
    if (stillOwned && lastLook) {
        const bool fieldStillFit = co_await lastLook();
        if (alive.expired() || m_activeTransactionIdentifier != identifier)
            co_return false;
        m_steps.fieldLooked = std::chrono::steady_clock::now();
        if (!fieldStillFit) {
            finishRestore(identifier);
            co_return false;
        }
    }
    if (stillOwned) {
        posted = co_await m_poster->post(chord);
        if (alive.expired() || m_activeTransactionIdentifier != identifier)
            co_return false;
    }
    if (!posted) {
        m_diagnostics->record(InsertionDiagnosticEvent::pasteEventFailed);
        finishRestore(identifier);
        co_return false;
    }
    m_steps.keystrokePosted = std::chrono::steady_clock::now();

    const bool fetched = co_await m_pasteboard->textFetched(*owned, fetchBound);
    if (alive.expired())
        co_return fetched;
    if (!fetched) {
        // The keystroke reached nobody who took the text: it was not delivered.
        m_diagnostics->record(InsertionDiagnosticEvent::pasteEventFailed);
        finishRestore(identifier);
        co_return false;
    }
    m_steps.textFetched = std::chrono::steady_clock::now();
    m_diagnostics->record(InsertionDiagnosticEvent::pasteAccepted);
    // Some targets fetch twice (the list of forms, then the text, or the text once per
    // form); the text stays a moment longer for them.
    try {
        co_await sleepFor(secondRequestGrace, {}, *m_clock);
    } catch (const CancellationError&) {
    }
    if (!alive.expired())
        finishRestore(identifier);
    co_return true;
}

void TransientPasteInserter::finishRestore(const QUuid& identifier)
{
    if (m_activeTransactionIdentifier != identifier)
        return;
    if (m_pending && m_pending->identifier == identifier) {
        m_pasteboard->restore(m_pending->snapshot, m_pending->ownedChangeCount);
        m_steps.clipboardRestored = std::chrono::steady_clock::now();
    }
    m_pending.reset();
    m_activeTransactionIdentifier.reset();
}

} // namespace vantro
