#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <optional>

namespace vantro {

// Small helpers over the Qt application's own X connection, shared by everything in the
// platform layer that speaks X11 (key grabs, XTest, the active window, its screen).

// The application's X connection; nullptr when it does not run on X11 (offscreen, Wayland).
xcb_connection_t* applicationX11Connection();

// Whether the X server offers the XTEST extension; nothing when not on X11 at all.
std::optional<bool> applicationX11HasXTest();

// A reply from xcb, freed with free() as xcb requires.
struct XcbFree {
    void operator()(void* pointer) const { std::free(pointer); }
};
template <typename T> using XcbReply = std::unique_ptr<T, XcbFree>;

// The atom of `name` if the server knows it, else XCB_ATOM_NONE (never creates one).
xcb_atom_t existingAtom(xcb_connection_t* connection, const char* name);

// A window held in a root-window property such as _NET_ACTIVE_WINDOW, if set.
std::optional<xcb_window_t> rootWindowProperty(xcb_connection_t* connection, const char* name);
std::optional<xcb_window_t> rootWindowProperty(xcb_connection_t* connection, xcb_atom_t property);

} // namespace vantro
