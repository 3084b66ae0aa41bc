/*
 * Looks up the process id behind a window with calls that wait for the server. clientProcess()
 * asks the X Resource extension, and only when it yields nothing does windowManagerProcess() read
 * _NET_WM_PID, climbing from the window towards the root. Both treat a failed reply or a number
 * not above zero as no answer, so the caller gets an empty result instead of an error.
 */
#include "Platform/Clipboard/X11WindowProcess.h"

#include <xcb/res.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace vantro {

namespace {

struct Free {
    void operator()(void* pointer) const { std::free(pointer); }
};
template <typename T> using Reply = std::unique_ptr<T, Free>;

// Windows sit only a few levels below the root; a deeper walk means something is wrong.
constexpr int levelLimit = 16;

std::optional<std::int32_t> clientProcess(xcb_connection_t* c, xcb_window_t window)
{
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_res_id);
    if (!extension || !extension->present)
        return std::nullopt;
    xcb_res_client_id_spec_t spec { window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID };
    const Reply<xcb_res_query_client_ids_reply_t> reply(
        xcb_res_query_client_ids_reply(c, xcb_res_query_client_ids(c, 1, &spec), nullptr));
    if (!reply)
        return std::nullopt;
    for (xcb_res_client_id_value_iterator_t ids = xcb_res_query_client_ids_ids_iterator(reply.get()); ids.rem;
         xcb_res_client_id_value_next(&ids)) {
        // The length is in bytes, so 4 means exactly one 32-bit value to read.
        if ((ids.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) && ids.data->length == 4) {
            const std::int32_t pid = static_cast<std::int32_t>(*xcb_res_client_id_value_value(ids.data));
            if (pid > 0)
                return pid;
        }
    }
    return std::nullopt;
}

std::optional<std::int32_t> windowManagerProcess(xcb_connection_t* c, xcb_window_t window)
{
    constexpr char name[] = "_NET_WM_PID";
    // The 1 asks for the atom only if it exists already: if nobody has interned the name, no
    // window can carry the property and the walk is pointless.
    const Reply<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof name - 1, name), nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return std::nullopt;
    xcb_window_t current = window;
    for (int level = 0; level < levelLimit && current != XCB_WINDOW_NONE; ++level) {
        // Both requests are sent before either reply is awaited, so a level costs one round trip
        // and not two.
        const xcb_get_property_cookie_t property
            = xcb_get_property(c, 0, current, atom->atom, XCB_ATOM_CARDINAL, 0, 1);
        const xcb_query_tree_cookie_t tree = xcb_query_tree(c, current);
        const Reply<xcb_get_property_reply_t> pid(xcb_get_property_reply(c, property, nullptr));
        const Reply<xcb_query_tree_reply_t> parent(xcb_query_tree_reply(c, tree, nullptr));
        if (pid && pid->format == 32 && xcb_get_property_value_length(pid.get()) == 4) {
            std::int32_t value = 0;
            std::memcpy(&value, xcb_get_property_value(pid.get()), 4);
            if (value > 0)
                return value;
        }
        // The root itself is not read on the way up. If the walk started at the root, its parent
        // is None and the loop condition ends it.
        if (!parent || parent->parent == parent->root)
            break;
        current = parent->parent;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::int32_t> x11WindowProcess(xcb_connection_t* connection, xcb_window_t window)
{
    if (window == XCB_WINDOW_NONE || xcb_connection_has_error(connection))
        return std::nullopt;
    // The server's own record goes first, since the property holds whatever the client chose to
    // write there.
    if (const std::optional<std::int32_t> pid = clientProcess(connection, window))
        return pid;
    return windowManagerProcess(connection, window);
}

} // namespace vantro
