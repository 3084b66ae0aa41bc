#include "Platform/Accessibility/SystemAccessibilityDesktop.h"

#include "Platform/Accessibility/AtspiAccessibilityDesktop.h"
#include "Support/EventLoopThread.h"

namespace vantro {

std::shared_ptr<AtspiAccessibilityDesktop> makeThreadedAtspiAccessibilityDesktop()
{
    auto thread = std::make_shared<EventLoopThread>(QStringLiteral("accessibility"));
    auto* desktop = new AtspiAccessibilityDesktop;
    // Before any event of its own runs: the bus is looked for from the new thread.
    thread->adopt(desktop);
    // The handle deletes the desktop on its thread, after the jobs given to it.
    return std::shared_ptr<AtspiAccessibilityDesktop>(
        desktop, [thread](AtspiAccessibilityDesktop*) mutable { thread.reset(); });
}

std::shared_ptr<AccessibilityDesktop> makeSystemAccessibilityDesktop()
{
    return makeThreadedAtspiAccessibilityDesktop();
}

} // namespace vantro
