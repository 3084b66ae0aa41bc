#include "Platform/Accessibility/SystemAccessibilityDesktop.h"

#include "Platform/Accessibility/AtspiAccessibilityDesktop.h"

namespace vantro {

std::shared_ptr<AccessibilityDesktop> makeSystemAccessibilityDesktop()
{
    return std::make_shared<AtspiAccessibilityDesktop>();
}

} // namespace vantro
