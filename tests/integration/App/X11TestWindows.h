#pragma once

// Small xcb helpers the application's desktop tests share: atoms, raw properties, the close
// request a window manager sends when the user clicks a window's close button, whether a window
// shows anything yet, and the window tree with the application's tray icon in it.
#include <QByteArray>
#include <QRect>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace vantro::test {

template <typename T> using XcbReply = std::unique_ptr<T, decltype(&free)>;

inline xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    XcbReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr), &free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The first KiB of a window property's bytes; empty when it is unset.
inline QByteArray propertyBytes(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
{
    XcbReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, 1024), nullptr), &free);
    if (!reply || xcb_get_property_value_length(reply.get()) <= 0)
        return {};
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
        xcb_get_property_value_length(reply.get()));
}

// What a window manager sends when the user clicks the close button.
inline void askToClose(xcb_connection_t* c, xcb_window_t window)
{
    xcb_client_message_event_t event {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom(c, "WM_PROTOCOLS");
    event.data.data32[0] = atom(c, "WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    xcb_flush(c);
}

// Whether the window's pixels show more than one colour: a mapped window the application has
// not drawn yet shows only its background, and Qt puts a whole painted frame on the screen at
// once. False while the window is not viewable.
inline bool windowShowsContent(xcb_connection_t* c, xcb_window_t window, uint16_t width, uint16_t height)
{
    XcbReply<xcb_get_image_reply_t> reply(
        xcb_get_image_reply(
            c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, width, height, ~0u), nullptr),
        &free);
    if (!reply)
        return false;
    const uint8_t* pixels = xcb_get_image_data(reply.get());
    const int length = xcb_get_image_data_length(reply.get());
    // Z pixmaps of the depths a test server offers are 32 bits a pixel.
    for (int i = 4; i + 4 <= length; i += 4) {
        if (std::memcmp(pixels + i, pixels, 3) != 0)
            return true;
    }
    return false;
}

struct TreeWindow {
    xcb_window_t id = 0;
    QRect geometry; // in root coordinates
    bool viewable = false;
    bool topLevel = false; // a child of the root window
};

// Every window below `parent`, depth first, with its geometry in root coordinates.
inline void collectWindows(xcb_connection_t* c, xcb_window_t root, xcb_window_t parent, std::vector<TreeWindow>& out)
{
    XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, parent), nullptr), &free);
    if (!tree)
        return;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        const xcb_window_t child = children[i];
        XcbReply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(c, xcb_get_geometry(c, child), nullptr), &free);
        XcbReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, child), nullptr), &free);
        XcbReply<xcb_translate_coordinates_reply_t> origin(
            xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, child, root, 0, 0), nullptr),
            &free);
        if (geometry && attributes && origin) {
            out.push_back({ child, QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height),
                attributes->map_state == XCB_MAP_STATE_VIEWABLE, parent == root });
        }
        collectWindows(c, root, child, out);
    }
}

// The application's icon, embedded in a tray host: a mapped, icon-sized window of the
// application's class inside another client's window.
inline std::optional<TreeWindow> embeddedTrayIcon(xcb_connection_t* c, xcb_window_t root)
{
    std::vector<TreeWindow> all;
    collectWindows(c, root, root, all);
    for (const TreeWindow& window : all) {
        if (!window.viewable || window.geometry.width() > 64 || window.geometry.height() > 64)
            continue;
        XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, window.id), nullptr), &free);
        if (!tree || tree->parent == root)
            continue;
        if (propertyBytes(c, window.id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING).toLower().contains("vantro"))
            return window;
    }
    return std::nullopt;
}

} // namespace vantro::test
