#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <optional>

namespace vantro {

class X11AtomCache;
class X11ClipboardConnection;

// The process a window belongs to, found as x11WindowProcess() finds it (the X server's own
// record of the client, else _NET_WM_PID on the window or one of its ancestors), but over the
// clipboard's connection without waiting for the server: each question is sent and its
// answer taken up from the event loop.
class X11WindowProcessLookup {
public:
    using Done = std::function<void(std::optional<std::int32_t> process)>;

    X11WindowProcessLookup(X11ClipboardConnection& connection, X11AtomCache& atoms);

    // Hands `done` the process of `window`, or nothing when it cannot be told. Dropped unrun
    // when the connection goes first.
    void find(xcb_window_t window, Done done);

private:
    void askServer(xcb_window_t window, xcb_atom_t pidAtom, Done done);
    void climb(xcb_window_t window, xcb_atom_t pidAtom, int level, Done done);

    X11ClipboardConnection& m_connection;
    X11AtomCache& m_atoms;
};

} // namespace vantro
