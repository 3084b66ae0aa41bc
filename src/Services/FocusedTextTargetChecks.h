#pragma once

#include "Domain/DictationTargetCaptureOutcome.h"
#include "Platform/Accessibility/AccessibleElement.h"
#include "Platform/Accessibility/AccessibleElementAttributes.h"
#include "Platform/Keyboard/PasteChord.h"
#include "Services/InsertionDiagnosticEvent.h"
#include "Services/ProcessAncestry.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vantro {

class AccessibilityDesktop;
class MonotonicClock;
class ProcessTable;
class TextPasteCapabilityProbe;

// The questions behind a capture and behind the check before a paste: which text field of
// which application has the keyboard focus at a press, and whether that place still has it
// when the text is ready. Password fields are refused; our own windows only through the
// dictionary editor's term fields; an application whose focused object cannot be used but
// whose menus offer an enabled Control+V is captured by its focused window.
//
// Every call blocks for its questions, so it runs on the desktop's own thread (a job given to
// AccessibilityDesktop::post()), never on the main thread; one call at a time. Every look-up
// of the focus (its passes and the pauses between them) ends within `lookUpBound`, so a slow
// or hung application costs that much and no more before the window fallback takes over, and
// a whole capture (or check), its look-ups and menu probes together, ends within `checkBound`.
// The events of a call come back with its answer, for the main thread to record.
class FocusedTextTargetChecks {
public:
    using Pause = std::function<void(std::chrono::milliseconds)>;

    struct Collaborators {
        std::shared_ptr<AccessibilityDesktop> desktop;
        std::shared_ptr<ProcessTable> processes;
        std::shared_ptr<TextPasteCapabilityProbe> pasteCapabilityProbe;
        // This process; getpid() when absent.
        std::optional<qint32> ownProcessIdentifier;
        // Blocks the calling thread; a real sleep when absent.
        Pause pause;
        // Measures the look-ups' bound; the system's monotonic clock when absent.
        std::shared_ptr<MonotonicClock> clock;
    };

    static constexpr std::chrono::milliseconds retryPause { 40 };
    static constexpr int retryPasses = 3;
    // The whole of one look-up: its passes and the pauses between them.
    static constexpr std::chrono::milliseconds lookUpBound = retryPasses * retryPause;
    // A pause is cut short to leave the look after it at least this long.
    static constexpr std::chrono::milliseconds lastLookReserve { 10 };
    // The whole of one capture or one check before a paste.
    static constexpr std::chrono::milliseconds checkBound { 200 };
    // The menus' time when the focused field takes text by itself.
    static constexpr std::chrono::milliseconds menuGlance { 20 };

    enum class AnchorKind { element, focusedWindow };
    struct StoredTarget {
        qint32 frontmostProcessIdentifier = 0;
        qint32 focusedProcessIdentifier = 0;
        AnchorKind anchorKind = AnchorKind::element;
        AccessibleElement anchor;
        bool requiresSystemPasteCapabilityValidation = false;
        std::optional<QString> ownProcessTargetIdentifier;
        bool terminal = false;
        // The application was too slow to say where its focus was at the press: the field is
        // found, and checked as any other, at the paste; with `sameProcessAtPaste`, in the
        // process of the object that held the focus then (`focusedProcessIdentifier`) and no
        // other.
        bool fieldFoundAtPaste = false;
        bool sameProcessAtPaste = false;
        // The window in front at the press (when known): the text goes into that window only.
        std::optional<quint32> window;
        // The application's process family as the first press found it: the process of the
        // active window then, the processes whose focus is asked, every process of the
        // family, and the parent lookup they were found with. Reused at the insertion while
        // the same process is in front, so the paste does not walk the process table again.
        qint32 activeProcessIdentifier = 0;
        QList<qint32> candidates;
        QList<qint32> family;
        ProcessAncestry::ParentLookup parentOf;
    };

    // Where and how the text is pasted once every check has passed.
    struct Paste {
        qint32 processIdentifier = 0;
        PasteChord chord = PasteChord::controlV;
        // The application's processes the check found: only their fetch counts as the paste.
        QList<qint32> family;
        // The object the keys are meant for (the field, or the window of a window anchor),
        // looked at once more right before them, and the object that held the focus when the
        // check found it (the field itself, or an object inside it); none for a window anchor.
        std::optional<AccessibleElement> field;
        std::optional<AccessibleElement> focused;
        // The top-level window the keys are meant for, when known.
        std::optional<quint32> window;
    };

    struct Capture {
        DictationTargetCaptureOutcome outcome = DictationTargetCaptureOutcome::unavailable();
        // What to keep under the outcome's target id.
        std::optional<StoredTarget> stored;
        QList<InsertionDiagnosticEvent> events;
    };
    // The outcome of the check before a paste: where to paste, or nothing; and whether the
    // check is worth making again after a pause (the application was too slow to answer, or,
    // still in front, had no field focused yet), and whether the page of a field to be found
    // at the paste is still being built, between two pages or too slow (worth asking longer).
    struct Check {
        std::optional<Paste> paste;
        bool askAgain = false;
        bool pageBusy = false;
        // Some of the check's questions went unanswered in time: the application is slow.
        bool slow = false;
        QList<InsertionDiagnosticEvent> events;
    };

    explicit FocusedTextTargetChecks(Collaborators collaborators);
    ~FocusedTextTargetChecks();

