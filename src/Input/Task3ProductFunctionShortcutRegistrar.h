#pragma once

#include "Input/ProductFunctionShortcutRegistering.h"
#include "Input/Task3HotkeyMonitor.h"

#include <memory>

namespace vantro {

// The Fn route of the shortcut monitor over the Fn-key monitor: a monitor that cannot
// start gives `unavailable`.
class Task3ProductFunctionShortcutRegistrar final : public ProductFunctionShortcutRegistering {
public:
    explicit Task3ProductFunctionShortcutRegistrar(std::shared_ptr<Task3HotkeyMonitor> monitor);

    ShortcutRegistrationResult start(std::function<void()> handler) override;
    void stop() override;

private:
    const std::shared_ptr<Task3HotkeyMonitor> m_monitor;
};

} // namespace vantro
