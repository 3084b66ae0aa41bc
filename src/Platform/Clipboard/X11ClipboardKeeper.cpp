/*
 * Takes the CLIPBOARD selection over from one given window and serves the handed-over bytes until
 * another client takes it or the connection ends. runClipboardKeeper() reads the hand-over, lets
 * keep() work on it and clears it afterwards. keep() runs in a fixed order: intern the atoms,
 * fetch the server's time, take the selection with that time, report on `output`, then pass events
 * to X11SelectionServer. Everything blocks on one thread, with no Qt event loop.
 */
#include "Platform/Clipboard/X11ClipboardKeeper.h"

#include "Platform/Clipboard/ClipboardKeeperHandOver.h"
#include "Platform/Clipboard/X11SelectionServer.h"

#include <xcb/xcb.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <unistd.h>

namespace vantro {

namespace {

struct Free {
    void operator()(void* pointer) const { std::free(pointer); }
};
template <typename T> using Reply = std::unique_ptr<T, Free>;

struct Connection {
    Connection()
        : handle(xcb_connect(nullptr, nullptr))
    {
    }
    // Runs on every return from keep(), a failed connection included, as xcb_connect() never
    // returns null. Copying is disabled because a second owner would disconnect the same handle
    // again.
    ~Connection() { xcb_disconnect(handle); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    xcb_connection_t* handle;
};

// Every name interned with one wait for all of them.
std::vector<xcb_atom_t> intern(xcb_connection_t* c, const std::vector<const std::string*>& names)
{
    std::vector<xcb_intern_atom_cookie_t> cookies;
    cookies.reserve(names.size());
    for (const std::string* name : names)
        cookies.push_back(xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name->size()), name->data()));
    std::vector<xcb_atom_t> atoms;
    atoms.reserve(names.size());
    for (const xcb_intern_atom_cookie_t cookie : cookies) {
        const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookie, nullptr));
        // A refused name keeps its slot as XCB_ATOM_NONE, because keep() finds the atoms by
        // position.
        atoms.push_back(reply ? reply->atom : XCB_ATOM_NONE);
    }
    return atoms;
}

