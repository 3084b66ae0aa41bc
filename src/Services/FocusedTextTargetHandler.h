#pragma once

#include "Domain/DictationTargetHandling.h"
#include "Domain/PasteStepTimes.h"
#include "Services/FocusedTextTargetChecks.h"
#include "Services/TransientPasteInserter.h"

#include <QHash>
#include <QMetaObject>
#include <QString>
#include <QUuid>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <stop_token>

namespace vantro {

class AccessibilityDesktop;
class InsertionDiagnosticRecording;
class MonotonicClock;
class ProcessTable;
class ShortcutReleaseAwaiting;
class TextPasteCapabilityProbe;
class TransientPasteInserter;

// Remembers, when a dictation starts, which text field of which application has the
// keyboard focus, and pastes the final text there only if that place still has the focus
// (FocusedTextTargetChecks says which and whether). Every outcome records its events.
//
// An insertion goes in one order, whatever the toolkit: it waits for the dictation shortcut's
// keys to come up (until then the shortcut's key grab holds the keyboard, and many toolkits
// show no focused field meanwhile); checks, from then on, that the focus is still where it was
// at the press; serves the text from the clipboard; looks at the field once more and types
// the keys right after that look, on the same thread (LastLookBeforeKeys, PasteGuard); and
// keeps the text on the clipboard until the field shows it arriving.
//
// The main thread never waits for an application: capture and each check before a paste run
// as jobs on the desktop's own thread and are awaited; the capture's questions end within
// FocusedTextTargetChecks::checkBound, and the microphone opens after it. An insertion
// completes once the target has taken the text or the paste has given up. Main thread only.
class FocusedTextTargetHandler final : public DictationTargetHandling {
public:
    using Pause = FocusedTextTargetChecks::Pause;

    struct Collaborators {
        std::shared_ptr<AccessibilityDesktop> desktop;
        std::shared_ptr<ProcessTable> processes;
        std::shared_ptr<InsertionDiagnosticRecording> diagnostics;
        // Built over the system clipboard and keyboard when absent.
        std::shared_ptr<TransientPasteInserter> pasteInserter;
        std::shared_ptr<TextPasteCapabilityProbe> pasteCapabilityProbe;
        // This process; getpid() when absent.
        std::optional<qint32> ownProcessIdentifier;
        // Blocks the desktop's thread between look-up passes; a real sleep when absent.
        Pause pause;
        // Measures the look-ups' bound and times the pause between checks; the system's
        // monotonic clock when absent.
        std::shared_ptr<MonotonicClock> clock;
        // When the dictation shortcut's keys are up; absent: no shortcut of this process can
        // hold the keyboard. The application's X11 one when the paste inserter is built here.
        std::shared_ptr<ShortcutReleaseAwaiting> shortcutRelease;
    };

    // The longest an insertion waits for the shortcut's keys to come up: a person lets go well
    // within it; a hand still on them after it gets the text in the result window instead.
    static constexpr std::chrono::milliseconds shortcutReleaseBound { 2000 };

    // A check before a paste is made again after a pause, with the main thread free meanwhile,
    // before the text goes to the result window, when the application was too slow to answer (a
    // starved machine, a long document) or, still in front, had no field focused: the shortcut's
    // key grab takes the keyboard focus from it for a moment, and some toolkits give their
    // field the focus back only a while after the keys are up. Any other "no" (another
    // application in front, a password field) is final.
    static constexpr int pasteChecks = 4;
    static constexpr std::chrono::milliseconds pasteCheckPause { 150 };
    // A field to be found at the paste (its page was too slow at the press) is looked for while
    // its page is still being built, between pages or too slow to answer, up to this long after
    // the keys came up (a page of tens of thousands of elements, its tree built for the
    // accessibility bus on a busy machine, takes seconds), and `pasteChecks` checks more once
    // it has stopped being busy.
    static constexpr std::chrono::milliseconds foundAtPasteBound { 30000 };
    // An application that lets the check's questions go unanswered (a browser merging a large
    // page's tree after its renderer stalled was seen silent for seconds on a busy machine) is
    // asked again up to this long after the keys came up, `pasteChecks` checks at the least.
    static constexpr std::chrono::milliseconds slowTargetBound { 3000 };
    // The watch for the text arriving in the field: how long its questions may take.
    static constexpr std::chrono::milliseconds landingQuestionBudget { 150 };

