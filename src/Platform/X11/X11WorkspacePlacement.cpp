/*
 * Keeps a window on every virtual desktop, or brings it to the current one, by requests to the
 * window manager. Both paths first resolve the window and its atoms through workspaceTarget() and
 * stop when something needed is absent. Placement writes the properties on the window, then sends
 * the same wish as client messages, and can leave an event filter that repeats those messages on
 * exposure. Moving compares desktop numbers first and sends a message only when the window is not
 * already on the current desktop.
 */
#include "Platform/X11/X11WorkspacePlacement.h"

#include "Platform/X11/X11Connection.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

namespace vantro {

void askForEveryWorkspace(QWidget& widget);

namespace {

constexpr std::uint32_t everyDesktop = 0xFFFFFFFF;
constexpr std::uint32_t addState = 1;
constexpr std::uint32_t sourceApplication = 1;

// Queues a client message to the root window with the substructure masks, where a window manager
// listens for such requests. Nothing is flushed here: each caller must call xcb_flush() after its
// last message.
void askWindowManager(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window, xcb_atom_t type,
    const std::array<std::uint32_t, 5>& data)
{
    xcb_client_message_event_t event {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    // Format 32 means five 32-bit words, so both sides of this copy are 20 bytes.
    std::memcpy(event.data.data32, data.data(), sizeof(event.data.data32));
    xcb_send_event(connection, 0, root,
        XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char*>(&event));
}

// Asks once more when the window is next exposed: a window manager ignores requests about a
// window it does not manage yet, and one just shown may not be managed when it is placed.
class AskAgainWhenExposed final : public QObject {
public:
    AskAgainWhenExposed(QWidget& widget, QWindow& window)
        : QObject(&window)
        , m_widget(&widget)
        , m_window(window)
    {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Expose also arrives when a window stops being exposed, hence the isExposed() test.
        // Removing the filter first limits this object to one repeat, and deleteLater() keeps it
        // alive until the handler returns.
        if (watched == &m_window && event->type() == QEvent::Expose && m_window.isExposed()) {
            m_window.removeEventFilter(this);
            deleteLater();
            if (m_widget)
                askForEveryWorkspace(*m_widget);
        }
        return false;
    }

private:
    // Turns null if the widget is destroyed before the exposure, and then nothing is asked. The
    // window is this object's parent, so it needs no such guard.
    QPointer<QWidget> m_widget;
    QWindow& m_window;
};

} // namespace

namespace {

// The window and the atoms both placements need; nothing when there is no X11 window or the
// window manager has no desktops. A window manager without the sticky state (openbox) keeps
// a window on every desktop through the desktop number alone, so sticky may be none.
struct WorkspaceTarget {
    xcb_connection_t* connection;
    xcb_window_t window;
    xcb_atom_t desktop;
    xcb_atom_t state;
    xcb_atom_t sticky;
};

std::optional<WorkspaceTarget> workspaceTarget(QWidget& widget)
{
    xcb_connection_t* connection = applicationX11Connection();
    if (!connection)
        return std::nullopt;
    // winId() creates the native window if there is none yet. The state atom may be XCB_ATOM_NONE
    // as well as sticky, so callers test both before using them.
    const WorkspaceTarget target { connection, static_cast<xcb_window_t>(widget.winId()),
        existingAtom(connection, "_NET_WM_DESKTOP"), existingAtom(connection, "_NET_WM_STATE"),
        existingAtom(connection, "_NET_WM_STATE_STICKY") };
    if (target.window == XCB_WINDOW_NONE || target.desktop == XCB_ATOM_NONE)
        return std::nullopt;
    return target;
}

} // namespace

void askForEveryWorkspace(QWidget& widget)
{
    const std::optional<WorkspaceTarget> target = workspaceTarget(widget);
    if (!target)
        return;
    const auto [connection, window, desktop, state, sticky] = *target;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    askWindowManager(connection, root, window, desktop, { everyDesktop, sourceApplication, 0, 0, 0 });
    // The word order differs between the two messages: the source is the second word for the
    // desktop but the fourth here, after two state slots of which the second is unused.
    if (state != XCB_ATOM_NONE && sticky != XCB_ATOM_NONE)
        askWindowManager(connection, root, window, state, { addState, sticky, 0, sourceApplication, 0 });
    xcb_flush(connection);
}

void moveToCurrentWorkspace(QWidget& widget)
{
    if (!widget.isWindow())
        return;
    const std::optional<WorkspaceTarget> target = workspaceTarget(widget);
    // A missing target also ends up as XCB_ATOM_NONE, so the single test below covers both cases
    // and makes *target valid after it.
    const xcb_atom_t currentDesktop
        = target ? existingAtom(target->connection, "_NET_CURRENT_DESKTOP") : XCB_ATOM_NONE;
    if (currentDesktop == XCB_ATOM_NONE)
        return;
    const auto [connection, window, desktop, state, sticky] = *target;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    // Reads one 32-bit number. An unset property or a failed request gives nothing, and the length
    // test ensures four bytes are there to read.
    const auto cardinal = [connection](xcb_window_t of, xcb_atom_t property) -> std::optional<std::uint32_t> {
        const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, of, property, XCB_ATOM_CARDINAL, 0, 1), nullptr));
        if (!reply || reply->type != XCB_ATOM_CARDINAL || xcb_get_property_value_length(reply.get()) < 4)
            return std::nullopt;
        return *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    };
    const std::optional<std::uint32_t> current = cardinal(root, currentDesktop);
    const std::optional<std::uint32_t> own = cardinal(window, desktop);
    // With current 2, an own desktop of 2 or 0xFFFFFFFF ends here, while 0 or an unset one goes on
    // to the request.
    if (!current || own == current || own == everyDesktop)
        return;
    askWindowManager(connection, root, window, desktop, { *current, sourceApplication, 0, 0, 0 });
    xcb_flush(connection);
}

void placeOnEveryWorkspace(QWidget& widget)
{
    if (!widget.isWindow())
        return;
    const std::optional<WorkspaceTarget> target = workspaceTarget(widget);
    if (!target)
        return;
    const auto [connection, window, desktop, state, sticky] = *target;

    xcb_change_property(
        connection, XCB_PROP_MODE_REPLACE, window, desktop, XCB_ATOM_CARDINAL, 32, 1, &everyDesktop);
    if (state != XCB_ATOM_NONE && sticky != XCB_ATOM_NONE) {
        // The states already set stay; sticky is added once.
        std::vector<xcb_atom_t> states;
        // XCB_PROP_MODE_REPLACE overwrites the whole list, so the present atoms are read first.
        // The value length is in bytes: 12 bytes are three atoms.
        const XcbReply<xcb_get_property_reply_t> current(xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, state, XCB_ATOM_ATOM, 0, 64), nullptr));
        if (current && current->type == XCB_ATOM_ATOM && current->format == 32) {
            const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(current.get()));
            states.assign(atoms, atoms + xcb_get_property_value_length(current.get()) / 4);
        }
        if (std::find(states.begin(), states.end(), sticky) == states.end())
            states.push_back(sticky);
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, state, XCB_ATOM_ATOM, 32,
            static_cast<std::uint32_t>(states.size()), states.data());
    }
    xcb_flush(connection);
    askForEveryWorkspace(widget);
    QWindow* handle = widget.windowHandle();
    if (handle && !handle->findChild<AskAgainWhenExposed*>(QString(), Qt::FindDirectChildrenOnly))
        new AskAgainWhenExposed(widget, *handle);
}

} // namespace vantro
