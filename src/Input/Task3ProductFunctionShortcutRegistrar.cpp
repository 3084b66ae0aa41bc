/*
 * Forwards start and stop to the shared monitor and turns its boolean into a registration result,
 * so a failed start carries no finer reason than unavailable.
 */
#include "Input/Task3ProductFunctionShortcutRegistrar.h"

namespace vantro {

Task3ProductFunctionShortcutRegistrar::Task3ProductFunctionShortcutRegistrar(
    std::shared_ptr<Task3HotkeyMonitor> monitor)
    : m_monitor(std::move(monitor))
{
}

ShortcutRegistrationResult Task3ProductFunctionShortcutRegistrar::start(std::function<void()> handler)
{
    return m_monitor->start(std::move(handler))
        ? ShortcutRegistrationResult::registered()
        : ShortcutRegistrationResult::failed(ShortcutRegistrationFailure::unavailable);
}

void Task3ProductFunctionShortcutRegistrar::stop()
{
    m_monitor->stop();
}

} // namespace vantro
