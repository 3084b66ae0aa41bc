#pragma once

#include "Input/ProductFunctionShortcutRegistering.h"
#include "Input/HotkeyMonitor.h"

#include <memory>

namespace vantro {

// The Fn route of the shortcut monitor over the Fn-key monitor: a monitor that cannot
// start gives `unavailable`.
class ProductFunctionShortcutRegistrar final : public ProductFunctionShortcutRegistering {
public:
    explicit ProductFunctionShortcutRegistrar(std::shared_ptr<HotkeyMonitor> monitor);

    ShortcutRegistrationResult start(std::function<void()> handler) override;
    void stop() override;

private:
    const std::shared_ptr<HotkeyMonitor> m_monitor;
};

} // namespace vantro
