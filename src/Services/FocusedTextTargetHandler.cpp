#include "Services/FocusedTextTargetHandler.h"

#include "Platform/Accessibility/AccessibilityDesktop.h"
#include "Platform/Clipboard/X11ClipboardSelection.h"
#include "Platform/Keyboard/X11ShortcutRelease.h"
#include "Platform/Keyboard/XTestPasteCommandPoster.h"
#include "Services/InsertionDiagnosticRecording.h"
#include "Services/SystemPasteboardTransaction.h"
#include "Services/TransientPasteInserter.h"
#include "Support/Sleep.h"
#include "Support/SystemMonotonicClock.h"
#include "Support/Worker.h"

#include <utility>

namespace vantro {

using Event = InsertionDiagnosticEvent;

FocusedTextTargetHandler::FocusedTextTargetHandler(Collaborators collaborators)
    : m_desktop(collaborators.desktop)
    , m_diagnostics(std::move(collaborators.diagnostics))
    , m_pasteInserter(std::move(collaborators.pasteInserter))
    , m_clock(std::move(collaborators.clock))
    , m_self(std::make_shared<FocusedTextTargetHandler*>(this))
{
    if (!m_clock)
        m_clock = std::make_shared<SystemMonotonicClock>();
    if (!m_pasteInserter) {
        m_pasteInserter = std::make_shared<TransientPasteInserter>(
            std::make_shared<SystemPasteboardTransaction>(std::make_shared<X11ClipboardSelection>()),
            std::make_shared<XTestPasteCommandPoster>(), std::make_shared<SystemMonotonicClock>(),
            m_diagnostics, X11ShortcutRelease::application());
    }
    m_checks = std::make_shared<FocusedTextTargetChecks>(FocusedTextTargetChecks::Collaborators {
        std::move(collaborators.desktop), std::move(collaborators.processes),
        std::move(collaborators.pasteCapabilityProbe), collaborators.ownProcessIdentifier,
        std::move(collaborators.pause), m_clock });
}

FocusedTextTargetHandler::~FocusedTextTargetHandler() = default;

template <typename T> QCoro::Task<T> FocusedTextTargetHandler::asked(std::function<T(FocusedTextTargetChecks&)> job)
{
    // The job holds what it asks with: the handler may go while it runs.
    const std::shared_ptr<AccessibilityDesktop> desktop = m_desktop;
    return runPosted<T>([desktop](std::function<void()> posted) { desktop->post(std::move(posted)); },
        [checks = m_checks, job = std::move(job)] { return job(*checks); });
}

void FocusedTextTargetHandler::record(const QList<InsertionDiagnosticEvent>& events)
{
    for (const Event event : events)
        m_diagnostics->record(event);
}

QCoro::Task<DictationTargetCaptureOutcome> FocusedTextTargetHandler::capture()
{
    const std::weak_ptr<FocusedTextTargetHandler*> alive = m_self;
    FocusedTextTargetChecks::Capture captured = co_await asked<FocusedTextTargetChecks::Capture>(
        [](FocusedTextTargetChecks& checks) { return checks.capture(); });
    if (alive.expired())
        co_return DictationTargetCaptureOutcome::unavailable();
    if (captured.stored && captured.outcome.target())
        m_targets.insert(captured.outcome.target()->id, std::move(*captured.stored));
    record(captured.events);
    co_return captured.outcome;
}

QCoro::Task<FocusedTextTargetHandler::Check> FocusedTextTargetHandler::checkOnce(
    const QString& text, const DictationTarget& target)
{
    Check refused;
    if (text.isEmpty()) {
        refused.events = { Event::insertionEmptyText };
        co_return refused;
    }
    const auto found = m_targets.constFind(target.id);
    if (found == m_targets.constEnd()) {
        refused.events = { Event::insertionTargetMissing };
        co_return refused;
    }
    if (found->frontmostProcessIdentifier != target.processIdentifier) {
        refused.events = { Event::insertionTargetIdentityMismatch };
        co_return refused;
    }
    // Nothing of the handler is touched once the job is given: it may go meanwhile.
    co_return co_await asked<Check>([stored = *found](FocusedTextTargetChecks& checks) { return checks.check(stored); });
}

QCoro::Task<bool> FocusedTextTargetHandler::insert(const QString& dictated, const DictationTarget& captured)
{
    // Copied before the first await: the caller's text and target need not outlive it.
    const QString text = dictated;
    const DictationTarget target = captured;
    m_lastCheckPassed.reset();
    const std::weak_ptr<FocusedTextTargetHandler*> alive = m_self;
    // The clock stays with this call should the handler go during a pause.
    const std::shared_ptr<MonotonicClock> clock = m_clock;
    std::optional<FocusedTextTargetChecks::Paste> paste;
    for (int check = 1;; ++check) {
        const Check checked = co_await checkOnce(text, target);
        if (alive.expired())
            co_return false;
        paste = checked.paste;
        // Only the last check's events are recorded.
        if (!checked.askAgain || check == pasteChecks) {
            record(checked.events);
            break;
        }
        co_await sleepFor(pasteCheckPause, {}, *clock);
        if (alive.expired())
            co_return false;
    }
    // The target serves one paste, whatever its check found; empty text leaves it for the next.
    if (!text.isEmpty())
        m_targets.remove(target.id);
    if (!paste)
        co_return false;
    m_lastCheckPassed = std::chrono::steady_clock::now();
    // The check's answer is already old when the keys go out: the clipboard is served and the
    // target given its time first. A field that turns into a password field meanwhile would get
    // the text, so the inserter asks it once more right before the keys.
    TransientPasteInserter::LastLook lastLook;
    if (paste->field) {
        lastLook = [desktop = m_desktop, checks = m_checks, diagnostics = m_diagnostics, field = *paste->field] {
            return lookLast(desktop, checks, diagnostics, field);
        };
    }
    // The inserter is shared and outlives this call even if the handler goes meanwhile.
    const std::shared_ptr<TransientPasteInserter> inserter = m_pasteInserter;
    co_return co_await inserter->insert(
        text, paste->processIdentifier, paste->chord, paste->family, std::move(lastLook));
}

QCoro::Task<bool> FocusedTextTargetHandler::lookLast(std::shared_ptr<AccessibilityDesktop> desktop,
    std::shared_ptr<FocusedTextTargetChecks> checks, std::shared_ptr<InsertionDiagnosticRecording> diagnostics,
    AccessibleElement field)
{
    // Asked on the desktop's thread like every other question; the main thread turns meanwhile.
    const FocusedTextTargetChecks::LastLook look = co_await runPosted<FocusedTextTargetChecks::LastLook>(
        [desktop](std::function<void()> posted) { desktop->post(std::move(posted)); },
        [checks, field] { return checks->lastLook(field); });
    for (const Event event : look.events)
        diagnostics->record(event);
    co_return look.fit;
}

PasteStepTimes FocusedTextTargetHandler::lastInsertionSteps() const
{
    if (!m_lastCheckPassed)
        return {};
    PasteStepTimes steps = m_pasteInserter->lastSteps();
    steps.targetChecked = m_lastCheckPassed;
    return steps;
}

void FocusedTextTargetHandler::markInsertionSteps(DictationLatency& latency) const
{
    using Step = DictationLatency::Step;
    const PasteStepTimes steps = lastInsertionSteps();
    latency.mark(Step::targetChecked, steps.targetChecked);
    latency.mark(Step::clipboardSet, steps.clipboardSet);
    latency.mark(Step::keystrokePosted, steps.keystrokePosted);
    latency.mark(Step::textFetched, steps.textFetched);
    latency.mark(Step::clipboardRestored, steps.clipboardRestored);
}

void FocusedTextTargetHandler::discard(const DictationTarget& target)
{
    m_targets.remove(target.id);
}

void FocusedTextTargetHandler::followFocus(bool armed)
{
    m_desktop->post([desktop = std::weak_ptr<AccessibilityDesktop>(m_desktop), armed] {
        if (const std::shared_ptr<AccessibilityDesktop> alive = desktop.lock())
            alive->followFocus(armed);
    });
}

} // namespace vantro
