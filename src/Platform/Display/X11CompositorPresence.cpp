/*
 * Tells whether a compositing manager runs by looking for the owner of a per-screen X selection.
 * The optional result keeps "not on X11" apart from "no owner", and isCompositing() reads the
 * former as true.
 */
#include "Platform/Display/X11CompositorPresence.h"

#include "Platform/X11/X11Connection.h"

#include <cstdlib>
#include <string>

namespace vantro {

bool X11CompositorPresence::isCompositing() const
{
    return x11CompositingManagerRunning().value_or(true);
}

std::optional<bool> x11CompositingManagerRunning()
{
    xcb_connection_t* connection = applicationX11Connection();
    if (!connection)
        return std::nullopt;
    char* host = nullptr;
    int display = 0;
    int screen = 0;
    // With a null name xcb parses DISPLAY: ":0.1" gives screen 1 and so "_NET_WM_CM_S1".
    if (!xcb_parse_display(nullptr, &host, &display, &screen))
        screen = 0;
    // The host string is allocated by the parser and unused here; free accepts the null left by a
    // failed parse.
    std::free(host);
    const std::string selection = "_NET_WM_CM_S" + std::to_string(screen);
    // An atom nobody has ever named has no owner either.
    const xcb_atom_t atom = existingAtom(connection, selection.c_str());
    if (atom == XCB_ATOM_NONE)
        return false;
    const XcbReply<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom), nullptr));
    return reply && reply->owner != XCB_WINDOW_NONE;
}

} // namespace vantro