    explicit FocusedTextTargetHandler(Collaborators collaborators);
    ~FocusedTextTargetHandler() override;

    QCoro::Task<DictationTargetCaptureOutcome> capture() override;
    QCoro::Task<bool> insert(const QString& text, const DictationTarget& target) override;
    void discard(const DictationTarget& target) override;
    void followFocus(bool armed) override;
    void markInsertionSteps(DictationLatency& latency) const override;

    // How many captured targets are stored.
    qsizetype storedTargetCount() const { return m_targets.size(); }

private:
    using StoredTarget = FocusedTextTargetChecks::StoredTarget;
    using Check = FocusedTextTargetChecks::Check;

    // When the last insertion passed each of its steps; empty before the first.
    PasteStepTimes lastInsertionSteps() const;
    // One check before a paste of `text` at `target`: what is known here is answered here,
    // the rest on the desktop's thread.
    QCoro::Task<Check> checkOnce(const QString& text, const DictationTarget& target);
    // Runs `job` on the desktop's thread; resumes here with its answer.
    template <typename T> QCoro::Task<T> asked(std::function<T(FocusedTextTargetChecks&)> job);
    void record(const QList<InsertionDiagnosticEvent>& events);
    // Whether the shortcut's keys came up within their bound (at once without a shortcut).
    QCoro::Task<bool> shortcutReleased();
    // The last look at the paste's field and, if it passes, `send` (the keys) right after it on
    // the desktop's thread. Holds what it uses, the handler being free to go meanwhile.
    static QCoro::Task<TransientPasteInserter::Keys> lookThenType(std::shared_ptr<AccessibilityDesktop> desktop,
        std::shared_ptr<InsertionDiagnosticRecording> diagnostics, AccessibleElement field,
        std::optional<AccessibleElement> focused, std::function<PasteKeysOutcome()> send);
    // Whether the watched text has shown up in the field (true when nothing is watched).
    static QCoro::Task<bool> landedNow(std::shared_ptr<AccessibilityDesktop> desktop, std::stop_token token);
    // Runs `job` on the desktop's thread without waiting for it.
    void postToDesktop(std::function<void(AccessibilityDesktop&)> job);

    std::shared_ptr<AccessibilityDesktop> m_desktop;
    std::shared_ptr<InsertionDiagnosticRecording> m_diagnostics;
    std::shared_ptr<TransientPasteInserter> m_pasteInserter;
    std::shared_ptr<MonotonicClock> m_clock;
    std::shared_ptr<ShortcutReleaseAwaiting> m_shortcutRelease;
    // Shared with the jobs under way, which may outlive the handler.
    std::shared_ptr<FocusedTextTargetChecks> m_checks;
    QHash<QUuid, StoredTarget> m_targets;
    // When the last insertion's continuity check passed.
    std::optional<PasteStepTimes::Instant> m_lastCheckPassed;
    // Stopped as the application quits: an insertion waiting for the shortcut's keys or between
    // its checks ends then (with CancellationError), rather than wait on past the event loop.
    std::stop_source m_quitting;
    QMetaObject::Connection m_quit;
    // How many watches for a pasted text arriving were started, read on the desktop's thread.
    std::shared_ptr<std::atomic<int>> m_watches = std::make_shared<std::atomic<int>>(0);
    // Lets a capture or an insertion that awaited see whether the handler is still there.
    std::shared_ptr<FocusedTextTargetHandler*> m_self;
};

} // namespace vantro
