#pragma once

// Small xcb helpers the application's desktop tests share: atoms, raw properties, the close
// request a window manager sends when the user clicks a window's close button, and whether a
// window shows anything yet.
#include <QByteArray>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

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

} // namespace vantro::test
