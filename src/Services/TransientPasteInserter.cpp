#include "Services/TransientPasteInserter.h"

#include "Platform/Keyboard/PasteCommandPosting.h"
#include "Services/InsertionDiagnosticRecording.h"
#include "Services/PasteableText.h"
#include "Services/PasteboardTransactionServing.h"
#include "Support/CancellationError.h"
#include "Support/MonotonicClock.h"
#include "Support/Sleep.h"

#include <QCoreApplication>

namespace vantro {

namespace {

// A pause on the clock; nothing cancels it.
QCoro::Task<void> rest(std::chrono::milliseconds duration, std::shared_ptr<MonotonicClock> clock)
{
    try {
        co_await sleepFor(duration, {}, *clock);
    } catch (const CancellationError&) {
    }
}

} // namespace

TransientPasteInserter::TransientPasteInserter(std::shared_ptr<PasteboardTransactionServing> pasteboard,
    std::shared_ptr<PasteCommandPosting> poster, std::shared_ptr<MonotonicClock> clock,
    std::shared_ptr<InsertionDiagnosticRecording> diagnostics)
    : m_pasteboard(std::move(pasteboard))
    , m_poster(std::move(poster))
    , m_clock(std::move(clock))
    , m_diagnostics(std::move(diagnostics))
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

QCoro::Task<TransientPasteInserter::Keys> TransientPasteInserter::typeKeys(const Destination& destination)
{
    const PasteGuard guard { destination.window, m_pasteboard->ownerWindow() };
    if (destination.keysAfterLook) {
        // The look and the keys run together off the main thread: nothing of ours comes
        // between the look's answer and the keys.
        const std::shared_ptr<PasteCommandPosting> poster = m_poster;
        co_return co_await destination.keysAfterLook(
            [poster, chord = destination.chord, guard] { return poster->send(chord, guard); });
    }
    Keys keys;
    keys.outcome = co_await m_poster->post(destination.chord, guard);
    keys.sent = std::chrono::steady_clock::now();
    co_return keys;
}

QCoro::Task<bool> TransientPasteInserter::insert(const QString& text, Destination destination)
{
    const QString pasteable = pasteableText(text,
        destination.chord == PasteChord::controlShiftV ? PasteDestination::terminal : PasteDestination::textField);
    if (pasteable.isEmpty() || destination.processIdentifier < 1) {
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
    if (!destination.family.contains(destination.processIdentifier))
        destination.family.prepend(destination.processIdentifier);
    const std::optional<qint64> owned = m_pasteboard->writeTransientText(pasteable, *snapshot, destination.family);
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
    const bool stillOwned = co_await m_pasteboard->ownerNoticed(*owned, ownerNoticeBound);
    if (alive.expired() || m_activeTransactionIdentifier != identifier)
        co_return false;
    std::optional<PasteKeysOutcome> outcome;
    if (stillOwned && m_pasteboard->owns(*owned)) {
        const Keys keys = co_await typeKeys(destination);
        if (alive.expired() || m_activeTransactionIdentifier != identifier)
            co_return false;
        m_steps.fieldLooked = keys.looked;
        if (!keys.outcome) {
            // The target is no longer what the check found (the look recorded why): the text
            // is kept for the user.
            finishRestore(identifier);
            co_return false;
        }
        outcome = keys.outcome;
        if (outcome == PasteKeysOutcome::sent)
            m_steps.keystrokePosted = keys.sent;
    } else {
        outcome = PasteKeysOutcome::clipboardTaken;
    }
    switch (*outcome) {
    case PasteKeysOutcome::sent:
        break;
    case PasteKeysOutcome::focusElsewhere:
        // The keyboard went to another window after the check: nothing was typed.
        m_diagnostics->note(InsertionNotice::keyboardElsewhere);
        m_diagnostics->record(InsertionDiagnosticEvent::insertionFocusedProcessChanged);
        finishRestore(identifier);
        co_return false;
    case PasteKeysOutcome::clipboardTaken:
        // Someone who copied in the meantime owns the clipboard: the keys would paste their
        // content, not ours, so none were typed; their copy stays.
        m_diagnostics->note(InsertionNotice::clipboardTaken);
        [[fallthrough]];
    case PasteKeysOutcome::failed:
        m_diagnostics->record(InsertionDiagnosticEvent::pasteEventFailed);
        finishRestore(identifier);
        co_return false;
    }
    const int foreignBefore = m_pasteboard->foreignFetches(*owned);

    const bool fetched = co_await m_pasteboard->textFetched(*owned, fetchBound);
    if (alive.expired())
        co_return fetched;
    if (!fetched) {
        // The keystroke reached nobody who took the text: it was not delivered. A fetch by
        // someone else since the keys says they met another window.
        if (m_pasteboard->foreignFetches(*owned) > foreignBefore)
            m_diagnostics->note(InsertionNotice::fetchedElsewhere);
        m_diagnostics->record(InsertionDiagnosticEvent::pasteEventFailed);
        finishRestore(identifier);
        co_return false;
    }
    m_steps.textFetched = std::chrono::steady_clock::now();
    m_diagnostics->record(InsertionDiagnosticEvent::pasteAccepted);
    co_await awaitLanding(destination.landed, alive);
    if (!alive.expired())
        finishRestore(identifier);
    co_return true;
}

QCoro::Task<void> TransientPasteInserter::awaitLanding(
    const Landed& landed, std::weak_ptr<TransientPasteInserter*> alive)
{
    // The clock stays with this call should the inserter go meanwhile.
    const std::shared_ptr<MonotonicClock> clock = m_clock;
    const std::shared_ptr<InsertionDiagnosticRecording> diagnostics = m_diagnostics;
    // Some targets fetch twice (the list of forms, then the text, or the text once per
    // form); the text stays a moment longer for them.
    const Clock::Instant deadline = clock->now() + landingBound;
    co_await rest(secondRequestGrace, clock);
    if (!landed || alive.expired())
        co_return;
    // A target that fetched the text has not necessarily pasted it: until the field shows it,
    // the text stays, so that a late paste never gets the user's old copy instead.
    for (;;) {
        const bool arrived = co_await landed();
        if (arrived || alive.expired())
            co_return;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock->now());
        if (left <= std::chrono::milliseconds::zero()) {
            diagnostics->note(InsertionNotice::landingUnseen);
            co_return;
        }
        co_await rest(std::min(landingLookInterval, left), clock);
        if (alive.expired())
            co_return;
    }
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
