#pragma once

#include "Domain/PasteStepTimes.h"
#include "Platform/Keyboard/PasteChord.h"
#include "Platform/Keyboard/PasteCommandPosting.h"
#include "Services/PasteboardSnapshot.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMetaObject>
#include <QString>
#include <QUuid>
#include <QtGlobal>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vantro {

class InsertionDiagnosticRecording;
class MonotonicClock;
class PasteCommandPosting;
class PasteboardTransactionServing;

// Pastes a text into the window the caller names: saves the clipboard (read off the main
// thread), serves the text from the clipboard, lets the target look at its new owner, has the
// target looked at once more and types the paste combination right after that look, then
// waits until the target has actually fetched the text and shown it arriving in its field.
// The saved content goes back only then, after a short grace for a second request, or once a
// wait runs out; never while the target may still ask for the text. Someone else's copy made
// meanwhile stays.
//
// The keys go out only while the X server says the keyboard focus is in the named window and
// the clipboard is still ours (PasteGuard), checked together with the keys. Whether the
// dictation shortcut's keys are up is the caller's to wait for, before it checks the target.
//
// A paste counts as done only when the target fetched the text; otherwise the result is
// false and the caller keeps the text for the user. One transaction at a time: while one
// is under way every other insertion is refused, never queued. Main thread only.
class TransientPasteInserter {
public:
    using Instant = PasteStepTimes::Instant;

    // The longest the keys wait for the target to look at the clipboard's new owner.
    static constexpr std::chrono::milliseconds ownerNoticeBound { 100 };
    static constexpr std::chrono::milliseconds fetchBound { 5000 };
    static constexpr std::chrono::milliseconds secondRequestGrace { 300 };
    // After the fetch, the longest the text stays on the clipboard waiting to be seen in the
    // field: a page busy with its scripts takes the keys a second or more after it fetched the
    // clipboard for its own reasons, and would paste the user's old copy once that was back.
    static constexpr std::chrono::milliseconds landingBound { 3000 };
    // How often the field is asked meanwhile.
    static constexpr std::chrono::milliseconds landingLookInterval { 250 };

    // What the last look before the keys found, and the keys' own outcome.
    struct Keys {
        // Nothing when the look said no: no key was typed (the look noted why).
        std::optional<PasteKeysOutcome> outcome;
        std::optional<Instant> looked;
        std::optional<Instant> sent;
    };
    // Looks at the target once more and, only if it is still what the check found, runs `send`
    // at once after the answer (it blocks: off the main thread).
    using KeysAfterLook = std::function<QCoro::Task<Keys>(std::function<PasteKeysOutcome()> send)>;
    // Whether the text has shown up in the field now; asked after the fetch.
    using Landed = std::function<QCoro::Task<bool>()>;

    struct Destination {
        // Only checked to be positive.
        qint32 processIdentifier = 0;
        PasteChord chord = PasteChord::controlV;
        // The target application's processes as the check found them: only a fetch by one of
        // them (or by `processIdentifier`) counts; a clipboard history tool reading every new
        // clipboard is no sign of the paste.
        QList<qint32> family;
        // The top-level window the keys are meant for; absent: wherever the focus is.
        std::optional<quint32> window;
        // Absent: no look; the keys go once every wait is over.
        KeysAfterLook keysAfterLook;
        // Absent: the target tells nothing of its field, and the fetch counts as the landing.
        Landed landed;
    };

    TransientPasteInserter(std::shared_ptr<PasteboardTransactionServing> pasteboard,
        std::shared_ptr<PasteCommandPosting> poster, std::shared_ptr<MonotonicClock> clock,
        std::shared_ptr<InsertionDiagnosticRecording> diagnostics);
    // Puts a pending snapshot back at once; so does the application's quit, since a paste
    // still waiting then would otherwise end with the application and the user's copy with it.
    ~TransientPasteInserter();
    TransientPasteInserter(const TransientPasteInserter&) = delete;
    TransientPasteInserter& operator=(const TransientPasteInserter&) = delete;

    // True only once the target has fetched the text. The text is made pasteable first (into
    // a terminal, for the Control+Shift+V chord, without line breaks).
    QCoro::Task<bool> insert(const QString& text, Destination destination);
    QCoro::Task<bool> insert(const QString& text, qint32 processIdentifier, PasteChord chord = PasteChord::controlV,
        QList<qint32> family = {})
    {
        return insert(text, Destination { processIdentifier, chord, std::move(family), {}, {}, {} });
    }

    // When the last transaction set the clipboard, posted the keystroke, saw the fetch and
    // put the clipboard back (the check is the caller's to mark).
    const PasteStepTimes& lastSteps() const { return m_steps; }

    // The transaction under way, if any.
    const std::optional<QUuid>& activeTransactionIdentifier() const { return m_activeTransactionIdentifier; }

private:
    struct Pending {
        QUuid identifier;
        PasteboardSnapshot snapshot;
        qint64 ownedChangeCount = 0;
    };

    void finishRestore(const QUuid& identifier);
    // Types the keys, after the last look when there is one; what came of them.
    QCoro::Task<Keys> typeKeys(const Destination& destination);
    // After the fetch: the grace, then until the text shows in the field or the bound passes.
    QCoro::Task<void> awaitLanding(const Landed& landed, std::weak_ptr<TransientPasteInserter*> alive);

    std::shared_ptr<PasteboardTransactionServing> m_pasteboard;
    std::shared_ptr<PasteCommandPosting> m_poster;
    std::shared_ptr<MonotonicClock> m_clock;
    std::shared_ptr<InsertionDiagnosticRecording> m_diagnostics;
    std::optional<QUuid> m_activeTransactionIdentifier;
    // The saved clipboard of the transaction, released once it is put back.
    std::optional<Pending> m_pending;
    PasteStepTimes m_steps;
    // A transaction's coroutine holds this weakly and stops touching the inserter once it
    // is gone.
    std::shared_ptr<TransientPasteInserter*> m_self;
    QMetaObject::Connection m_quit;
};

} // namespace vantro
