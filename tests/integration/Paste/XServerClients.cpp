/*
 * Plays other X clients on connections of their own, so that clipboard changes and server stalls
 * happen at chosen moments. InstantCopier stamps its claim with a fresh server time and then
 * checks that it became owner; a grab() made beforehand is released by take(). ServerGrab grabs
 * and releases on its own thread and reports the outcome through a promise. Both rely on
 * roundTrip, because xcb only queues requests without a reply: waiting for one flushes the queue
 * and shows the earlier requests were handled.
 */
#include "XServerClients.h"

#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>

namespace vantro::test {

namespace {

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

// Waits until the server has handled everything sent so far.
bool roundTrip(xcb_connection_t* c)
{
    // The focus itself is irrelevant: a connection's requests are handled in order, so this reply
    // comes after everything before it. Null means it failed.
    const Reply<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr), &std::free);
    return focus != nullptr;
}

} // namespace

InstantCopier::InstantCopier()
    : m_connection(xcb_connect(nullptr, nullptr))
{
    // xcb_connect returns an object even on failure, so the destructor can still disconnect it;
    // window and atom stay none.
    if (xcb_connection_has_error(m_connection))
        return;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    m_window = xcb_generate_id(m_connection);
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0,
        XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    constexpr char name[] = "CLIPBOARD";
    // sizeof counts the terminating NUL, so the length sent is 10 - 1 = 9.
    const Reply<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, sizeof name - 1, name), nullptr),
        &std::free);
    m_clipboard = atom ? atom->atom : XCB_ATOM_NONE;
}

InstantCopier::~InstantCopier()
{
    xcb_disconnect(m_connection);
}

bool InstantCopier::grab()
{
    if (xcb_connection_has_error(m_connection))
        return false;
    xcb_grab_server(m_connection);
    m_grabbed = roundTrip(m_connection);
    return m_grabbed;
}

bool InstantCopier::owns()
{
    const Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(
            m_connection, xcb_get_selection_owner(m_connection, m_clipboard), nullptr),
        &std::free);
    return owner && owner->owner == m_window;
}

xcb_timestamp_t InstantCopier::take()
{
    const xcb_timestamp_t time = takeHeld();
    if (m_grabbed) {
        xcb_ungrab_server(m_connection);
        // Without this the ungrab could sit in the output buffer and the server would stay held.
        roundTrip(m_connection);
        m_grabbed = false;
    }
    return time;
}

xcb_timestamp_t InstantCopier::takeHeld()
{
    if (xcb_connection_has_error(m_connection) || m_clipboard == XCB_ATOM_NONE)
        return XCB_CURRENT_TIME;
    // The server's time now, from a zero-length append to the window.
    xcb_change_property(
        m_connection, XCB_PROP_MODE_APPEND, m_window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(m_connection);
    xcb_timestamp_t time = XCB_CURRENT_TIME;
    while (time == XCB_CURRENT_TIME) {
        const Reply<xcb_generic_event_t> event(xcb_wait_for_event(m_connection), &std::free);
        if (!event)
            return XCB_CURRENT_TIME;
        // 0x7F drops the SendEvent bit: 0x9C and 0x1C both read as PropertyNotify (28).
        if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY)
            time = reinterpret_cast<const xcb_property_notify_event_t*>(event.get())->time;
    }
    xcb_set_selection_owner(m_connection, m_window, m_clipboard, time);
    // SetSelectionOwner has no reply and a stale time is silently ignored, so ask who owns it.
    return owns() ? time : XCB_CURRENT_TIME;
}

bool InstantCopier::lost()
{
    // A SelectionClear sent before this reply is queued locally by now, so the non-blocking poll
    // finds it.
    roundTrip(m_connection);
    while (xcb_generic_event_t* raw = xcb_poll_for_event(m_connection)) {
        const Reply<xcb_generic_event_t> event(raw, &std::free);
        if ((event->response_type & 0x7F) == XCB_SELECTION_CLEAR)
            m_lost = true;
    }
    return m_lost;
}

ServerGrab::ServerGrab(std::chrono::milliseconds length)
{
    std::promise<bool> grabbed;
    std::future<bool> holding = grabbed.get_future();
    m_thread = std::thread([length, grabbed = std::move(grabbed)]() mutable {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c)) {
            grabbed.set_value(false);
            xcb_disconnect(c);
            return;
        }
        xcb_grab_server(c);
        // Set before the sleep, so the constructor waits for the grab and not for the whole
        // length.
        grabbed.set_value(roundTrip(c));
        std::this_thread::sleep_for(length);
        xcb_ungrab_server(c);
        roundTrip(c);
        xcb_disconnect(c);
    });
    m_held = holding.get();
}

ServerGrab::~ServerGrab()
{
    m_thread.join();
}

} // namespace vantro::test
