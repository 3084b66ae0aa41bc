#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>

namespace vantro {

// The process behind a window of some X client: the X Resource extension's answer for the
// client that created it (any local client), otherwise the _NET_WM_PID of the window or of
// the nearest window above it that carries one (a top-level, for a window-manager-aware
// client). Nothing when neither tells. Asks only the server, a few round trips at most.
std::optional<std::int32_t> x11WindowProcess(xcb_connection_t* connection, xcb_window_t window);

} // namespace vantro
