#pragma once

#include "Domain/DictationTargetHandling.h"
#include "Domain/PasteStepTimes.h"
#include "Services/FocusedTextTargetChecks.h"

#include <QHash>
#include <QString>
#include <QUuid>

#include <chrono>
#include <memory>
#include <optional>

namespace vantro {

class AccessibilityDesktop;
class InsertionDiagnosticRecording;
class MonotonicClock;
class ProcessTable;
class TextPasteCapabilityProbe;
class TransientPasteInserter;

// Remembers, when a dictation starts, which text field of which application has the
// keyboard focus, and pastes the final text there only if that place still has the focus
// (FocusedTextTargetChecks says which and whether). Every outcome records its events.
//
// The main thread never waits for an application: capture and each check before a paste run
// as jobs on the desktop's own thread and are awaited; the capture's questions end within
// FocusedTextTargetChecks::checkBound, and the microphone opens after it. Right before the
// paste keys, once every wait of the paste is over, the field is looked at once more (the
// check's answer is a while old by then); the keys go as soon as it answers. An insertion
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
    };

    // A check before a paste is made again after a pause, with the main thread free meanwhile,
    // before the text goes to the result window, when the application was too slow to answer (a
    // starved machine, a long document) or, still in front, had no field focused: the shortcut's
    // key grab takes the keyboard focus from it for a moment, and some toolkits give their
    // field the focus back only a while after the keys are up. Any other "no" (another
    // application in front, a password field) is final.
    static constexpr int pasteChecks = 4;
    static constexpr std::chrono::milliseconds pasteCheckPause { 150 };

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
    // The last look at `field` before the paste keys, on the desktop's thread: whether they may
    // go. Holds what it uses, the handler being free to go meanwhile.
    static QCoro::Task<bool> lookLast(std::shared_ptr<AccessibilityDesktop> desktop,
        std::shared_ptr<FocusedTextTargetChecks> checks, std::shared_ptr<InsertionDiagnosticRecording> diagnostics,
        AccessibleElement field);

    std::shared_ptr<AccessibilityDesktop> m_desktop;
    std::shared_ptr<InsertionDiagnosticRecording> m_diagnostics;
    std::shared_ptr<TransientPasteInserter> m_pasteInserter;
    std::shared_ptr<MonotonicClock> m_clock;
    // Shared with the jobs under way, which may outlive the handler.
    std::shared_ptr<FocusedTextTargetChecks> m_checks;
    QHash<QUuid, StoredTarget> m_targets;
    // When the last insertion's continuity check passed.
    std::optional<PasteStepTimes::Instant> m_lastCheckPassed;
    // Lets a capture or an insertion that awaited see whether the handler is still there.
    std::shared_ptr<FocusedTextTargetHandler*> m_self;
};

} // namespace vantro
