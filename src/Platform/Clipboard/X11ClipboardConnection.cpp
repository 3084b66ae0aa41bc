/*
 * Opens an X connection with blocking round trips in open(), then runs it from the Qt event loop
 * without waiting. The constructor takes the connection out of the Opening and watches its socket;
 * whenReplied() and askTime() queue handlers in two first-in, first-out queues. Reading happens in
 * drain(), which hands on replies and events in the server's order and fails the waiting reply
 * handlers once the connection breaks. serveUntil() stands in for the event loop by alternating
 * drain() with poll().
 */
#include "Platform/Clipboard/X11ClipboardConnection.h"

#include <QSocketNotifier>

#include <xcb/res.h>
#include <xcb/xcbext.h>

#include <poll.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

namespace vantro {

namespace {

constexpr char stampName[] = "VANTRO_TIMESTAMP";

struct Free {
    void operator()(void* pointer) const { std::free(pointer); }
};

// Whether request `a` went out no later than request `b`; sequence numbers wrap.
bool notAfter(unsigned int a, unsigned int b)
{
    // The difference is taken unsigned and read as signed, which holds while the two are less than
    // 2^31 apart: a = 0xFFFFFFFE and b = 2 give -4, so `a` is the earlier although its number is
    // larger. Equal numbers count as not after.
    return static_cast<std::int32_t>(a - b) <= 0;
}

} // namespace

X11ClipboardConnection::Opening::~Opening()
{
    // xcb_connect() never returns null, so a failed connection is also held here and must be
    // released; the pointer is null once the constructor below has taken it.
    if (connection)
        xcb_disconnect(connection);
}

std::shared_ptr<X11ClipboardConnection::Opening> X11ClipboardConnection::open(
    const QByteArray& display, const QList<QByteArray>& names)
{
    auto opening = std::make_shared<Opening>();
    xcb_connection_t* c = xcb_connect(display.isEmpty() ? nullptr : display.constData(), nullptr);
    opening->connection = c;
    // The failed connection is left in the Opening with no atoms, so whoever takes it up sees the
    // failure through failed().
    if (xcb_connection_has_error(c))
        return opening;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    opening->window = xcb_generate_id(c);
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, opening->window, screen->root, 0, 0, 1, 1, 0,
        XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    // Asked together: one wait for all of them.
    xcb_prefetch_extension_data(c, &xcb_res_id);
    xcb_prefetch_maximum_request_length(c);
    QList<xcb_intern_atom_cookie_t> cookies;
    // The stamp goes first, so that taking it off the front below leaves the atoms matching
    // `names` index by index.
    cookies.append(xcb_intern_atom(c, 0, sizeof stampName - 1, stampName));
    for (const QByteArray& name : names)
        cookies.append(xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.constData()));
    for (const xcb_intern_atom_cookie_t cookie : std::as_const(cookies)) {
        const std::unique_ptr<xcb_intern_atom_reply_t, Free> reply(xcb_intern_atom_reply(c, cookie, nullptr));
        opening->atoms.append(reply ? reply->atom : XCB_ATOM_NONE);
    }
    opening->stamp = opening->atoms.takeFirst();
    // Kept by xcb from now on: nothing later waits for them.
    xcb_get_extension_data(c, &xcb_res_id);
    xcb_get_maximum_request_length(c);
    return opening;
}

// The exchange leaves null in the Opening, whose destructor would otherwise close the connection
// now owned here.
X11ClipboardConnection::X11ClipboardConnection(Opening& opening)
    : m_connection(std::exchange(opening.connection, nullptr))
    , m_window(opening.window)
    , m_stamp(opening.stamp)
{
    if (!m_connection || xcb_connection_has_error(m_connection))
        return;
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &X11ClipboardConnection::drain);
    // Whatever came while the connection was being opened.
    drainLater();
}

X11ClipboardConnection::~X11ClipboardConnection()
{
    // The notifier watches xcb's descriptor, so it goes before xcb_disconnect() closes it.
    delete m_notifier;
    m_replies.clear();
    m_timeHandlers.clear();
    if (m_connection)
        xcb_disconnect(m_connection);
}

bool X11ClipboardConnection::failed() const
{
    return !m_connection || xcb_connection_has_error(m_connection) != 0;
}

void X11ClipboardConnection::whenReplied(unsigned int sequence, ReplyHandler handler)
{
    // Register requests in the order they were sent: delivery looks at the front of the queue and
    // stops at the first reply still missing.
    m_replies.push_back({ sequence, std::move(handler) });
    drainLater();
}

