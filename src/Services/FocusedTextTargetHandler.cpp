#include "Services/FocusedTextTargetHandler.h"

#include "Platform/Accessibility/AccessibilityDesktop.h"
#include "Platform/Clipboard/X11ClipboardSelection.h"
#include "Platform/Keyboard/ShortcutReleaseAwaiting.h"
#include "Platform/Keyboard/X11ShortcutRelease.h"
#include "Platform/Keyboard/XTestPasteCommandPoster.h"
#include "Services/InsertionDiagnosticRecording.h"
#include "Services/LastLookBeforeKeys.h"
#include "Services/PasteableText.h"
#include "Services/SystemPasteboardTransaction.h"
#include "Services/TransientPasteInserter.h"
#include "Support/Sleep.h"
#include "Support/SystemMonotonicClock.h"
#include "Support/Worker.h"

#include <QCoreApplication>

#include <utility>

namespace vantro {

using Event = InsertionDiagnosticEvent;

FocusedTextTargetHandler::FocusedTextTargetHandler(Collaborators collaborators)
    : m_desktop(collaborators.desktop)
    , m_diagnostics(std::move(collaborators.diagnostics))
    , m_pasteInserter(std::move(collaborators.pasteInserter))
    , m_clock(std::move(collaborators.clock))
    , m_shortcutRelease(std::move(collaborators.shortcutRelease))
    , m_self(std::make_shared<FocusedTextTargetHandler*>(this))
{
    if (!m_clock)
        m_clock = std::make_shared<SystemMonotonicClock>();
    if (QCoreApplication* application = QCoreApplication::instance())
        m_quit = QObject::connect(application, &QCoreApplication::aboutToQuit, [this] { m_quitting.request_stop(); });
    if (!m_pasteInserter) {
        m_pasteInserter = std::make_shared<TransientPasteInserter>(
            std::make_shared<SystemPasteboardTransaction>(std::make_shared<X11ClipboardSelection>()),
            std::make_shared<XTestPasteCommandPoster>(), std::make_shared<SystemMonotonicClock>(), m_diagnostics);
        if (!m_shortcutRelease)
            m_shortcutRelease = X11ShortcutRelease::application();
    }
    m_checks = std::make_shared<FocusedTextTargetChecks>(FocusedTextTargetChecks::Collaborators {
        std::move(collaborators.desktop), std::move(collaborators.processes),
        std::move(collaborators.pasteCapabilityProbe), collaborators.ownProcessIdentifier,
        std::move(collaborators.pause), m_clock });
}

FocusedTextTargetHandler::~FocusedTextTargetHandler()
{
    QObject::disconnect(m_quit);
    m_quitting.request_stop();
}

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

QCoro::Task<bool> FocusedTextTargetHandler::shortcutReleased()
{
    if (!m_shortcutRelease)
        co_return true;
    // The waiter is shared and outlives this call even if the handler goes meanwhile.
    const std::shared_ptr<ShortcutReleaseAwaiting> release = m_shortcutRelease;
    co_return co_await release->released(shortcutReleaseBound, m_quitting.get_token());
}

void FocusedTextTargetHandler::postToDesktop(std::function<void(AccessibilityDesktop&)> job)
{
    m_desktop->post([desktop = std::weak_ptr<AccessibilityDesktop>(m_desktop), job = std::move(job)] {
        if (const std::shared_ptr<AccessibilityDesktop> alive = desktop.lock())
            job(*alive);
    });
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
    const std::stop_token quitting = m_quitting.get_token();
    // Nothing looks at the target while the shortcut's keys are down: its key grab holds the
    // keyboard, and many toolkits show no focused field until it ends.
    if (!text.isEmpty() && !(co_await shortcutReleased())) {
        if (alive.expired())
            co_return false;
        // A hand still on the keys: the text waits for the user; nobody failed.
        m_diagnostics->note(InsertionNotice::shortcutStillHeld);
        m_targets.remove(target.id);
        co_return false;
    }
    if (alive.expired())
        co_return false;
    const Clock::Instant released = clock->now();
    std::optional<FocusedTextTargetChecks::Paste> paste;
    // Checks made since the keys came up, or since the page last said it was busy.
    for (int checks = 1;; ++checks) {
        const Check checked = co_await checkOnce(text, target);
        if (alive.expired())
            co_return false;
        paste = checked.paste;
        if (checked.pageBusy)
            checks = 0;
        const auto since = clock->now() - released;
        const bool again = checked.askAgain
            && (checked.pageBusy ? since < foundAtPasteBound
                                 : checks < pasteChecks || (checked.slow && since < slowTargetBound));
        // Only the last check's events are recorded.
        if (!again) {
            record(checked.events);
            break;
        }
        co_await sleepFor(pasteCheckPause, quitting, *clock);
        if (alive.expired())
            co_return false;
    }
    // The target serves one paste, whatever its check found; empty text leaves it for the next.
    if (!text.isEmpty())
        m_targets.remove(target.id);
    if (!paste)
        co_return false;
    m_lastCheckPassed = std::chrono::steady_clock::now();

    TransientPasteInserter::Destination destination { paste->processIdentifier, paste->chord, paste->family,
        paste->window, {}, {}, {} };
    // The check's answer is already old when the keys go out: the clipboard is served and the
    // target given its time first. So the field is looked at once more right before them.
    if (paste->field) {
        destination.keysAfterLook = [desktop = m_desktop, diagnostics = m_diagnostics, field = *paste->field,
                                        focused = paste->focused](std::function<PasteKeysOutcome()> send) {
            return lookThenType(desktop, diagnostics, field, focused, std::move(send));
        };
    }
    // A field that holds text of its own can show the text arriving (a terminal's shows what
    // its program echoes, a window anchor has none): the user's clipboard waits for that. The
    // watch starts while the clipboard is read and taken, on the desktop's thread, ahead of
    // every question after it there.
    const bool watched = paste->field && paste->focused && paste->chord == PasteChord::controlV;
    if (watched) {
        const int watch = ++*m_watches;
        postToDesktop([field = *paste->field, pasteable = pasteableText(text, PasteDestination::textField)](
                          AccessibilityDesktop& desktop) {
            desktop.watchInsertion(field, pasteable, landingQuestionBudget);
        });
        destination.landed = [desktop = m_desktop](std::stop_token token) { return landedNow(desktop, std::move(token)); };
        // The watch ends with the transaction, which may outlast this call; a later watch has
        // replaced it by then when a new paste ended it.
        destination.landingOver = [desktop = std::weak_ptr<AccessibilityDesktop>(m_desktop), watches = m_watches,
                                      watch] {
            if (const std::shared_ptr<AccessibilityDesktop> alive = desktop.lock()) {
                alive->post([desktop, watches, watch] {
                    const std::shared_ptr<AccessibilityDesktop> still = desktop.lock();
                    if (still && *watches == watch)
                        still->stopWatchingInsertion();
                });
            }
        };
    }
    // The inserter is shared and outlives this call even if the handler goes meanwhile.
    const std::shared_ptr<TransientPasteInserter> inserter = m_pasteInserter;
    co_return co_await inserter->insert(text, std::move(destination));
}

QCoro::Task<TransientPasteInserter::Keys> FocusedTextTargetHandler::lookThenType(
    std::shared_ptr<AccessibilityDesktop> desktop, std::shared_ptr<InsertionDiagnosticRecording> diagnostics,
    AccessibleElement field, std::optional<AccessibleElement> focused, std::function<PasteKeysOutcome()> send)
{
    struct Answer {
        LastLookBeforeKeys::Verdict verdict;
        TransientPasteInserter::Keys keys;
    };
    // The look and the keys together on the desktop's thread: the keys go out as soon as the
    // look has its answer, with no hand-over to another thread in between.
    const Answer answer = co_await runPosted<Answer>(
        [desktop](std::function<void()> posted) { desktop->post(std::move(posted)); },
        [desktop, field, focused, send] {
            Answer made;
            made.verdict = LastLookBeforeKeys::look(*desktop, field, focused);
            made.keys.looked = std::chrono::steady_clock::now();
            if (made.verdict.fit) {
                made.keys.outcome = send();
                made.keys.sent = std::chrono::steady_clock::now();
            }
            return made;
        });
    if (answer.verdict.notice)
        diagnostics->note(*answer.verdict.notice);
    for (const Event event : answer.verdict.events)
        diagnostics->record(event);
    co_return answer.keys;
}

QCoro::Task<bool> FocusedTextTargetHandler::landedNow(std::shared_ptr<AccessibilityDesktop> desktop, std::stop_token token)
{
    const std::optional<bool> landed = co_await runPosted<std::optional<bool>>(
        [desktop](std::function<void()> posted) { desktop->post(std::move(posted)); },
        [desktop] { return desktop->insertionLanded(landingQuestionBudget); }, std::move(token));
    // Nothing watched: nothing to wait for.
    co_return landed.value_or(true);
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
