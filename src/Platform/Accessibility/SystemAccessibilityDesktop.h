#pragma once

#include "Platform/Accessibility/AccessibilityDesktop.h"

#include <memory>

namespace vantro {

// The running desktop's accessibility: AT-SPI over the accessibility bus.
std::shared_ptr<AccessibilityDesktop> makeSystemAccessibilityDesktop();

} // namespace vantro
