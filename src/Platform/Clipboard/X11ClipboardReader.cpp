#include "Platform/Clipboard/X11ClipboardReader.h"

#include "Platform/X11/X11Connection.h"

#include <QList>
#include <QSet>

#include <xcb/xcb.h>

#include <poll.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

namespace vantro {
namespace {

using Clock = std::chrono::steady_clock;

// The most entries of an owner's list of targets that are read: real owners offer a few
// dozen, and every entry costs a question to the server.
constexpr int targetListLimit = 1024;

struct Connection {
    explicit Connection(const QByteArray& display)
        : handle(xcb_connect(display.isEmpty() ? nullptr : display.constData(), nullptr))
    {
    }
    ~Connection() { xcb_disconnect(handle); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    xcb_connection_t* handle;
};

xcb_atom_t intern(xcb_connection_t* c, const char* name)
{
    const XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

class Session {
public:
    Session(xcb_connection_t* connection, Clock::time_point deadline)
        : c(connection)
        , m_deadline(deadline)
    {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        window = xcb_generate_id(c);
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
            XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
        clipboard = intern(c, "CLIPBOARD");
        targets = intern(c, "TARGETS");
        incr = intern(c, "INCR");
        property = intern(c, "VANTRO_CLIPBOARD_READ");
    }

    // The next event that `wanted` accepts; others are dropped. Nothing at the deadline, even
    // when the event is already there: an owner that sends without end, each chunk as soon as
    // the last is taken, always has the next one waiting.
    XcbReply<xcb_generic_event_t> waitFor(const std::function<bool(const xcb_generic_event_t*)>& wanted)
    {
        xcb_flush(c);
        for (;;) {
            if (Clock::now() >= m_deadline)
                return nullptr;
            while (xcb_generic_event_t* raw = xcb_poll_for_event(c)) {
                XcbReply<xcb_generic_event_t> event(raw);
                if (wanted(event.get()))
                    return event;
            }
            if (xcb_connection_has_error(c))
                return nullptr;
            const auto left
                = std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - Clock::now());
            if (left.count() <= 0)
                return nullptr;
            pollfd descriptor { xcb_get_file_descriptor(c), POLLIN, 0 };
            ::poll(&descriptor, 1, static_cast<int>(left.count()) + 1);
        }
    }

    // Asks the owner for `target`; the SelectionNotify answer, or nothing at the deadline.
    XcbReply<xcb_generic_event_t> convert(xcb_atom_t target)
    {
        xcb_convert_selection(c, window, clipboard, target, property, XCB_CURRENT_TIME);
        return waitFor([&](const xcb_generic_event_t* event) {
            if ((event->response_type & 0x7F) != XCB_SELECTION_NOTIFY)
                return false;
            const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event);
            return notify->requestor == window && notify->selection == clipboard && notify->target == target;
        });
    }

    // What the owner put into our property, at most `longs` 32-bit units of it. The property
    // is deleted once read to its end, which also asks an incremental owner for the next chunk.
    XcbReply<xcb_get_property_reply_t> take(uint32_t longs = UINT32_MAX / 4)
    {
        return XcbReply<xcb_get_property_reply_t>(xcb_get_property_reply(
            c, xcb_get_property(c, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, longs), nullptr));
    }

    // The value the owner put into our property, following the incremental protocol when
    // it announces INCR. Nothing when the transfer breaks off or passes the deadline.
    std::optional<ClipboardTarget> receive()
    {
        XcbReply<xcb_get_property_reply_t> reply = take();
        if (!reply || reply->type == XCB_ATOM_NONE)
            return std::nullopt;
        ClipboardTarget result;
        if (reply->type != incr) {
            result.type = atomName(reply->type);
            result.format = reply->format;
            result.bytes = valueOf(reply.get());
            return result;
        }
        // Deleting the INCR property (done by take()) asks the owner for the first chunk.
        for (bool first = true;; first = false) {
            const auto event = waitFor([&](const xcb_generic_event_t* e) {
                if ((e->response_type & 0x7F) != XCB_PROPERTY_NOTIFY)
                    return false;
                const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(e);
                return notify->window == window && notify->atom == property
                    && notify->state == XCB_PROPERTY_NEW_VALUE;
            });
            if (!event)
                return std::nullopt;
            XcbReply<xcb_get_property_reply_t> chunk = take();
            if (!chunk)
                return std::nullopt;
            if (first) {
                result.type = atomName(chunk->type);
                result.format = chunk->format;
            }
            const QByteArray bytes = valueOf(chunk.get());
            if (bytes.isEmpty())
                return result;
            result.bytes.append(bytes);
        }
    }

