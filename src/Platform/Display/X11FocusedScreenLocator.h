#pragma once

#include "Platform/Display/FocusedScreenLocating.h"

namespace vantro {

// Finds the focused window through the window manager's _NET_ACTIVE_WINDOW and takes the Qt
// screen under that window's centre. Without an X11 connection, an active window, or a screen
// under it, the primary screen is used.
class X11FocusedScreenLocator final : public FocusedScreenLocating {
public:
    std::optional<QRect> availableGeometry() const override;
};

} // namespace vantro
