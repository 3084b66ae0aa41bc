#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <memory>
#include <optional>

namespace vantro {

class X11ClipboardConnection;

// Asks a running clipboard manager to keep what a window owns on the clipboard (ICCCM
// SAVE_TARGETS): the manager takes the content by asking the owner for it, then answers.
// For the application's end, when the event loop has ended: run() serves the connection
// itself until the answer comes or the deadline passes, the manager's requests being
// answered meanwhile by whoever handles the connection's events.
class X11ClipboardManagerHandOver {
public:
    struct Atoms {
        xcb_atom_t manager = XCB_ATOM_NONE;
        xcb_atom_t saveTargets = XCB_ATOM_NONE;
        // Where the manager's answer is written on our window.
        xcb_atom_t property = XCB_ATOM_NONE;
    };

    X11ClipboardManagerHandOver(X11ClipboardConnection& connection, Atoms atoms);

    // True once a manager has confirmed that it keeps the content; false when none runs, it
    // refuses, or the deadline passes first.
    bool run(std::chrono::steady_clock::time_point deadline);

    // Takes the manager's answer from a SelectionNotify; whether it was one.
    bool answered(const xcb_selection_notify_event_t& notify);

private:
    X11ClipboardConnection& m_connection;
    Atoms m_atoms;
    std::optional<bool> m_confirmed;
};

} // namespace vantro
