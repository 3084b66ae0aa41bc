#pragma once

#include "Platform/Accessibility/AccessibilityDesktop.h"

#include <QHash>
#include <QMap>
#include <QSet>

#include <functional>

namespace vantro {

// A desktop written by a test: applications (by process) with a focused object, a focused
// window and a menu bar, and objects (by path) with attributes, a process, editable
// ancestors and children. Every object lives on the bus name ":fake". An application can
// hide its tree until it has been asked to build it (`hiddenUntilPrepared`), and a hung one
// answers nothing, as the real adapter does once its time-out passes. `onQuery` runs at every
// question asked (a test advances its fake clock there to make the desktop slow); the budgets
// the look-ups were given are kept. Jobs run at once, on the thread that posts them, so a test
// sees every question asked by the time the job's answer reaches the main thread.
class FakeAccessibilityDesktop final : public AccessibilityDesktop {
public:
    struct Application {
        std::optional<QString> focusedElement; // a path
        std::optional<QString> focusedWindow;
        std::optional<QString> menuBar;
        bool hiddenUntilPrepared = false;
        bool hung = false;
        // How long the look-up of its focused element takes (a large tree): it answers
        // nothing when its budget is shorter, after spending the whole budget, or with this
        // object (a path) where one that takes no text holds the focus (a page still building
        // its tree).
        std::optional<std::chrono::milliseconds> focusTakes;
        std::optional<QString> focusedWhenTooSlow;
        // How long a fresh look at one of its objects takes: it answers nothing when its budget
        // is shorter, after spending the whole budget.
        std::optional<std::chrono::milliseconds> freshLookTakes;
    };
    struct Object {
        std::optional<qint32> process;
        AccessibleElementAttributes attributes;
        QList<QString> editableAncestors;
        QList<QString> children;
        bool betweenPages = false;
    };

    static AccessibleElement element(const QString& path) { return { QStringLiteral(":fake"), path }; }

    void post(std::function<void()> job) override
    {
        ++posted;
        job();
    }
    bool isTrusted() override { return trusted; }
    bool isSecureInputEnabled() override { return secureInput; }
    std::optional<qint32> frontmostProcessIdentifier() override { return frontmost; }
    std::optional<QString> frontmostWindowClass() override { return windowClass; }
    std::optional<quint32> frontmostWindow() override { return window; }
    QList<qint32> windowOwnerProcesses() override { return windowOwners; }
    QList<qint32> accessibleProcesses() override { return applications.keys(); }

