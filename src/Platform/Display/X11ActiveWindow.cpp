/*
 * Answers which window is active and which processes own windows by reading window properties over
 * the application's X connection. Each public query fetches the connection anew, resolves atoms
 * through the cache in atom(), and turns a missing connection, property or reply into an empty
 * answer. The helpers wrap replies in owning pointers, so early returns leak nothing.
 */
#include "Platform/Display/X11ActiveWindow.h"
#include "Platform/X11/X11Connection.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace vantro {

namespace {

using PropertyReply = std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)>;

// Blocks until the server has answered. The reply is allocated by xcb with malloc, hence free as
// the deleter; a server error gives null, because no error pointer is passed.
PropertyReply replyOf(xcb_connection_t* connection, xcb_get_property_cookie_t cookie)
{
    return PropertyReply(xcb_get_property_reply(connection, cookie, nullptr), &std::free);
}

// The length counts 32-bit units, not bytes, and the 0 after the connection keeps the property
// from being deleted by the read.
PropertyReply readProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
    xcb_atom_t type, std::uint32_t length)
{
    return replyOf(connection, xcb_get_property(connection, 0, window, property, type, 0, length));
}

// The process identifier a _NET_WM_PID reply holds.
std::optional<qint32> processIn(const PropertyReply& reply)
{
    // A property that is absent or of another type than asked for arrives as a reply with an empty
    // value, so the length is checked before four bytes are read.
    if (!reply || xcb_get_property_value_length(reply.get()) < 4)
        return std::nullopt;
    return static_cast<qint32>(*static_cast<const quint32*>(xcb_get_property_value(reply.get())));
}

} // namespace

quint32 X11ActiveWindow::atom(xcb_connection_t* connection, const char* name)
{
    // Atom numbers belong to one server, so a different connection drops everything cached.
    if (connection != m_atomsConnection) {
        m_atoms.clear();
        m_atomsConnection = connection;
    }
    // An atom, once it exists, names the same thing for the whole life of the server; one that
    // does not exist yet may be created by the window manager later, so it is asked again.
    if (const auto known = m_atoms.constFind(name); known != m_atoms.cend())
        return *known;
    const xcb_atom_t found = existingAtom(connection, name);
    if (found != XCB_ATOM_NONE)
        m_atoms.insert(name, found);
    return found;
}

std::optional<quint32> X11ActiveWindow::x11Window(const char* name)
{
    xcb_connection_t* connection = applicationX11Connection();
    if (!connection)
        return std::nullopt;
    const xcb_atom_t property = atom(connection, name);
    if (property == XCB_ATOM_NONE)
        return std::nullopt;
    return rootWindowProperty(connection, property);
}

std::optional<qint32> X11ActiveWindow::frontmostProcessIdentifier()
{
    const std::optional<quint32> window = x11Window("_NET_ACTIVE_WINDOW");
    xcb_connection_t* connection = applicationX11Connection();
    if (!window || !connection)
        return std::nullopt;
    return processIn(
        readProperty(connection, *window, atom(connection, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 1));
}

std::optional<QString> X11ActiveWindow::frontmostWindowClass()
{
    const std::optional<quint32> window = x11Window("_NET_ACTIVE_WINDOW");
    xcb_connection_t* connection = applicationX11Connection();
    if (!window || !connection)
        return std::nullopt;
    // 256 units allow up to 1024 bytes of class text.
    const PropertyReply reply = readProperty(connection, *window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 256);
    if (!reply)
        return std::nullopt;
    // "instance\0class\0": the class is the second string.
    const QByteArray value(static_cast<const char*>(xcb_get_property_value(reply.get())),
        xcb_get_property_value_length(reply.get()));
    // "xterm\0XTerm\0" splits into "xterm", "XTerm" and an empty tail, so index 1 is the class;
    // text without a separator gives one part and no answer.
    const QList<QByteArray> parts = value.split('\0');
    if (parts.size() < 2 || parts[1].isEmpty())
        return std::nullopt;
    return QString::fromUtf8(parts[1]);
}

QList<qint32> X11ActiveWindow::windowOwnerProcesses()
{
    QList<qint32> owners;
    xcb_connection_t* connection = applicationX11Connection();
    if (!connection)
        return owners;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const PropertyReply list
        = readProperty(connection, root, atom(connection, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 4096);
    if (!list)
        return owners;
    const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(list.get()));
    // The length is in bytes and each window id takes four, so 12 bytes are 3 windows; the request
    // above caps the list at 4096.
    const int count = xcb_get_property_value_length(list.get()) / 4;
    const xcb_atom_t pidAtom = atom(connection, "_NET_WM_PID");
    QList<xcb_get_property_cookie_t> cookies;
    // All requests go out before any reply is awaited, so the list costs about one round trip
    // instead of one per window. Every cookie is then redeemed in the loop below.
    for (int i = 0; i < count; ++i)
        cookies.append(xcb_get_property(connection, 0, windows[i], pidAtom, XCB_ATOM_CARDINAL, 0, 1));
    for (const xcb_get_property_cookie_t cookie : cookies) {
        const std::optional<qint32> pid = processIn(replyOf(connection, cookie));
        // Process ids 0 and 1 and negative values are dropped. A process with several windows is
        // listed once, at its first window's place.
        if (pid && *pid > 1 && !owners.contains(*pid))
            owners.append(*pid);
    }
    return owners;
}

} // namespace vantro
