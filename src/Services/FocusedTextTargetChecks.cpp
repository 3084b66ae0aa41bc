#include "Services/FocusedTextTargetChecks.h"

#include "Platform/Accessibility/AccessibilityDesktop.h"
#include "Platform/Process/ProcessTable.h"
#include "Services/AccessibilityPasteCommandQuery.h"
#include "Services/AccessibilityPolicy.h"
#include "Services/TextPasteCapabilityProbe.h"
#include "Support/SystemMonotonicClock.h"

#include <algorithm>
#include <utility>

#include <QScopeGuard>
#include <QThread>

#include <unistd.h>

namespace vantro {

using namespace Qt::StringLiterals;
using Event = InsertionDiagnosticEvent;

namespace {

bool isPasteableRole(const std::optional<QString>& role)
{
    return role == u"AXTextArea"_s || role == u"AXTextField"_s || role == u"AXComboBox"_s
        || role == u"AXWebArea"_s;
}

} // namespace

FocusedTextTargetChecks::FocusedTextTargetChecks(Collaborators collaborators)
    : m_desktop(std::move(collaborators.desktop))
    , m_processes(std::move(collaborators.processes))
    , m_pasteCapabilityProbe(std::move(collaborators.pasteCapabilityProbe))
    , m_own(collaborators.ownProcessIdentifier.value_or(static_cast<qint32>(::getpid())))
    , m_pause(std::move(collaborators.pause))
    , m_clock(std::move(collaborators.clock))
{
    if (!m_clock)
        m_clock = std::make_shared<SystemMonotonicClock>();
    if (!m_pasteCapabilityProbe) {
        m_pasteCapabilityProbe = std::make_shared<TextPasteCapabilityProbe>(
            std::make_shared<AccessibilityPasteCommandQuery>(m_desktop, m_clock));
    }
    // A real sleep of the desktop's thread, never the main thread's.
    if (!m_pause)
        m_pause = [](std::chrono::milliseconds duration) {
            QThread::msleep(static_cast<unsigned long>(duration.count()));
        };
}

FocusedTextTargetChecks::~FocusedTextTargetChecks() = default;

void FocusedTextTargetChecks::record(InsertionDiagnosticEvent event)
{
    m_events.append(event);
}

std::optional<AccessibleElement> FocusedTextTargetChecks::lookUp(const QList<qint32>& candidates,
    const std::function<std::optional<AccessibleElement>(qint32, std::chrono::milliseconds)>& query)
{
    using std::chrono::milliseconds;
    const Clock::Instant deadline = m_clock->now() + std::min<milliseconds>(lookUpBound, checkRemaining());
    const auto remaining
        = [&] { return std::chrono::duration_cast<milliseconds>(deadline - m_clock->now()); };
    const auto pass = [&]() -> std::optional<AccessibleElement> {
        for (const qint32 pid : candidates) {
            const milliseconds left = remaining();
            if (left <= milliseconds::zero())
                break;
            if (std::optional<AccessibleElement> found = query(pid, left))
                return found;
        }
        return std::nullopt;
    };
    const int unansweredBefore = m_desktop->unansweredQuestions();
    m_lookUpRanOut = false;
    if (std::optional<AccessibleElement> found = pass()) {
        // An answer that came only as the bound ended may be what a cut-short search found.
        m_lookUpRanOut = remaining() <= milliseconds(1);
        return found;
    }
    record(Event::accessibilityPreparationStarted);
    for (const qint32 pid : candidates)
        m_desktop->prepareAccessibility(pid);
    // The passes after a pause are for an application that answered "nothing" while it builds
    // its tree. One that let a question go unanswered is slow, not unprepared: asking it again
    // would only make the microphone wait for it once more. A check before a paste never pauses
    // here: it is made again after a pause of its own, awaited, with this thread free meanwhile.
    if (m_desktop->unansweredQuestions() > unansweredBefore || m_checkingPaste)
        return std::nullopt;
    for (int attempt = 0; attempt < retryPasses; ++attempt) {
        const milliseconds pause = std::min(retryPause, remaining() - lastLookReserve);
        if (pause <= milliseconds::zero())
            break;
        m_pause(pause);
        if (std::optional<AccessibleElement> found = pass())
            return found;
    }
    return std::nullopt;
}

std::optional<AccessibleElement> FocusedTextTargetChecks::focusedElement(const QList<qint32>& candidates)
{
    return lookUp(candidates, [this](qint32 pid, std::chrono::milliseconds budget) {
        return m_desktop->focusedElement(pid, budget);
    });
}

std::optional<AccessibleElement> FocusedTextTargetChecks::focusedWindow(const QList<qint32>& candidates)
{
    return lookUp(candidates, [this](qint32 pid, std::chrono::milliseconds budget) {
        return m_desktop->focusedWindow(pid, budget);
    });
}

bool FocusedTextTargetChecks::supportsPasteFallback(const AccessibleElementAttributes& attributes,
    bool confirmedEditableByAccessibility, bool systemPasteCommandEnabled, bool isSystemFocusedElement)
{
    if (!attributes.role || AccessibilityPolicy::isSecure(attributes.role, attributes.subrole))
        return false;
    if (systemPasteCommandEnabled && isSystemFocusedElement)
        return true;
    if (attributes.enabled.value_or(true) && (attributes.valueSettable || confirmedEditableByAccessibility))
        return isPasteableRole(attributes.role);
    return false;
}

std::optional<AccessibleElement> FocusedTextTargetChecks::pasteTarget(
    const AccessibleElement& element, bool systemPasteCommandEnabled)
{
    const AccessibleElementAttributes attributes = m_desktop->attributes(element);
    if (AccessibilityPolicy::isSecure(attributes.role, attributes.subrole))
        return std::nullopt;
    // One look at the element serves both questions.
    if (supportsPasteFallback(attributes, false, systemPasteCommandEnabled, true))
        return element;
    for (const AccessibleElement& ancestor : m_desktop->editableAncestors(element)) {
        if (supportsPasteFallback(m_desktop->attributes(ancestor), true, false, false))
            return ancestor;
    }
    return std::nullopt;
}

void FocusedTextTargetChecks::startCheck()
{
    m_checkDeadline = m_clock->now().time_since_epoch() + checkBound;
    m_desktop->limitQuestions(checkBound);
}

std::chrono::milliseconds FocusedTextTargetChecks::checkRemaining() const
{
    return std::max(std::chrono::milliseconds::zero(),
        std::chrono::duration_cast<std::chrono::milliseconds>(
            m_checkDeadline - m_clock->now().time_since_epoch()));
}

bool FocusedTextTargetChecks::canPaste(
    const QList<qint32>& candidates, std::optional<std::chrono::milliseconds> atMost)
{
    // In a terminal the paste is Control+Shift+V, and its menu says so.
    const bool enabled = m_pasteCapabilityProbe->canPastePlainText(candidates,
        std::min(checkRemaining(), atMost.value_or(checkBound)),
        frontmostIsTerminal() ? PasteChord::controlShiftV : PasteChord::controlV);
    m_menusCutShort = m_menusCutShort || m_pasteCapabilityProbe->lastAnswerCutShort();
    return enabled;
}

bool FocusedTextTargetChecks::frontmostIsTerminal()
{
    const std::optional<QString> windowClass = m_desktop->frontmostWindowClass();
    return windowClass && isTerminalWindowClass(*windowClass);
}

FocusedTextTargetChecks::ProcessFamily FocusedTextTargetChecks::familyOf(
    const QList<qint32>& chain, const QList<qint32>& windowOwners)
{
    ProcessFamily family;
    family.chain = chain;
    const QList<qint32> accessible = m_desktop->accessibleProcesses();
    QList<qint32> answering = accessible;
    for (const qint32 pid : windowOwners) {
        if (!answering.contains(pid))
            answering.append(pid);
    }
    const QList<qint32> related
        = ProcessAncestry::focusQueryCandidates(chain, chain.last(), answering, m_parentOf);
    for (const qint32 pid : related) {
        if (accessible.contains(pid) || windowOwners.contains(pid))
            family.candidates.append(pid);
    }
    return family;
}

const QList<qint32>& FocusedTextTargetChecks::membersOf(ProcessFamily& family)
{
    if (family.members.isEmpty() && !family.chain.isEmpty())
        family.members = ProcessAncestry::focusQueryCandidates(
            family.chain, family.chain.last(), m_processes->allProcessIdentifiers(), m_parentOf);
    return family.members;
}

void FocusedTextTargetChecks::rememberFamily(StoredTarget& target)
{
    target.activeProcessIdentifier = m_captureFront;
    target.candidates = m_captureFamily.candidates;
    target.family = membersOf(m_captureFamily);
    target.parentOf = m_parentOf;
}

DictationTargetCaptureOutcome FocusedTextTargetChecks::store(StoredTarget target, bool windowFallback)
{
    rememberFamily(target);
    if (!target.window)
        target.window = m_desktop->frontmostWindow();
    const QUuid id = QUuid::createUuid();
    const qint32 canonical = target.frontmostProcessIdentifier;
    const bool accepted = target.requiresSystemPasteCapabilityValidation;
    m_stored = std::move(target);
    if (accepted)
        record(Event::captureSystemPasteCapabilityAccepted);
    if (windowFallback)
        record(Event::captureWindowFallbackSucceeded);
    record(Event::captureSucceeded);
    return DictationTargetCaptureOutcome::captured({ id, canonical });
}

std::optional<DictationTargetCaptureOutcome> FocusedTextTargetChecks::refusal()
{
    if (!m_desktop->isTrusted()) {
        record(Event::captureAuthorizationFailed);
        return DictationTargetCaptureOutcome::blocked();
    }
    if (m_desktop->isSecureInputEnabled()) {
        record(Event::captureSecureInput);
        return DictationTargetCaptureOutcome::blocked();
    }
    return std::nullopt;
}

std::optional<FocusedTextTargetChecks::CaptureFamily> FocusedTextTargetChecks::frontmostFamily()
{
    const QList<qint32> owners = m_desktop->windowOwnerProcesses();
    m_parentOf = ProcessAncestry::windowBoundedParentLookup(*m_processes, owners);
    const std::optional<qint32> frontmost = m_desktop->frontmostProcessIdentifier();
    const QList<qint32> chain
        = frontmost && *frontmost >= 1 ? ProcessAncestry::chain(*frontmost, m_parentOf) : QList<qint32> {};
    if (chain.isEmpty())
        return std::nullopt;
    m_captureFamily = familyOf(chain, owners);
    m_captureFront = *frontmost;
    return CaptureFamily { *frontmost, chain.last(), m_captureFamily.candidates };
}

FocusedTextTargetChecks::Capture FocusedTextTargetChecks::capture()
{
    m_events.clear();
    m_stored.reset();
    Capture result;
    result.outcome = look();
    result.stored = std::exchange(m_stored, std::nullopt);
    result.events = std::exchange(m_events, {});
    return result;
}

bool FocusedTextTargetChecks::ranOutOfTime() const
{
    return m_desktop->unansweredQuestions() > m_unansweredAtStart || m_lookUpRanOut || m_menusCutShort;
}

DictationTargetCaptureOutcome FocusedTextTargetChecks::storeFoundAtPaste(
    const CaptureFamily& family, std::optional<qint32> fieldProcess)
{
    StoredTarget later { family.canonical, fieldProcess.value_or(family.canonical), AnchorKind::element, {},
        false, std::nullopt, frontmostIsTerminal() };
    later.fieldFoundAtPaste = true;
    later.sameProcessAtPaste = fieldProcess.has_value();
    return store(std::move(later), false);
}

DictationTargetCaptureOutcome FocusedTextTargetChecks::look()
{
    m_unansweredAtStart = m_desktop->unansweredQuestions();
    m_lookUpRanOut = false;
    m_menusCutShort = false;
    startCheck();
    const auto lifted = qScopeGuard([this] { m_desktop->limitQuestions(std::nullopt); });
    if (std::optional<DictationTargetCaptureOutcome> refused = refusal())
        return *refused;
    const std::optional<CaptureFamily> family = frontmostFamily();
    if (!family) {
        record(Event::captureFrontmostInvalid);
        return DictationTargetCaptureOutcome::unavailable();
    }
    // With our own process in front or at the head of the family, only our own fields count.
    const bool ownFlag = family->front == m_own || family->canonical == m_own;
    const std::optional<AccessibleElement> element = focusedElement(family->candidates);
    if (element)
        return captureElement(*family, *element, ownFlag);
    if (ownFlag) {
        record(Event::captureOwnProcess);
        return DictationTargetCaptureOutcome::unavailable();
    }
    if (!canPaste(family->candidates)) {
        // Too slow to answer is not "no field": the microphone cannot wait, so the field is
        // looked for at the paste, which refuses anything but a field that takes text.
        if (ranOutOfTime())
            return storeFoundAtPaste(*family, std::nullopt);
        record(Event::captureFocusedElementUnavailable);
        return DictationTargetCaptureOutcome::unavailable();
    }
    return captureWindowFallback(
        family->candidates, family->canonical, Event::captureFocusedElementUnavailable);
}

DictationTargetCaptureOutcome FocusedTextTargetChecks::captureElement(
    const CaptureFamily& family, const AccessibleElement& element, bool ownFlag)
{
    const AccessibleElementAttributes focused = m_desktop->attributes(element);
    if (AccessibilityPolicy::isSecure(focused.role, focused.subrole)) {
        record(Event::captureSecureInput);
        return DictationTargetCaptureOutcome::blocked();
    }
    // A field that takes text by itself is captured whatever the menus say; their answer then
    // only adds its event and a second look before the paste. So the menus get a glance (the
    // Paste item found before answers at once) rather than the time left, which the microphone
    // waits for.
    const bool takesTextItself = supportsPasteFallback(focused, false, false, true);
    const bool systemPaste = ownFlag
        ? false
        : canPaste(family.candidates, takesTextItself ? std::optional(menuGlance) : std::nullopt);
    const std::optional<AccessibleElement> target = pasteTarget(element, systemPaste);
    const std::optional<qint32> targetProcess = target ? m_desktop->processIdentifier(*target) : std::nullopt;
    if (target && targetProcess)
        return storeElement(family, *target, *targetProcess, systemPaste, ownFlag);
    if (ownFlag) {
        record(Event::captureOwnProcess);
        return DictationTargetCaptureOutcome::unavailable();
    }
    if (!systemPaste) {
        // A search cut short by the bound finds what holds the focus around the field, not the
        // field; a page answers with its document before its field has the focus while it
        // builds its tree, and for a while after its script has given the field the focus (the
        // tree trails the page, by seconds for a large page on a busy machine); and a browser
        // between two pages answers with the document of the page it left. All are too slow,
        // not unsupported: the field is looked for at the paste, in this window and in the
        // process that answered. So is an object that takes no text where the menus could not
        // all be read in time: they may hold the Paste that makes it a target. The walk up the
        // page's objects goes last: it is the one question that waits, and one cut short by the
        // bound cannot tell.
        const std::optional<qint32> process = m_desktop->processIdentifier(element);
        const auto fieldMayFollow = [&] {
            return focused.role == u"AXWebArea"_s || focused.busy || ranOutOfTime()
                || m_desktop->isBetweenPages(element) || ranOutOfTime();
        };
        if (process && *process >= 1 && *process != m_own
            && ProcessAncestry::related(family.canonical, *process, m_parentOf) && fieldMayFollow())
            return storeFoundAtPaste(family, process);
        record(Event::captureTargetUnsupported);
        return DictationTargetCaptureOutcome::unavailable();
    }
    return captureWindowFallback(family.candidates, family.canonical, Event::captureTargetUnsupported);
}

DictationTargetCaptureOutcome FocusedTextTargetChecks::storeElement(const CaptureFamily& family,
    const AccessibleElement& target, qint32 targetProcess, bool systemPaste, bool ownFlag)
{
    const qint32 canonical = family.canonical;
    const qint32 t = targetProcess;
    const AccessibleElementAttributes targetAttributes = m_desktop->attributes(target);
    std::optional<QString> identifier;
    if (ownFlag) {
        if (!OwnProcessTargetPolicy::allowsTarget(
                targetAttributes.identifier, targetAttributes.role, targetAttributes.subrole)) {
            record(Event::captureOwnProcess);
            return DictationTargetCaptureOutcome::unavailable();
        }
        identifier = targetAttributes.identifier;
    }
    const bool accepted = canonical >= 1 && t >= 1
        && ((canonical != m_own && t != m_own && ProcessAncestry::related(canonical, t, m_parentOf))
            || (canonical == m_own && t == m_own && ownFlag));
    if (!accepted) {
        record(Event::captureFocusedProcessChanged);
        return DictationTargetCaptureOutcome::unavailable();
    }
    return store({ canonical, t, AnchorKind::element, target, systemPaste, identifier,
                     targetAttributes.terminal || frontmostIsTerminal() },
        false);
}

DictationTargetCaptureOutcome FocusedTextTargetChecks::captureWindowFallback(
    const QList<qint32>& candidates, qint32 canonical, InsertionDiagnosticEvent failure)
{
    const std::optional<AccessibleElement> window = focusedWindow(candidates);
    const std::optional<qint32> windowProcess = window ? m_desktop->processIdentifier(*window) : std::nullopt;
    if (!window || !windowProcess) {
        record(failure);
        return DictationTargetCaptureOutcome::unavailable();
    }
    const qint32 w = *windowProcess;
    if (canonical >= 1 && w >= 1 && ProcessAncestry::related(canonical, w, m_parentOf) && canonical != m_own
        && w != m_own) {
        return store(
            { canonical, w, AnchorKind::focusedWindow, *window, true, std::nullopt, frontmostIsTerminal() },
            true);
    }
    record(Event::captureFocusedProcessChanged);
    return DictationTargetCaptureOutcome::unavailable();
}

FocusedTextTargetChecks::Check FocusedTextTargetChecks::check(const StoredTarget& stored)
{
    m_events.clear();
    const int unansweredBefore = m_desktop->unansweredQuestions();
    m_focusMayReturn = false;
    m_pageBusy = false;
    m_checkingPaste = true;
    Check result;
    result.paste = checkedPaste(stored);
    m_checkingPaste = false;
    const bool slow = m_desktop->unansweredQuestions() > unansweredBefore;
    result.askAgain = !result.paste && (slow || m_focusMayReturn);
    result.slow = slow;
    // A page that was too slow at the press may be slow still: its field is looked for while it
    // is being built, between pages, or too slow to answer.
    result.pageBusy = result.askAgain && ((stored.fieldFoundAtPaste && slow) || m_pageBusy);
    result.events = std::exchange(m_events, {});
    return result;
}

std::optional<FocusedTextTargetChecks::Paste> FocusedTextTargetChecks::checkedPaste(const StoredTarget& stored)
{
    startCheck();
    const auto lifted = qScopeGuard([this] { m_desktop->limitQuestions(std::nullopt); });
    const qint32 h = stored.frontmostProcessIdentifier;
    if (m_desktop->isSecureInputEnabled()) {
        record(Event::insertionSecureInput);
        return std::nullopt;
    }
    const std::optional<qint32> frontmost = m_desktop->frontmostProcessIdentifier();
    ProcessFamily family;
    if (frontmost && *frontmost >= 1 && *frontmost == stored.activeProcessIdentifier && stored.parentOf) {
        // The very process that was in front at the first press still is: its family is
        // the one found then.
        m_parentOf = stored.parentOf;
        family = { {}, stored.candidates, stored.family };
    } else {
        const QList<qint32> owners = m_desktop->windowOwnerProcesses();
        m_parentOf = ProcessAncestry::windowBoundedParentLookup(*m_processes, owners);
        const QList<qint32> chain
            = frontmost ? ProcessAncestry::chain(*frontmost, m_parentOf) : QList<qint32> {};
        if (chain.isEmpty() || chain.last() != h) {
            record(Event::insertionFrontmostChanged);
            return std::nullopt;
        }
        family = familyOf(chain, owners);
    }
    // The text goes to the window that was in front at the press and no other, even one of
    // the same application: another document is not where the user was speaking to.
    if (stored.window && m_desktop->frontmostWindow() != stored.window) {
        record(Event::insertionFocusedProcessChanged);
        return std::nullopt;
    }
    std::optional<Paste> paste = stored.anchorKind == AnchorKind::focusedWindow
        ? insertThroughWindow(stored, family)
        : insertThroughElement(stored, family);
    if (paste)
        paste->family = membersOf(family);
    return paste;
}

std::optional<FocusedTextTargetChecks::Paste> FocusedTextTargetChecks::insertThroughWindow(
    const StoredTarget& stored, const ProcessFamily& family)
{
    const QList<qint32>& candidates = family.candidates;
    if (!canPaste(candidates)) {
        record(Event::insertionCurrentTargetUnsupported);
        return std::nullopt;
    }
    const std::optional<AccessibleElement> window = focusedWindow(candidates);
    const std::optional<qint32> windowProcess = window ? m_desktop->processIdentifier(*window) : std::nullopt;
    if (!window || !windowProcess) {
        // No window of the application in front is active: it may not have the focus back yet.
        m_focusMayReturn = !window;
        record(Event::insertionFocusedProcessChanged);
        return std::nullopt;
    }
    const qint32 h = stored.frontmostProcessIdentifier;
    const qint32 l = stored.focusedProcessIdentifier;
    const qint32 m = *windowProcess;
    const bool accepted = h >= 1 && l >= 1 && m >= 1 && ProcessAncestry::related(m, h, m_parentOf)
        && h != m_own && l != m_own && m != m_own && *window == stored.anchor;
    if (!accepted) {
        record(Event::insertionFocusedProcessChanged);
        return std::nullopt;
    }
    record(Event::pasteFallbackStarted);
    return Paste { m, stored.terminal ? PasteChord::controlShiftV : PasteChord::controlV, family.members, *window,
        std::nullopt, stored.window };
}

std::optional<FocusedTextTargetChecks::Paste> FocusedTextTargetChecks::insertThroughElement(
    const StoredTarget& stored, const ProcessFamily& family)
{
    const QList<qint32>& candidates = family.candidates;
    const std::optional<AccessibleElement> element = focusedElement(candidates);
    if (!element) {
        m_focusMayReturn = true;
        // Nothing focused yet, the field of the press left behind on the page the browser came
        // from: the new page is still being built.
        m_pageBusy = stored.anchorKind == AnchorKind::element && !stored.fieldFoundAtPaste
            && m_desktop->isBetweenPages(stored.anchor);
        record(Event::insertionFocusedProcessChanged);
        return std::nullopt;
    }
    if (stored.requiresSystemPasteCapabilityValidation && !canPaste(candidates)) {
        record(Event::insertionCurrentTargetUnsupported);
        return std::nullopt;
    }
    const std::optional<AccessibleElement> target
        = pasteTarget(*element, stored.requiresSystemPasteCapabilityValidation);
    if (!target) {
        // A password field is a final answer, whether the focus moved to one or the captured
        // field became one (an entry that starts hiding its text); anything else may be the
        // field not having its focus back yet. Either way the target did not continue: the
        // secure-input event stays for the desktop's own secure input.
        const AccessibleElementAttributes focused = m_desktop->attributes(*element);
        m_focusMayReturn = !AccessibilityPolicy::isSecure(focused.role, focused.subrole);
        // Its page still building, or the browser between two pages: the document holds the
        // focus until the field has it. The walk up the page's objects goes last.
        m_pageBusy = m_focusMayReturn && (focused.busy || m_desktop->isBetweenPages(*element));
        record(Event::insertionFocusedProcessChanged);
        return std::nullopt;
    }
    const std::optional<qint32> targetProcess = m_desktop->processIdentifier(*target);
    if (stored.ownProcessTargetIdentifier) {
        const AccessibleElementAttributes attributes = m_desktop->attributes(*target);
        if (attributes.identifier != stored.ownProcessTargetIdentifier
            || !OwnProcessTargetPolicy::allowsTarget(
                stored.ownProcessTargetIdentifier, attributes.role, attributes.subrole)) {
            record(Event::insertionCurrentTargetUnsupported);
            return std::nullopt;
        }
    }
    const qint32 h = stored.frontmostProcessIdentifier;
    const qint32 l
        = stored.fieldFoundAtPaste && targetProcess ? *targetProcess : stored.focusedProcessIdentifier;
    const bool accepted = h >= 1 && l >= 1 && targetProcess && *targetProcess >= 1
        && (!stored.sameProcessAtPaste || *targetProcess == stored.focusedProcessIdentifier)
        && ((h != m_own && l != m_own && *targetProcess != m_own
                && ProcessAncestry::related(*targetProcess, h, m_parentOf))
            || (stored.ownProcessTargetIdentifier && h == m_own && l == m_own && *targetProcess == m_own));
    if (!accepted) {
        record(Event::insertionFocusedProcessChanged);
        return std::nullopt;
    }
    record(Event::pasteFallbackStarted);
    return Paste { l, stored.terminal ? PasteChord::controlShiftV : PasteChord::controlV, family.members, *target,
        *element, stored.window };
}

} // namespace vantro