    void limitQuestions(std::optional<std::chrono::milliseconds> budget) override { limits.append(budget); }
    int unansweredQuestions() const override { return unanswered; }
    void followFocus(bool follow) override { followed.append(follow); }
    std::optional<AccessibleElement> focusedElement(qint32 pid, std::chrono::milliseconds budget) override
    {
        budgets.append(budget);
        if (const auto it = applications.constFind(pid); it != applications.cend() && it->focusTakes) {
            if (spend)
                spend(std::min(*it->focusTakes, budget));
            if (*it->focusTakes > budget) {
                ++unanswered;
                return it->focusedWhenTooSlow ? std::optional(element(*it->focusedWhenTooSlow)) : std::nullopt;
            }
        }
        return lookUp(pid, &Application::focusedElement);
    }
    std::optional<AccessibleElement> focusedWindow(qint32 pid, std::chrono::milliseconds budget) override
    {
        budgets.append(budget);
        return lookUp(pid, &Application::focusedWindow);
    }
    void prepareAccessibility(qint32 pid) override
    {
        prepared.append(pid);
        if (applications.contains(pid))
            applications[pid].hiddenUntilPrepared = false;
    }
    std::optional<qint32> processIdentifier(const AccessibleElement& e) override
    {
        return objects.value(e.path).process;
    }
    AccessibleElementAttributes attributes(const AccessibleElement& e) override
    {
        ++attributeQueries;
        attributesAsked.append(e.path);
        queried();
        return objects.value(e.path).attributes;
    }
    // Answers as attributes() does, the object's application given its own time for it; the
    // object holds the focus when it is its application's focused object, and is active when it
    // is its focused window.
    std::optional<AccessibleElementAttributes> currentAttributes(
        const AccessibleElement& e, std::chrono::milliseconds budget) override
    {
        currentLooks.append(e.path);
        if (onCurrentLook)
            onCurrentLook();
        const auto found = objects.constFind(e.path);
        if (found == objects.cend() || !found->process)
            return std::nullopt;
        const auto it = applications.constFind(*found->process);
        if (it != applications.cend() && it->hung)
            return std::nullopt;
        if (it != applications.cend() && it->freshLookTakes) {
            if (spend)
                spend(std::min(*it->freshLookTakes, budget));
            if (*it->freshLookTakes > budget) {
                ++unanswered;
                return std::nullopt;
            }
        }
        AccessibleElementAttributes now = found->attributes;
        if (it != applications.cend()) {
            now.focused = now.focused || it->focusedElement == e.path;
            now.active = now.active || it->focusedWindow == e.path;
        }
        return now;
    }
    bool isBetweenPages(const AccessibleElement& e) override { return objects.value(e.path).betweenPages; }
    // The watch for a pasted text arriving: answers `landing` (none: the object tells nothing)
    // while a watch is under way; the watches started, in order.
    bool watchInsertion(const AccessibleElement& e, const QString& text, std::chrono::milliseconds) override
    {
        watches.append({ e.path, text });
        watching = landing.has_value();
        return watching;
    }
    std::optional<bool> insertionLanded(std::chrono::milliseconds) override
    {
        ++landingLooks;
        return watching ? landing : std::nullopt;
    }
    void stopWatchingInsertion() override
    {
        watching = false;
        ++watchesStopped;
    }
    QList<AccessibleElement> editableAncestors(const AccessibleElement& e) override
    {
        QList<AccessibleElement> result;
        for (const QString& path : objects.value(e.path).editableAncestors)
            result.append(element(path));
        return result;
    }
    std::optional<AccessibleElement> menuBar(qint32 pid, std::chrono::milliseconds budget) override
    {
        menuBudgets.append(budget);
        return lookUp(pid, &Application::menuBar);
    }
    QList<AccessibleElement> children(const AccessibleElement& e) override
    {
        queried();
        QList<AccessibleElement> result;
        for (const QString& path : objects.value(e.path).children)
            result.append(element(path));
        return result;
    }
    // The budgeted look-ups answer as the plain ones do, their budgets noted.
    AccessibleElementAttributes attributes(const AccessibleElement& e, std::chrono::milliseconds budget) override
    {
        questionBudgets.append(budget);
        return attributes(e);
    }
    QList<AccessibleElement> children(const AccessibleElement& e, std::chrono::milliseconds budget) override
    {
        questionBudgets.append(budget);
        return children(e);
    }

    bool trusted = true;
    bool secureInput = false;
    std::optional<qint32> frontmost;
    std::optional<QString> windowClass;
    std::optional<quint32> window;
    QList<qint32> windowOwners;
    QMap<qint32, Application> applications;
    QHash<QString, Object> objects;
    QList<qint32> prepared;
    // Processes asked for their focused object or window, in order.
    QList<qint32> asked;
    int attributeQueries = 0;
    // The budgets of the budgeted attribute and children questions, in order.
    QList<std::chrono::milliseconds> questionBudgets;
    // The objects whose attributes were asked, in order.
    QList<QString> attributesAsked;
    // Each followFocus() in order, and the budgets of the focus and menu look-ups.
    QList<bool> followed;
    QList<std::chrono::milliseconds> budgets;
    QList<std::chrono::milliseconds> menuBudgets;
    QList<std::optional<std::chrono::milliseconds>> limits;
    // Look-ups a slow application (`focusTakes`) could not answer within their budget.
    int unanswered = 0;
    // How many jobs were posted.
    int posted = 0;
    // The objects looked at afresh, in order; `onCurrentLook` runs at each such look (a test
    // changes the object there, as an application does while it is being asked).
    QList<QString> currentLooks;
    std::function<void()> onCurrentLook;
    std::optional<bool> landing;
    bool watching = false;
    QList<std::pair<QString, QString>> watches;
    int landingLooks = 0;
    int watchesStopped = 0;
    std::function<void()> onQuery;
    // Lets time pass on the test's clock while a slow application is asked.
    std::function<void(std::chrono::milliseconds)> spend;

private:
    void queried()
    {
        if (onQuery)
            onQuery();
    }
    std::optional<AccessibleElement> lookUp(qint32 pid, std::optional<QString> Application::*member)
    {
        asked.append(pid);
        queried();
        const auto it = applications.constFind(pid);
        if (it == applications.cend() || it->hung || it->hiddenUntilPrepared || !((*it).*member))
            return std::nullopt;
        return element(*((*it).*member));
    }
};

} // namespace vantro
