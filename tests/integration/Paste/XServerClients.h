#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <thread>

namespace vantro::test {

// A bare X client that takes CLIPBOARD on the calling thread, with a time it asks the server
// for then, and answers no request. Taking is synchronous: no event loop runs meanwhile.
class InstantCopier {
public:
    InstantCopier();
    ~InstantCopier();
    InstantCopier(const InstantCopier&) = delete;
    InstantCopier& operator=(const InstantCopier&) = delete;

    // Holds the server (GrabServer) until the next take(): nobody else's request is handled
    // meanwhile. False when the grab failed.
    bool grab();
    // Takes the clipboard, then lets a grab go; the time it was stamped with, or
    // XCB_CURRENT_TIME when it failed.
    xcb_timestamp_t take();
    // Whether it owns the clipboard now.
    bool owns();
    // Whether someone has taken the clipboard from it since (its SelectionClear has come).
    bool lost();

private:
    xcb_timestamp_t takeHeld();

    xcb_connection_t* m_connection;
    xcb_window_t m_window = XCB_WINDOW_NONE;
    xcb_atom_t m_clipboard = XCB_ATOM_NONE;
    bool m_grabbed = false;
    bool m_lost = false;
};

// Another client holds the X server for `length` (GrabServer) from a thread of its own:
// no other client's request is answered meanwhile. The constructor returns once the grab
// holds; the destructor waits for its end.
class ServerGrab {
public:
    explicit ServerGrab(std::chrono::milliseconds length);
    ~ServerGrab();
    ServerGrab(const ServerGrab&) = delete;
    ServerGrab& operator=(const ServerGrab&) = delete;

    bool held() const { return m_held; }

private:
    std::thread m_thread;
    bool m_held = false;
};

} // namespace vantro::test
