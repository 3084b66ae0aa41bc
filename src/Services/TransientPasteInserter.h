#pragma once

#include "Domain/PasteStepTimes.h"
#include "Platform/Keyboard/PasteChord.h"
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
class ShortcutReleaseAwaiting;

// Pastes a text into whatever has the keyboard focus: saves the clipboard (read off the
// main thread), serves the text from the clipboard, lets the target look at its new owner
// while the dictation shortcut's keys come up, types the paste combination and waits until
// the target has actually fetched the text. The saved content goes back only then,
// after a short grace for a second request, or once the wait for a fetch runs out; never
// while the target may still ask for the text. Someone else's copy made meanwhile stays.
//
// A paste counts as done only when the target fetched the text; otherwise the result is
// false and the caller keeps the text for the user. One transaction at a time: while one
// is under way every other insertion is refused, never queued. Main thread only.
class TransientPasteInserter {
public:
    // The longest the keys wait for the target to look at the clipboard's new owner.
    static constexpr std::chrono::milliseconds ownerNoticeBound { 100 };
    // The longest the keys wait for the shortcut's keys to come up: a person lets go well
    // within it; a hand still on them after it gets the text in the result window instead.
    static constexpr std::chrono::milliseconds shortcutReleaseBound { 2000 };
    static constexpr std::chrono::milliseconds fetchBound { 5000 };
    static constexpr std::chrono::milliseconds secondRequestGrace { 300 };

    // `shortcutRelease` says when the dictation shortcut's keys are up: while one is down its
    // key grab takes every key event, the paste's too. Absent: no shortcut of this process
    // can hold the keyboard, and the keys do not wait for one.
    TransientPasteInserter(std::shared_ptr<PasteboardTransactionServing> pasteboard,
        std::shared_ptr<PasteCommandPosting> poster, std::shared_ptr<MonotonicClock> clock,
        std::shared_ptr<InsertionDiagnosticRecording> diagnostics,
        std::shared_ptr<ShortcutReleaseAwaiting> shortcutRelease = {});
    // Puts a pending snapshot back at once; so does the application's quit, since a paste
    // still waiting then would otherwise end with the application and the user's copy with it.
    ~TransientPasteInserter();
    TransientPasteInserter(const TransientPasteInserter&) = delete;
    TransientPasteInserter& operator=(const TransientPasteInserter&) = delete;

    // True only once the target has fetched the text. The shortcut's keys still down after
    // shortcutReleaseBound: nothing is typed, the clipboard goes back and the result is false.
    // The process identifier is only checked to be positive; the text is made pasteable first
    // (into a terminal, for the Control+Shift+V chord, without line breaks). Only a fetch by
    // that process or another of `family` (the target application's processes as the capture
    // found them) counts: a clipboard history tool reading every new clipboard is no sign of
    // the paste.
    //
    // `lastLook` is asked once every wait is over, immediately before the keys go out: false
    // keeps the keys back and the clipboard is put back (the look records why). Absent: no look.
    using LastLook = std::function<QCoro::Task<bool>()>;
    QCoro::Task<bool> insert(const QString& text, qint32 processIdentifier,
        PasteChord chord = PasteChord::controlV, QList<qint32> family = {}, LastLook lastLook = {});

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

    std::shared_ptr<PasteboardTransactionServing> m_pasteboard;
    std::shared_ptr<PasteCommandPosting> m_poster;
    std::shared_ptr<MonotonicClock> m_clock;
    std::shared_ptr<InsertionDiagnosticRecording> m_diagnostics;
    std::shared_ptr<ShortcutReleaseAwaiting> m_shortcutRelease;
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
