#pragma once

#include "Platform/Display/CompositorPresence.h"

#include <optional>

namespace vantro {

// Asks the X server whether some client owns the compositing-manager selection of the
// application's screen (_NET_WM_CM_S<n>), as every compositing manager does while it runs.
// Asked each time, so a compositor started or stopped later is seen. Away from X11 (Wayland,
// where the display server always composites, or the offscreen platform) it answers true.
class X11CompositorPresence final : public CompositorPresence {
public:
    bool isCompositing() const override;
};

// Whether some client owns the compositing-manager selection of the application's X screen;
// nothing when the application does not run on X11.
std::optional<bool> x11CompositingManagerRunning();

} // namespace vantro
