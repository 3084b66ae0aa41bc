#pragma once

#include "Input/FunctionKeyMonitoring.h"

#include <memory>

namespace vantro {

class HotkeyMonitor;

// The application's one shortcut monitor: forwards to a ProductShortcutMonitor.
class FunctionKeyMonitor final : public FunctionKeyMonitoring {
public:
    // The production monitor: the Fn route over `fnMonitor`, ordinary combinations as X11
    // key grabs on the application's own connection, the right Option key refused.
    explicit FunctionKeyMonitor(std::shared_ptr<HotkeyMonitor> fnMonitor);
    // Over any monitor.
    explicit FunctionKeyMonitor(std::shared_ptr<ProductShortcutMonitoring> base);

    ShortcutRegistrationResult start(const ProductShortcut& shortcut, Handler handler) override;
    void stop() override;

private:
    const std::shared_ptr<ProductShortcutMonitoring> m_base;
};

} // namespace vantro