void X11ClipboardConnection::askTime(TimeHandler handler)
{
    if (failed())
        return;
    // An empty handler is queued too, so that each PropertyNotify is paired with its own question.
    m_timeHandlers.push_back(std::move(handler));
    // A zero-length append changes nothing but brings back a PropertyNotify stamped with the
    // server's time.
    xcb_change_property(
        m_connection, XCB_PROP_MODE_APPEND, m_window, m_stamp, XCB_ATOM_STRING, 8, 0, nullptr);
    drainLater();
}

void X11ClipboardConnection::drainLater()
{
    // Sending may have read what the server sent meanwhile into xcb's queue, where the
    // socket's readiness no longer announces it; a turn of the event loop picks it up.
    if (m_drainQueued || m_draining)
        return;
    m_drainQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_drainQueued = false;
            drain();
        },
        Qt::QueuedConnection);
}

bool X11ClipboardConnection::deliverReplies(const unsigned int* upTo)
{
    bool delivered = false;
    while (!m_replies.empty() && (!upTo || notAfter(m_replies.front().sequence, *upTo))) {
        void* raw = nullptr;
        xcb_generic_error_t* error = nullptr;
        if (!xcb_poll_for_reply(m_connection, m_replies.front().sequence, &raw, &error))
            break;
        // The error's details are dropped; the handler learns of the failure from the null reply.
        std::free(error);
        const std::unique_ptr<void, Free> reply(raw);
        // The entry is moved out and removed before its handler runs, since the handler may queue
        // further requests.
        const ReplyHandler handler = std::move(m_replies.front().handler);
        m_replies.pop_front();
        delivered = true;
        if (handler)
            handler(reply.get());
    }
    return delivered;
}

void X11ClipboardConnection::dispatch(const xcb_generic_event_t& event)
{
    // The mask strips the top bit, which marks events sent by another client with SendEvent.
    if ((event.response_type & 0x7F) == XCB_PROPERTY_NOTIFY) {
        const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(event);
        if (notify.window == m_window && m_stamp != XCB_ATOM_NONE && notify.atom == m_stamp) {
            if (m_timeHandlers.empty())
                return;
            const TimeHandler handler = std::move(m_timeHandlers.front());
            m_timeHandlers.pop_front();
            if (handler)
                handler(notify.time);
            return;
        }
    }
    if (onEvent)
        onEvent(event);
}

void X11ClipboardConnection::drain()
{
    if (m_draining)
        return;
    m_draining = true;
    // Handlers may send requests, and flushing may read more into xcb's queue, so passes repeat
    // until one hands on nothing.
    for (bool progressed = true; progressed && !failed();) {
        progressed = false;
        while (xcb_generic_event_t* raw = xcb_poll_for_event(m_connection)) {
            const std::unique_ptr<xcb_generic_event_t, Free> event(raw);
            // The replies sent before this event come first.
            const unsigned int before = event->full_sequence;
            // An event with sequence 12 lets the replies to requests 10 and 12 go first, while the
            // reply to 13 waits until after it.
            deliverReplies(&before);
            dispatch(*event);
            progressed = true;
        }
        // The call stands left of the || so that it runs even when events have already set the
        // flag.
        progressed = deliverReplies(nullptr) || progressed;
        xcb_flush(m_connection);
    }
    m_draining = false;
    if (failed())
        failPending();
}

void X11ClipboardConnection::failPending()
{
    // Each handler learns the connection is gone; the time's never come.
    std::deque<PendingReply> replies = std::exchange(m_replies, {});
    m_timeHandlers.clear();
    // The handlers run from the local queue: one that asks again adds to the emptied m_replies and
    // is failed by a later drain().
    for (PendingReply& pending : replies) {
        if (pending.handler)
            pending.handler(nullptr);
    }
}

bool X11ClipboardConnection::serveUntil(
    const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        // Draining comes before the wait because poll() does not see events already in xcb's
        // queue, and because requests must be flushed before their answers can come. done() is
        // checked ahead of failure and deadline, so a result from the last pass still counts.
        drain();
        if (done())
            return true;
        if (failed())
            return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        // The cast above rounds down, so one millisecond is added: 5.7 ms left becomes 5 and waits
        // up to 6, rather than waking just short of the deadline.
        pollfd descriptor { xcb_get_file_descriptor(m_connection), POLLIN, 0 };
        ::poll(&descriptor, 1, static_cast<int>(left.count()) + 1);
    }
}

} // namespace vantro
