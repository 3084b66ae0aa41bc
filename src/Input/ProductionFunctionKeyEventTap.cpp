#include "Input/ProductionFunctionKeyEventTap.h"

#include "Input/HotkeyTapSafetyController.h"

namespace vantro {

std::shared_ptr<EvdevFunctionKeyEventTap> makeProductionFunctionKeyEventTap(
    EvdevFunctionKeyEventTap::Options options)
{
    // Without it a tap the kernel stopped feeding would stay down until the next start, and
    // the shortcut would silently do nothing.
    options.recovery = HotkeyTapSafetyController::recovery();
    return std::make_shared<EvdevFunctionKeyEventTap>(std::move(options));
}

} // namespace vantro
