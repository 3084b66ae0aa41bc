#include "Platform/Keyboard/X11PasteGuard.h"

#include "Platform/X11/X11Connection.h"

#include <xcb/xcb.h>

namespace vantro {

namespace {

// Deeper than any toolkit nests its windows; a walk past it has met a loop or a storm of
// windows and gives up.
constexpr int windowDepthLimit = 64;

// The window the keyboard's keys reach when the focus follows the pointer: the deepest window
// under it. Nothing without an answer.
std::optional<xcb_window_t> windowUnderPointer(xcb_connection_t* connection, xcb_window_t root)
{
    xcb_window_t window = root;
    for (int depth = 0; depth < windowDepthLimit; ++depth) {
        XcbReply<xcb_query_pointer_reply_t> pointer(
            xcb_query_pointer_reply(connection, xcb_query_pointer(connection, window), nullptr));
        if (!pointer)
            return std::nullopt;
        if (pointer->child == XCB_NONE)
            return window;
        window = pointer->child;
    }
    return std::nullopt;
}

// Whether `window` is `ancestor` or lies inside it; nothing without an answer.
std::optional<bool> inside(xcb_connection_t* connection, xcb_window_t window, xcb_window_t ancestor)
{
    for (int depth = 0; depth < windowDepthLimit; ++depth) {
        if (window == ancestor)
            return true;
        XcbReply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
        if (!tree)
            return std::nullopt;
        if (tree->parent == XCB_NONE || window == tree->root)
            return false;
        window = tree->parent;
    }
    return std::nullopt;
}

std::optional<xcb_window_t> rootOf(xcb_connection_t* connection, xcb_window_t window)
{
    XcbReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    return geometry ? std::optional(geometry->root) : std::nullopt;
}

} // namespace

std::optional<PasteKeysOutcome> x11PasteGuardRefusal(
    xcb_connection_t* connection, const PasteGuard& guard, xcb_atom_t clipboard)
{
    // Both questions go out before either answer is awaited.
    const xcb_get_input_focus_cookie_t focusCookie = xcb_get_input_focus(connection);
    std::optional<xcb_get_selection_owner_cookie_t> ownerCookie;
    if (guard.clipboardOwner)
        ownerCookie = xcb_get_selection_owner(connection, clipboard);
    XcbReply<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(connection, focusCookie, nullptr));
    XcbReply<xcb_get_selection_owner_reply_t> owner(
        ownerCookie ? xcb_get_selection_owner_reply(connection, *ownerCookie, nullptr) : nullptr);
    if (!focus || (ownerCookie && !owner))
        return PasteKeysOutcome::failed;
    if (owner && (clipboard == XCB_ATOM_NONE || owner->owner != *guard.clipboardOwner))
        return PasteKeysOutcome::clipboardTaken;
    if (!guard.window)
        return std::nullopt;
    // No focus at all: the keys would reach nobody.
    if (focus->focus == XCB_NONE)
        return PasteKeysOutcome::focusElsewhere;
    std::optional<xcb_window_t> reached = focus->focus;
    if (focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT) {
        const std::optional<xcb_window_t> root = rootOf(connection, *guard.window);
        reached = root ? windowUnderPointer(connection, *root) : std::nullopt;
    }
    const std::optional<bool> there = reached ? inside(connection, *reached, *guard.window) : std::nullopt;
    if (!there)
        return PasteKeysOutcome::failed;
    return *there ? std::nullopt : std::optional(PasteKeysOutcome::focusElsewhere);
}

} // namespace vantro
