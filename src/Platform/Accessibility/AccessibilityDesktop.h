#pragma once

#include "Platform/Accessibility/AccessibleElement.h"
#include "Platform/Accessibility/AccessibleElementAttributes.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace vantro {

// The desktop as capture sees it: which application is in front, which of its objects has
// the focus, and what those objects are. Every query answers "no value" rather than fail,
// and within a short time even when the application asked is hung. Main thread only.
class AccessibilityDesktop {
public:
    virtual ~AccessibilityDesktop() = default;

    // Whether other applications can be observed and typed into at all.
    virtual bool isTrusted() = 0;
    // Whether the system withholds keyboard input from everyone but one secure field.
    virtual bool isSecureInputEnabled() = 0;
    // The process of the active window.
    virtual std::optional<qint32> frontmostProcessIdentifier() = 0;
    // The window class of the active window ("xterm", "konsole"), if any.
    virtual std::optional<QString> frontmostWindowClass() = 0;
    // The processes that own a managed top-level window; empty when that is unknown.
    virtual QList<qint32> windowOwnerProcesses() = 0;

    virtual std::optional<AccessibleElement> focusedElement(qint32 processIdentifier) = 0;
    virtual std::optional<AccessibleElement> focusedWindow(qint32 processIdentifier) = 0;
    // Asks the application to build its accessibility tree; failures are ignored.
    virtual void prepareAccessibility(qint32 processIdentifier) = 0;

    virtual std::optional<qint32> processIdentifier(const AccessibleElement& element) = 0;
    virtual AccessibleElementAttributes attributes(const AccessibleElement& element) = 0;
    // The editable objects that contain the element, nearest first, the outermost last.
    virtual QList<AccessibleElement> editableAncestors(const AccessibleElement& element) = 0;

    virtual std::optional<AccessibleElement> menuBar(qint32 processIdentifier) = 0;
    virtual QList<AccessibleElement> children(const AccessibleElement& element) = 0;
};

} // namespace vantro
