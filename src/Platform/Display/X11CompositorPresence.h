#pragma once

#include "Platform/Display/CompositorPresence.h"

namespace vantro {

// Asks the X server whether some client owns the compositing-manager selection of the
// application's screen (_NET_WM_CM_S<n>), as every compositing manager does while it runs.
// Asked each time, so a compositor started or stopped later is seen. Away from X11 (Wayland,
// where the display server always composites, or the offscreen platform) it answers true.
class X11CompositorPresence final : public CompositorPresence {
public:
    bool isCompositing() const override;
};

} // namespace vantro
