#include "Services/AccessibilityPasteCommandQuery.h"

#include "Platform/Accessibility/AccessibilityDesktop.h"

#include <QSet>

namespace vantro {

using namespace Qt::StringLiterals;

AccessibilityPasteCommandQuery::AccessibilityPasteCommandQuery(std::shared_ptr<AccessibilityDesktop> desktop)
    : m_desktop(std::move(desktop))
{
}

bool AccessibilityPasteCommandQuery::isPlainTextPasteCommandEnabled(const QList<qint32>& processIdentifiers)
{
    for (const qint32 pid : processIdentifiers) {
        if (pid > 1 && offersPaste(pid))
            return true;
    }
    return false;
}

bool AccessibilityPasteCommandQuery::offersPaste(qint32 processIdentifier)
{
    const std::optional<AccessibleElement> menuBar = m_desktop->menuBar(processIdentifier);
    if (!menuBar)
        return false;
    QList<AccessibleElement> stack { *menuBar };
    QSet<QString> visited;
    while (!stack.isEmpty()) {
        if (visited.size() >= visitLimit)
            return false;
        const AccessibleElement element = stack.takeLast();
        const QString key = element.busName + u'\n' + element.path;
        if (visited.contains(key))
            continue;
        visited.insert(key);
        const AccessibleElementAttributes attributes = m_desktop->attributes(element);
        if (attributes.role == u"AXMenuItem"_s && attributes.enabled == true
            && attributes.commandCharacter.has_value()
            && attributes.commandCharacter->compare("V"_L1, Qt::CaseInsensitive) == 0
            && attributes.commandModifiers.value_or(0) == 0)
            return true;
        stack.append(m_desktop->children(element));
    }
    return false;
}

} // namespace vantro
