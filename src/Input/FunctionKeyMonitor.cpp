/*
 * Puts together the chain of registrars behind the application's shortcut monitor, or takes a
 * ready one, and hands each start and stop straight to it.
 */
#include "Input/FunctionKeyMonitor.h"

#include "Input/ProductShortcutMonitor.h"
#include "Input/ProductFunctionShortcutRegistrar.h"
#include "Input/UnsupportedProductRightOptionShortcutListener.h"
#include "Platform/Keyboard/X11ProductStandardShortcutRegistrar.h"

namespace vantro {

// The registrar made here shares ownership of `fnMonitor`, so the Fn monitor lives at least as
// long as this chain.
FunctionKeyMonitor::FunctionKeyMonitor(std::shared_ptr<HotkeyMonitor> fnMonitor)
    : m_base(std::make_shared<ProductShortcutMonitor>(
        std::make_shared<ProductFunctionShortcutRegistrar>(std::move(fnMonitor)),
        std::make_shared<X11ProductStandardShortcutRegistrar>(),
        std::make_shared<UnsupportedProductRightOptionShortcutListener>()))
{
}

FunctionKeyMonitor::FunctionKeyMonitor(std::shared_ptr<ProductShortcutMonitoring> base)
    : m_base(std::move(base))
{
}

ShortcutRegistrationResult FunctionKeyMonitor::start(const ProductShortcut& shortcut, Handler handler)
{
    return m_base->start(shortcut, std::move(handler));
}

void FunctionKeyMonitor::stop()
{
    m_base->stop();
}

} // namespace vantro
