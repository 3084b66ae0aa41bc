/*
 * Gives access to the X11 connection Qt already holds, and to window ids stored as properties on
 * the root window. The queries wait for the server's reply and pass no place for an error, so a
 * failed request shows up as a null reply and ends as no value or no atom.
 */
#include "Platform/X11/X11Connection.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xtest.h>

#include <cstring>

namespace vantro {

xcb_connection_t* applicationX11Connection()
{
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!application)
        return nullptr;
    // Null when Qt runs on another platform, such as Wayland.
    auto* x11 = application->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

std::optional<bool> applicationX11HasXTest()
{
    xcb_connection_t* connection = applicationX11Connection();
    if (!connection)
        return std::nullopt;
    // The connection caches this reply and owns it, so it must not be freed.
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_test_id);
    return extension && extension->present;
}

xcb_atom_t existingAtom(xcb_connection_t* connection, const char* name)
{
    // The 1 asks for an existing atom only; an unknown name gives none instead of being created on
    // the server.
    const XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

std::optional<xcb_window_t> rootWindowProperty(xcb_connection_t* connection, const char* name)
{
    const xcb_atom_t property = existingAtom(connection, name);
    if (property == XCB_ATOM_NONE)
        return std::nullopt;
    return rootWindowProperty(connection, property);
}

std::optional<xcb_window_t> rootWindowProperty(xcb_connection_t* connection, xcb_atom_t property)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    // Offset and length count units of 32 bits, so 0 and 1 fetch a single window id, 4 bytes.
    const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, property, XCB_ATOM_WINDOW, 0, 1), nullptr));
    if (!reply || reply->type != XCB_ATOM_WINDOW || xcb_get_property_value_length(reply.get()) < 4)
        return std::nullopt;
    const xcb_window_t window = *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
    return window != XCB_WINDOW_NONE ? std::optional(window) : std::nullopt;
}

} // namespace vantro
