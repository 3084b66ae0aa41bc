/*
 * Connects the keyboard tap to the Fn policy: each event updates the policy, and its decision goes
 * back to the tap after a trigger has run the handler.
 */
#include "Input/HotkeyMonitor.h"

namespace vantro {

HotkeyMonitor::HotkeyMonitor(std::shared_ptr<HotkeyEventTapping> eventTap)
    : m_eventTap(std::move(eventTap))
    , m_self(std::make_shared<HotkeyMonitor*>(this))
{
}

HotkeyMonitor::~HotkeyMonitor() = default;

bool HotkeyMonitor::start(std::function<void()> handler)
{
    stop();
    // The tap may keep the callback beyond this monitor's life; a dead pointer then lets events
    // pass.
    std::weak_ptr<HotkeyMonitor*> weakSelf = m_self;
    return m_eventTap->start([weakSelf, handler = std::move(handler)](const HotkeyInputEvent& event) {
        const auto self = weakSelf.lock();
        if (!self)
            return HotkeyDecision::passThrough;
        const auto decision = (*self)->m_policy.update(event);
        if (decision == HotkeyDecision::triggerAndSuppress && handler)
            handler();
        return decision;
    });
}

void HotkeyMonitor::stop()
{
    m_eventTap->stop();
    m_policy = {};
}

} // namespace vantro