// The server's time now: a zero-length append to our own window changes nothing but comes
// back as a PropertyNotify stamped with it. Nothing else can be pending yet.
std::optional<xcb_timestamp_t> serverTime(xcb_connection_t* c, xcb_window_t window, xcb_atom_t stamp)
{
    // The window must have been created with XCB_EVENT_MASK_PROPERTY_CHANGE, or the loop below
    // would never see the answer.
    xcb_change_property(c, XCB_PROP_MODE_APPEND, window, stamp, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(c);
    while (xcb_generic_event_t* raw = xcb_wait_for_event(c)) {
        const Reply<xcb_generic_event_t> event(raw);
        if ((event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY)
            continue;
        const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(raw);
        if (notify->window == window && notify->atom == stamp)
            return notify->time;
    }
    // xcb_wait_for_event() returns null once the connection has broken.
    return std::nullopt;
}

// Takes the selection from `previous` only: checked and taken while the server serves nobody
// else, so a copy made in between is never replaced.
bool takeFrom(xcb_connection_t* c, xcb_window_t window, xcb_atom_t selection, xcb_window_t previous,
    xcb_timestamp_t time)
{
    // From here to the ungrab the server handles no other client's requests, so the owner cannot
    // change between the check and the take.
    xcb_grab_server(c);
    const Reply<xcb_get_selection_owner_reply_t> before(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
    // An unowned selection is reported as XCB_WINDOW_NONE, so a `previous` of none must not count
    // as a match.
    const bool stillPrevious = before && before->owner == previous && previous != XCB_WINDOW_NONE;
    if (stillPrevious)
        xcb_set_selection_owner(c, window, selection, time);
    // The ungrab needs no flush of its own: waiting for the next reply sends it out together with
    // that query.
    xcb_ungrab_server(c);
    const Reply<xcb_get_selection_owner_reply_t> after(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
    // Setting the owner has no reply, and the server ignores it when `time` is older than the
    // selection's last change, so success is read from the owner afterwards.
    return stillPrevious && after && after->owner == window;
}

bool writeAll(int descriptor, const char* data, std::size_t length)
{
    // A write may take only part: after 4 of 10 bytes, `data` moves on by 4 and 6 remain. An
    // interrupted write is retried, while a result of zero ends the loop as a failure instead of
    // spinning.
    while (length > 0) {
        const ssize_t written = ::write(descriptor, data, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        length -= static_cast<std::size_t>(written);
    }
    return true;
}

// Returns 1 if the selection was not taken, and 0 once it was served, whether it ends by losing
// the selection or the connection.
int keep(ClipboardKeeperHandOver& handOver, int output)
{
    Connection connection;
    xcb_connection_t* c = connection.handle;
    if (xcb_connection_has_error(c))
        return 1;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
        XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);

    const std::string clipboardName = "CLIPBOARD";
    const std::string stampName = "VANTRO_KEEPER_TIMESTAMP";
    std::vector<const std::string*> names { &clipboardName, &stampName };
    for (const ClipboardKeeperHandOver::Target& target : handOver.targets) {
        names.push_back(&target.name);
        // Each target adds two names, its own and its type's, with its own standing in for an
        // empty type. After the two fixed names, target i has its atoms at 2 + 2i and 3 + 2i, so
        // target 1 uses 4 and 5.
        names.push_back(target.type.empty() ? &target.name : &target.type);
    }
    const std::vector<xcb_atom_t> atoms = intern(c, names);
    const xcb_atom_t clipboard = atoms[0];
    const std::optional<xcb_timestamp_t> time = serverTime(c, window, atoms[1]);
    if (clipboard == XCB_ATOM_NONE || !time || !takeFrom(c, window, clipboard, handOver.owner, *time))
        return 1;
    const char ready = 'K';
    // Written after takeFrom() has confirmed ownership, so the byte never announces a failed take.
    writeAll(output, &ready, 1);

    std::vector<X11SelectionServer::Value> values;
    for (std::size_t i = 0; i < handOver.targets.size(); ++i) {
        const ClipboardKeeperHandOver::Target& target = handOver.targets[i];
        // The values hold pointers into the hand-over's bytes, so `handOver` must stay unchanged
        // for as long as the server answers from them.
        values.push_back({ atoms[2 + 2 * i], atoms[3 + 2 * i], target.format, target.bytes.data(),
            target.bytes.size(), false });
    }
    X11SelectionServer server(c, window, clipboard);
    server.serve(std::move(values), *time);
    while (xcb_generic_event_t* raw = xcb_wait_for_event(c)) {
        const Reply<xcb_generic_event_t> event(raw);
        switch (event->response_type & 0x7F) {
        case XCB_SELECTION_REQUEST:
            server.answer(*reinterpret_cast<const xcb_selection_request_event_t*>(raw));
            break;
        case XCB_PROPERTY_NOTIFY:
            server.propertyChanged(*reinterpret_cast<const xcb_property_notify_event_t*>(raw));
            break;
        case XCB_SELECTION_CLEAR: {
            const auto* clear = reinterpret_cast<const xcb_selection_clear_event_t*>(raw);
            // Only the loss of CLIPBOARD by this window ends the serving; any other clear is
            // ignored.
            if (clear->owner == window && clear->selection == clipboard) {
                server.stop();
                return 0;
            }
            break;
        }
        default:
            break;
        }
    }
    // The X server went away: the session has ended.
    server.stop();
    return 0;
}

} // namespace

int runClipboardKeeper(int input, int output)
{
    std::optional<ClipboardKeeperHandOver> handOver = ClipboardKeeperHandOver::read(input);
    // A hand-over that cannot be read or lists no targets ends here, before any connection is
    // opened or the current owner disturbed.
    if (!handOver || handOver->targets.empty())
        return 1;
    const int code = keep(*handOver, output);
    // This must wait until keep() has returned, since its values point into these bytes; it
    // happens for either exit code.
    handOver->clear();
    return code;
}

} // namespace vantro