    Capture capture();
    Check check(const StoredTarget& stored);

private:
    // The processes of an application: the chain from the active window's process to its head,
    // those of the family whose focus is asked, and all of them (the chain, then every
    // descendant of its head, nearest first), found only once the look-ups are done.
    struct ProcessFamily {
        QList<qint32> chain;
        QList<qint32> candidates;
        QList<qint32> members;
    };

    // The frontmost process, the head of its family and the processes whose focus is asked.
    struct CaptureFamily {
        qint32 front = 0;
        qint32 canonical = 0;
        QList<qint32> candidates;
    };

    void record(InsertionDiagnosticEvent event);
    // The outcome when nothing may be captured at all: no permission, or secure input.
    std::optional<DictationTargetCaptureOutcome> refusal();
    // The family of the active window's process; nothing when there is no such process.
    std::optional<CaptureFamily> frontmostFamily();
    // Captures the field that holds the focus, or the window when the field cannot take text.
    DictationTargetCaptureOutcome captureElement(
        const CaptureFamily& family, const AccessibleElement& element, bool ownFlag);
    // Stores the field once its process and, for our own windows, its kind pass.
    DictationTargetCaptureOutcome storeElement(const CaptureFamily& family, const AccessibleElement& target,
        qint32 targetProcess, bool systemPaste, bool ownFlag);
    DictationTargetCaptureOutcome look();
    // Stores a target whose field is looked for at the paste; `fieldProcess` is the process
    // of what held the focus at the press, when something did.
    DictationTargetCaptureOutcome storeFoundAtPaste(const CaptureFamily& family, std::optional<qint32> fieldProcess);
    // Whether the capture under way ran out of time: a question went unanswered, or the
    // focus look-up used its whole bound.
    bool ranOutOfTime() const;
    std::optional<Paste> checkedPaste(const StoredTarget& stored);
    std::optional<AccessibleElement> lookUp(const QList<qint32>& candidates,
        const std::function<std::optional<AccessibleElement>(qint32, std::chrono::milliseconds)>& query);
    std::optional<AccessibleElement> focusedElement(const QList<qint32>& candidates);
    std::optional<AccessibleElement> focusedWindow(const QList<qint32>& candidates);
    bool supportsPasteFallback(const AccessibleElementAttributes& attributes,
        bool confirmedEditableByAccessibility, bool systemPasteCommandEnabled, bool isSystemFocusedElement);
    std::optional<AccessibleElement> pasteTarget(
        const AccessibleElement& element, bool systemPasteCommandEnabled);
    // Whether the menus offer an enabled Control+V, asked for what is left of the check's
    // bound, or `atMost` when shorter.
    bool canPaste(
        const QList<qint32>& candidates, std::optional<std::chrono::milliseconds> atMost = std::nullopt);
    bool frontmostIsTerminal();
    DictationTargetCaptureOutcome captureWindowFallback(
        const QList<qint32>& candidates, qint32 canonical, InsertionDiagnosticEvent failure);
    DictationTargetCaptureOutcome store(StoredTarget target, bool windowFallback);
    // The frontmost process and the candidates of the capture under way.
    void rememberFamily(StoredTarget& target);
    // The family of `chain`'s head, without its members. Only those of its processes that can
    // answer a look-up (an application on the accessibility bus, a window's owner) are asked:
    // asking one with no application makes the accessibility layer read the registry again, at
    // every press, while the microphone waits. They are found among those few processes: the
    // walk up from every process of the system takes longer than the look-ups' whole bound on
    // a busy machine, and would leave them no time, a password field then going unrecognised.
    ProcessFamily familyOf(const QList<qint32>& chain, const QList<qint32>& windowOwners);
    // Every process of the family (every member's fetch of the text counts as the paste), once.
    const QList<qint32>& membersOf(ProcessFamily& family);
    std::optional<Paste> insertThroughWindow(const StoredTarget& stored, const ProcessFamily& family);
    std::optional<Paste> insertThroughElement(const StoredTarget& stored, const ProcessFamily& family);

    std::shared_ptr<AccessibilityDesktop> m_desktop;
    std::shared_ptr<ProcessTable> m_processes;
    std::shared_ptr<TextPasteCapabilityProbe> m_pasteCapabilityProbe;
    qint32 m_own;
    Pause m_pause;
    std::shared_ptr<MonotonicClock> m_clock;
    std::chrono::nanoseconds m_checkDeadline {};
    // Starts the bound of a capture or a check before a paste (no question to an application
    // runs past it); what is left of it.
    void startCheck();
    std::chrono::milliseconds checkRemaining() const;

    // The parent lookup of the current capture or check, bounded by window owners.
    ProcessAncestry::ParentLookup m_parentOf;
    // The frontmost process and the focus candidates of the capture under way.
    qint32 m_captureFront = 0;
    ProcessFamily m_captureFamily;
    // What the capture under way keeps, and the events of the call under way.
    std::optional<StoredTarget> m_stored;
    QList<InsertionDiagnosticEvent> m_events;
    // Set by a check that found the application still in front with no field focused, and by
    // one that found its page still being built or the browser between pages.
    bool m_focusMayReturn = false;
    bool m_pageBusy = false;
    // Unanswered questions when the capture under way began, whether its last look-up of the
    // focus ended only with its bound, and whether a look at the menus did.
    int m_unansweredAtStart = 0;
    bool m_lookUpRanOut = false;
    bool m_menusCutShort = false;
    // While a check before a paste runs: its look-ups do not pause (the check is made again).
    bool m_checkingPaste = false;
};

} // namespace vantro
