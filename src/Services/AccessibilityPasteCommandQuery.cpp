#include "Services/AccessibilityPasteCommandQuery.h"

#include "Platform/Accessibility/AccessibilityDesktop.h"
#include "Support/SystemMonotonicClock.h"

#include <QSet>

#include <algorithm>

namespace vantro {

using namespace Qt::StringLiterals;

namespace {

// A menu item whose accelerator is `chord` (Control+V alone, or Control+Shift+V), enabled or not.
bool isPasteItem(const AccessibleElementAttributes& attributes, PasteChord chord)
{
    constexpr int shift = 1;
    return attributes.role == u"AXMenuItem"_s && attributes.commandCharacter.has_value()
        && attributes.commandCharacter->compare("V"_L1, Qt::CaseInsensitive) == 0
        && attributes.commandModifiers.value_or(0) == (chord == PasteChord::controlShiftV ? shift : 0);
}

} // namespace

AccessibilityPasteCommandQuery::AccessibilityPasteCommandQuery(
    std::shared_ptr<AccessibilityDesktop> desktop, std::shared_ptr<MonotonicClock> clock)
    : m_desktop(std::move(desktop))
    , m_clock(clock ? std::move(clock) : std::make_shared<SystemMonotonicClock>())
{
}

AccessibilityPasteCommandQuery::~AccessibilityPasteCommandQuery() = default;

std::chrono::milliseconds AccessibilityPasteCommandQuery::remaining() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        m_deadline - m_clock->now().time_since_epoch());
}

bool AccessibilityPasteCommandQuery::isPlainTextPasteCommandEnabled(
    const QList<qint32>& processIdentifiers, std::chrono::milliseconds budget, PasteChord chord)
{
    m_deadline = m_clock->now().time_since_epoch() + std::min(walkBound, budget);
    m_cutShort = false;
    for (const qint32 pid : processIdentifiers) {
        if (remaining() <= std::chrono::milliseconds::zero())
            break;
        if (pid > 1 && offersPaste(pid, chord))
            return true;
    }
    // A walk that ended with the time, or processes left unasked, could not tell.
    m_cutShort = remaining() <= std::chrono::milliseconds::zero();
    return false;
}

bool AccessibilityPasteCommandQuery::offersPaste(qint32 processIdentifier, PasteChord chord)
{
    // The item found last answers for the process while it is still a Control+V item.
    if (const auto known = m_pasteItems.constFind(processIdentifier); known != m_pasteItems.cend()) {
        const AccessibleElementAttributes attributes = m_desktop->attributes(*known, remaining());
        if (isPasteItem(attributes, chord))
            return attributes.enabled == true;
        m_pasteItems.remove(processIdentifier);
    }
    const std::optional<AccessibleElement> menuBar = m_desktop->menuBar(processIdentifier, remaining());
    if (!menuBar)
        return false;
    QList<AccessibleElement> stack { *menuBar };
    QSet<QString> visited;
    // A paste item that is disabled now answers next time, once the whole menu had no other.
    std::optional<AccessibleElement> disabled;
    while (!stack.isEmpty()) {
        if (visited.size() >= visitLimit || remaining() <= std::chrono::milliseconds::zero())
            return false;
        const AccessibleElement element = stack.takeLast();
        const QString key = element.busName + u'\n' + element.path;
        if (visited.contains(key))
            continue;
        visited.insert(key);
        // Each question within what is left of the look: a glance stays a glance.
        const AccessibleElementAttributes attributes = m_desktop->attributes(element, remaining());
        if (isPasteItem(attributes, chord)) {
            if (attributes.enabled == true) {
                m_pasteItems.insert(processIdentifier, element);
                return true;
            }
            disabled = disabled.value_or(element);
        }
        // The last pushed is visited first: the first child goes on top.
        const QList<AccessibleElement> children = m_desktop->children(element, remaining());
        for (auto child = children.crbegin(); child != children.crend(); ++child)
            stack.append(*child);
    }
    if (disabled)
        m_pasteItems.insert(processIdentifier, *disabled);
    return false;
}

} // namespace vantro
