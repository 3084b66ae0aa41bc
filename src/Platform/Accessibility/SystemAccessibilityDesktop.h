#pragma once

#include "Platform/Accessibility/AccessibilityDesktop.h"

#include <memory>

namespace vantro {

class AtspiAccessibilityDesktop;

// The running desktop's accessibility: AT-SPI over the accessibility bus, asked from a thread of
// its own ("accessibility"), so that no application's answer (slow, hung, huge or hostile) ever
// holds the main thread. The desktop is deleted on that thread when the last holder lets it go.
std::shared_ptr<AccessibilityDesktop> makeSystemAccessibilityDesktop();
// The same, typed for a caller that reads its counters (on its thread, through post()).
std::shared_ptr<AtspiAccessibilityDesktop> makeThreadedAtspiAccessibilityDesktop();

} // namespace vantro
