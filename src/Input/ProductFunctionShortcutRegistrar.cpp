/*
 * Adapts the Fn monitor's yes-or-no start to a registration result and passes stop through.
 */
#include "Input/ProductFunctionShortcutRegistrar.h"

namespace vantro {

ProductFunctionShortcutRegistrar::ProductFunctionShortcutRegistrar(
    std::shared_ptr<HotkeyMonitor> monitor)
    : m_monitor(std::move(monitor))
{
}

// A second start replaces the first handler, since the monitor stops its tap before starting.
ShortcutRegistrationResult ProductFunctionShortcutRegistrar::start(std::function<void()> handler)
{
    return m_monitor->start(std::move(handler))
        ? ShortcutRegistrationResult::registered()
        : ShortcutRegistrationResult::failed(ShortcutRegistrationFailure::unavailable);
}

void ProductFunctionShortcutRegistrar::stop()
{
    m_monitor->stop();
}

} // namespace vantro
