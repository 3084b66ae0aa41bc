/*
 * Picks the screen for floating panels by matching the centre of the active X window against the
 * Qt screens. Every step that yields nothing falls through to the primary screen, so the result is
 * empty only when Qt has no primary screen either.
 */
#include "Platform/Display/X11FocusedScreenLocator.h"
#include "Platform/X11/X11Connection.h"

#include <QGuiApplication>
#include <QScreen>

#include <xcb/xcb.h>

#include <cstring>
#include <memory>

namespace vantro {

namespace {

template <typename T> using Reply = XcbReply<T>;

// The centre of the active window in root coordinates, if the window manager names one.
std::optional<QPoint> activeWindowCentre(xcb_connection_t* connection, xcb_window_t root)
{
    const std::optional<xcb_window_t> active = rootWindowProperty(connection, "_NET_ACTIVE_WINDOW");
    if (!active)
        return std::nullopt;
    const xcb_window_t window = *active;
    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    if (!geometry)
        return std::nullopt;
    // The position in the geometry reply is relative to the parent window, which may be a window
    // manager's frame, so the window's own corner (0, 0) is translated to root coordinates
    // instead.
    Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, window, root, 0, 0), nullptr));
    if (!origin)
        return std::nullopt;
    // An origin of (100, 50) and a size of 800 by 600 give the centre (500, 350).
    return QPoint(origin->dst_x + geometry->width / 2, origin->dst_y + geometry->height / 2);
}

} // namespace

std::optional<QRect> X11FocusedScreenLocator::availableGeometry() const
{
    QScreen* screen = nullptr;
    if (xcb_connection_t* connection = applicationX11Connection()) {
        const xcb_setup_t* setup = xcb_get_setup(connection);
        const xcb_screen_iterator_t roots = xcb_setup_roots_iterator(setup);
        if (roots.rem > 0) {
            if (const std::optional<QPoint> centre = activeWindowCentre(connection, roots.data->root)) {
                // Qt's screen geometry is in device-independent pixels; X11 reports device pixels.
                for (QScreen* candidate : QGuiApplication::screens()) {
                    // Only the size is scaled; the top-left corner is used as it is. A screen at
                    // (1920, 0) of 1280 by 720 with ratio 2 is tested as 2560 by 1440 from the
                    // same corner.
                    const QRect native(candidate->geometry().topLeft(),
                        candidate->geometry().size() * candidate->devicePixelRatio());
                    if (native.contains(*centre)) {
                        screen = candidate;
                        break;
                    }
                }
            }
        }
    }
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return std::nullopt;
    return screen->availableGeometry();
}

} // namespace vantro