    static QByteArray valueOf(xcb_get_property_reply_t* reply)
    {
        const int length = xcb_get_property_value_length(reply);
        return QByteArray(static_cast<const char*>(xcb_get_property_value(reply)), length);
    }

    QByteArray atomName(xcb_atom_t atom)
    {
        const XcbReply<xcb_get_atom_name_reply_t> reply(
            xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atom), nullptr));
        if (!reply)
            return {};
        return QByteArray(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()));
    }

    xcb_connection_t* c;
    xcb_window_t window = XCB_WINDOW_NONE;
    xcb_atom_t clipboard = XCB_ATOM_NONE;
    xcb_atom_t targets = XCB_ATOM_NONE;
    xcb_atom_t incr = XCB_ATOM_NONE;
    xcb_atom_t property = XCB_ATOM_NONE;

private:
    Clock::time_point m_deadline;
};

} // namespace

std::optional<ClipboardContents> readX11Clipboard(const QByteArray& display, std::chrono::milliseconds bound)
{
    const Clock::time_point deadline = Clock::now() + bound;
    Connection connection(display);
    if (xcb_connection_has_error(connection.handle))
        return std::nullopt;
    Session session(connection.handle, deadline);
    xcb_connection_t* c = connection.handle;

    const XcbReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, session.clipboard), nullptr));
    if (!owner)
        return std::nullopt;
    if (owner->owner == XCB_WINDOW_NONE)
        return ClipboardContents {};

    const auto listed = session.convert(session.targets);
    if (!listed)
        return std::nullopt;
    if (reinterpret_cast<const xcb_selection_notify_event_t*>(listed.get())->property == XCB_ATOM_NONE)
        return std::nullopt;
    // Only the head of the list is fetched: an owner may list millions of entries, and
    // carrying them all over the connection can cost the whole bound on a busy machine.
    XcbReply<xcb_get_property_reply_t> list = session.take(targetListLimit);
    if (!list || list->format != 32)
        return std::nullopt;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(list.get()));
    const int count = std::min(xcb_get_property_value_length(list.get()) / 4, targetListLimit);

    // Each target once, its name asked with all the others' (one wait in all). An id that is
    // no atom has no name, and nothing can be asked for it.
    QList<xcb_atom_t> distinct;
    QSet<xcb_atom_t> seen;
    for (int i = 0; i < count; ++i) {
        if (!seen.contains(atoms[i])) {
            seen.insert(atoms[i]);
            distinct.append(atoms[i]);
        }
    }
    QList<xcb_get_atom_name_cookie_t> names;
    for (const xcb_atom_t atom : std::as_const(distinct))
        names.append(xcb_get_atom_name(c, atom));
    QList<std::pair<xcb_atom_t, QByteArray>> offered;
    for (qsizetype i = 0; i < distinct.size(); ++i) {
        const XcbReply<xcb_get_atom_name_reply_t> reply(xcb_get_atom_name_reply(c, names[i], nullptr));
        if (!reply)
            continue;
        const QByteArray name(
            xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()));
        if (!isClipboardProtocolTarget(name))
            offered.append({ distinct[i], name });
    }

    ClipboardContents contents;
    for (const auto& [atom, name] : offered) {
        const auto answer = session.convert(atom);
        if (!answer)
            return std::nullopt;
        if (reinterpret_cast<const xcb_selection_notify_event_t*>(answer.get())->property == XCB_ATOM_NONE)
            continue;
        std::optional<ClipboardTarget> target = session.receive();
        if (!target) {
            if (Clock::now() >= deadline)
                return std::nullopt;
            continue;
        }
        target->name = name;
        contents.append(std::move(*target));
    }
    if (!offered.isEmpty() && contents.isEmpty())
        return std::nullopt;
    return contents;
}

} // namespace vantro
