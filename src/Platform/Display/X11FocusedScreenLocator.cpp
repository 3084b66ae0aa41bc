#include "Platform/Display/X11FocusedScreenLocator.h"

#include <QGuiApplication>
#include <QScreen>

#include <xcb/xcb.h>

#include <cstring>
#include <memory>

namespace vantro {

namespace {

struct FreeDeleter {
    void operator()(void* pointer) const { std::free(pointer); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

// The centre of the active window in root coordinates, if the window manager names one.
std::optional<QPoint> activeWindowCentre(xcb_connection_t* connection, xcb_window_t root)
{
    static constexpr char name[] = "_NET_ACTIVE_WINDOW";
    Reply<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, std::strlen(name), name), nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return std::nullopt;
    Reply<xcb_get_property_reply_t> property(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr));
    if (!property || property->type != XCB_ATOM_WINDOW || xcb_get_property_value_length(property.get()) < 4)
        return std::nullopt;
    const xcb_window_t window = *static_cast<const xcb_window_t*>(xcb_get_property_value(property.get()));
    if (window == XCB_WINDOW_NONE)
        return std::nullopt;
    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    if (!geometry)
        return std::nullopt;
    Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, window, root, 0, 0), nullptr));
    if (!origin)
        return std::nullopt;
    return QPoint(origin->dst_x + geometry->width / 2, origin->dst_y + geometry->height / 2);
}

} // namespace

std::optional<QRect> X11FocusedScreenLocator::availableGeometry() const
{
    QScreen* screen = nullptr;
    if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
        xcb_connection_t* connection = x11->connection();
        const xcb_setup_t* setup = xcb_get_setup(connection);
        const xcb_screen_iterator_t roots = xcb_setup_roots_iterator(setup);
        if (roots.rem > 0) {
            if (const std::optional<QPoint> centre = activeWindowCentre(connection, roots.data->root)) {
                // Qt's screen geometry is in device-independent pixels; X11 reports device pixels.
                for (QScreen* candidate : QGuiApplication::screens()) {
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
