#pragma once

#include "Platform/Accessibility/AccessibilityDesktop.h"

#include <QHash>
#include <QMap>
#include <QSet>

namespace vantro {

// A desktop written by a test: applications (by process) with a focused object, a focused
// window and a menu bar, and objects (by path) with attributes, a process, editable
// ancestors and children. Every object lives on the bus name ":fake". An application can
// hide its tree until it has been asked to build it (`hiddenUntilPrepared`), and a hung one
// answers nothing, as the real adapter does once its time-out passes.
class FakeAccessibilityDesktop final : public AccessibilityDesktop {
public:
    struct Application {
        std::optional<QString> focusedElement; // a path
        std::optional<QString> focusedWindow;
        std::optional<QString> menuBar;
        bool hiddenUntilPrepared = false;
        bool hung = false;
    };
    struct Object {
        std::optional<qint32> process;
        AccessibleElementAttributes attributes;
        QList<QString> editableAncestors;
        QList<QString> children;
    };

    static AccessibleElement element(const QString& path) { return { QStringLiteral(":fake"), path }; }

    bool isTrusted() override { return trusted; }
    bool isSecureInputEnabled() override { return secureInput; }
    std::optional<qint32> frontmostProcessIdentifier() override { return frontmost; }
    std::optional<QString> frontmostWindowClass() override { return windowClass; }
    QList<qint32> windowOwnerProcesses() override { return windowOwners; }

    std::optional<AccessibleElement> focusedElement(qint32 pid) override
    {
        return lookUp(pid, &Application::focusedElement);
    }
    std::optional<AccessibleElement> focusedWindow(qint32 pid) override
    {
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
        return objects.value(e.path).attributes;
    }
    QList<AccessibleElement> editableAncestors(const AccessibleElement& e) override
    {
        QList<AccessibleElement> result;
        for (const QString& path : objects.value(e.path).editableAncestors)
            result.append(element(path));
        return result;
    }
    std::optional<AccessibleElement> menuBar(qint32 pid) override
    {
        return lookUp(pid, &Application::menuBar);
    }
    QList<AccessibleElement> children(const AccessibleElement& e) override
    {
        QList<AccessibleElement> result;
        for (const QString& path : objects.value(e.path).children)
            result.append(element(path));
        return result;
    }

    bool trusted = true;
    bool secureInput = false;
    std::optional<qint32> frontmost;
    std::optional<QString> windowClass;
    QList<qint32> windowOwners;
    QMap<qint32, Application> applications;
    QHash<QString, Object> objects;
    QList<qint32> prepared;
    // Processes asked for their focused object or window, in order.
    QList<qint32> asked;
    int attributeQueries = 0;

private:
    std::optional<AccessibleElement> lookUp(qint32 pid, std::optional<QString> Application::*member)
    {
        asked.append(pid);
        const auto it = applications.constFind(pid);
        if (it == applications.cend() || it->hung || it->hiddenUntilPrepared || !((*it).*member))
            return std::nullopt;
        return element(*((*it).*member));
    }
};

} // namespace vantro
