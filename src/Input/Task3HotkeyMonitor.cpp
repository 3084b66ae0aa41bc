/*
 * Connects the event tap to the policy: the decision for an event goes back to the tap, after the
 * handler has run if it is a trigger. The tap's closure holds only a weak pointer, so an event
 * that arrives after the monitor's destruction passes through.
 */
#include "Input/Task3HotkeyMonitor.h"

namespace vantro {

Task3HotkeyMonitor::Task3HotkeyMonitor(std::shared_ptr<Task3HotkeyEventTapping> eventTap)
    : m_eventTap(std::move(eventTap))
    , m_self(std::make_shared<Task3HotkeyMonitor*>(this))
{
}

Task3HotkeyMonitor::~Task3HotkeyMonitor() = default;

bool Task3HotkeyMonitor::start(std::function<void()> handler)
{
    stop();
    std::weak_ptr<Task3HotkeyMonitor*> weakSelf = m_self;
    return m_eventTap->start([weakSelf, handler = std::move(handler)](const Task3HotkeyInputEvent& event) {
        const auto self = weakSelf.lock();
        if (!self)
            return Task3HotkeyDecision::passThrough;
        const auto decision = (*self)->m_policy.update(event);
        if (decision == Task3HotkeyDecision::triggerAndSuppress && handler)
            handler();
        return decision;
    });
}

void Task3HotkeyMonitor::stop()
{
    m_eventTap->stop();
    m_policy = {};
}

} // namespace vantro
