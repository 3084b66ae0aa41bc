#pragma once

#include "Platform/Accessibility/AccessibleElement.h"
#include "Platform/Accessibility/AccessibleElementAttributes.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <chrono>
#include <functional>
#include <optional>

namespace vantro {

// The desktop as capture sees it: which application is in front, which of its objects has
// the focus, and what those objects are. Every query answers "no value" rather than fail,
// and within a short time even when the application asked is hung; the look-ups of the
// focus end within the budget they are given.
//
// Its questions block the thread that asks them, so a desktop lives on a thread of its own
// (the main thread only in tests): every member but post() is called on that thread, in a job
// given to post().
class AccessibilityDesktop {
public:
    virtual ~AccessibilityDesktop() = default;

    // Runs `job` on the desktop's thread after every job given before it. Any thread; never
    // waits, and never runs `job` inside this call when the desktop lives on another thread.
    virtual void post(std::function<void()> job) = 0;

    // Whether other applications can be observed and typed into at all.
    virtual bool isTrusted() = 0;
    // Whether the system withholds keyboard input from everyone but one secure field.
    virtual bool isSecureInputEnabled() = 0;
    // The process of the active window.
    virtual std::optional<qint32> frontmostProcessIdentifier() = 0;
    // The window class of the active window ("xterm", "konsole"), if any.
    virtual std::optional<QString> frontmostWindowClass() = 0;
    // The active window itself, to tell two windows of one process apart.
    virtual std::optional<quint32> frontmostWindow() = 0;
    // The processes that own a managed top-level window; empty when that is unknown.
    virtual QList<qint32> windowOwnerProcesses() = 0;
    // The processes that can answer a look-up: those with an application on the accessibility
    // bus, and this one.
    virtual QList<qint32> accessibleProcesses() = 0;

    // From now on no question to another application runs past `budget` from now (the whole
    // of a capture or of a check before a paste); nothing lifts the limit.
    virtual void limitQuestions(std::optional<std::chrono::milliseconds> budget) = 0;
    // How many questions to other applications have gone unanswered so far because a deadline
    // or the limit came first: a slow application, not one that answered "no". Questions
    // never sent to a hung application do not count.
    virtual int unansweredQuestions() const = 0;

    // While `follow` holds, keeps track of the objects each application announces as focused,
    // so a look-up finds the field at once instead of searching for it. Followed while a
    // dictation shortcut is armed, and only then.
    virtual void followFocus(bool follow) = 0;

    // The process's object that holds the keyboard focus: the text field itself where there is
    // one (a password field wins over everything), never a container that merely contains the
    // focus when the field inside it can be found; nothing when none is found within `budget`.
    virtual std::optional<AccessibleElement> focusedElement(
        qint32 processIdentifier, std::chrono::milliseconds budget)
        = 0;
    virtual std::optional<AccessibleElement> focusedWindow(
        qint32 processIdentifier, std::chrono::milliseconds budget)
        = 0;
    // Asks the application to build its accessibility tree; failures are ignored.
    virtual void prepareAccessibility(qint32 processIdentifier) = 0;

    virtual std::optional<qint32> processIdentifier(const AccessibleElement& element) = 0;
    virtual AccessibleElementAttributes attributes(const AccessibleElement& element) = 0;
    // The element as it is now: its role, states and input type asked afresh, all in one
    // round trip, nothing taken from an earlier answer (an entry that starts hiding its text
    // keeps its path and changes its role). Nothing when no whole answer came within `budget`,
    // or the object is gone.
    virtual std::optional<AccessibleElementAttributes> currentAttributes(
        const AccessibleElement& element, std::chrono::milliseconds budget)
        = 0;
    // The editable objects that contain the element, nearest first, the outermost last.
    virtual QList<AccessibleElement> editableAncestors(const AccessibleElement& element) = 0;
    // Whether the element belongs to a page the browser is between: the page it left, whose
    // objects keep saying they are focused for seconds on a busy machine while their parents no
    // longer hold them, or the new page's document before any of its content arrived (focused,
    // with no children yet). False when unknown.
    virtual bool isBetweenPages(const AccessibleElement& element) = 0;

    // Watches `element` for `text` arriving in it: its application announcing the text as
    // inserted (in that object or another of its own), or the element's text grown by it since
    // the watch began. True when that can be told of the element: it has a text whose length
    // it answered within `budget`. One watch at a time; a new one replaces the last.
    virtual bool watchInsertion(const AccessibleElement& element, const QString& text, std::chrono::milliseconds budget)
    {
        (void)element;
        (void)text;
        (void)budget;
        return false;
    }
    // Whether the watched text has arrived, or can no longer arrive there (the element gave the
    // focus away or is gone); its length and states are asked within `budget` when nothing
    // announced it. Nothing without a watch.
    virtual std::optional<bool> insertionLanded(std::chrono::milliseconds budget)
    {
        (void)budget;
        return std::nullopt;
    }
    virtual void stopWatchingInsertion() { }

    virtual std::optional<AccessibleElement> menuBar(
        qint32 processIdentifier, std::chrono::milliseconds budget)
        = 0;
    virtual QList<AccessibleElement> children(const AccessibleElement& element) = 0;
    // The same, answered within `budget` (a look at the menus that has only a glance to spare):
    // what the application has not answered by then counts as unknown.
    virtual AccessibleElementAttributes attributes(const AccessibleElement& element, std::chrono::milliseconds budget)
    {
        (void)budget;
        return attributes(element);
    }
    virtual QList<AccessibleElement> children(const AccessibleElement& element, std::chrono::milliseconds budget)
    {
        (void)budget;
        return children(element);
    }
};

} // namespace vantro
