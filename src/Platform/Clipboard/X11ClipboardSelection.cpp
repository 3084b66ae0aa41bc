#include "Platform/Clipboard/X11ClipboardSelection.h"

#include "Platform/Clipboard/X11ClipboardReader.h"
#include "Platform/X11/X11Connection.h"

#include "Support/AwaitSignal.h"
#include "Support/CancellationError.h"

#include <QSocketNotifier>
#include <QTimer>

#include <xcb/xcb.h>

#include <poll.h>

#include <algorithm>
#include <cstring>
#include <stop_token>

namespace vantro {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr qsizetype largestChunk = 256 * 1024;

void zero(ClipboardContents& contents)
{
    for (ClipboardTarget& target : contents)
        target.bytes.fill('\0');
    contents.clear();
}

} // namespace

// A value larger than one request, handed to one requestor in chunks as it deletes the
// property.
struct X11ClipboardSelection::Transfer {
    quint32 type = 0;
    quint8 format = 8;
    QByteArray bytes;
    qsizetype offset = 0;
};

X11ClipboardSelection::X11ClipboardSelection()
    : m_display(qgetenv("DISPLAY"))
    , m_worker(QStringLiteral("clipboard"))
    , m_transfers(std::make_unique<QHash<quint64, Transfer>>())
{
    m_connection = xcb_connect(m_display.isEmpty() ? nullptr : m_display.constData(), nullptr);
    if (xcb_connection_has_error(m_connection))
        return;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    m_window = xcb_generate_id(m_connection);
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0,
        XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(m_connection);
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &X11ClipboardSelection::drain);
}

X11ClipboardSelection::~X11ClipboardSelection()
{
    if (!xcb_connection_has_error(m_connection)) {
        if (m_owning && !m_contents.isEmpty())
            handOver(handOverBound);
    }
    zero(m_contents);
    for (Transfer& transfer : *m_transfers)
        transfer.bytes.fill('\0');
    *m_alive = false;
    Q_EMIT stateChanged();
    delete m_notifier;
    for (void* event : m_queued)
        std::free(event);
    xcb_disconnect(m_connection);
}

quint32 X11ClipboardSelection::atom(const QByteArray& name)
{
    if (const auto found = m_atoms.constFind(name); found != m_atoms.constEnd())
        return *found;
    const XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(m_connection,
        xcb_intern_atom(m_connection, 0, static_cast<uint16_t>(name.size()), name.constData()), nullptr));
    const quint32 value = reply ? reply->atom : XCB_ATOM_NONE;
    if (value != XCB_ATOM_NONE) {
        m_atoms.insert(name, value);
        m_names.insert(value, name);
    }
    return value;
}

QByteArray X11ClipboardSelection::atomName(quint32 value)
{
    if (const auto found = m_names.constFind(value); found != m_names.constEnd())
        return *found;
    const XcbReply<xcb_get_atom_name_reply_t> reply(
        xcb_get_atom_name_reply(m_connection, xcb_get_atom_name(m_connection, value), nullptr));
    if (!reply)
        return {};
    const QByteArray name(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()));
    m_atoms.insert(name, value);
    m_names.insert(value, name);
    return name;
}

quint32 X11ClipboardSelection::serverTime()
{
    // A zero-length append changes nothing but brings back a PropertyNotify stamped with
    // the server's time. Only the server is involved, so the wait is short.
    const quint32 stamp = atom("VANTRO_TIMESTAMP");
    xcb_change_property(m_connection, XCB_PROP_MODE_APPEND, m_window, stamp, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(m_connection);
    while (xcb_generic_event_t* event = xcb_wait_for_event(m_connection)) {
        if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY) {
            const auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
            if (notify->window == m_window && notify->atom == stamp) {
                const quint32 time = notify->time;
                std::free(event);
                return time;
            }
        }
        m_queued.push_back(event);
    }
    return XCB_CURRENT_TIME;
}

QCoro::Task<std::optional<ClipboardContents>> X11ClipboardSelection::read()
{
    if (xcb_connection_has_error(m_connection))
        co_return std::nullopt;
    if (m_owning && owns(m_serial)) {
        // A copy: co_return moves from whatever lvalue it is given, members included.
        ClipboardContents copy = m_contents;
        co_return copy;
    }
    {
        // An empty clipboard needs no reader of its own: one question to the server says so.
        const XcbReply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
            m_connection, xcb_get_selection_owner(m_connection, atom("CLIPBOARD")), nullptr));
        QMetaObject::invokeMethod(this, &X11ClipboardSelection::drain, Qt::QueuedConnection);
        if (owner && owner->owner == XCB_WINDOW_NONE)
            co_return ClipboardContents {};
    }
    const QByteArray display = m_display;
    co_return co_await m_worker.run<std::optional<ClipboardContents>>(
        [display] { return readX11Clipboard(display, readBound); });
}

std::optional<qint64> X11ClipboardSelection::own(ClipboardContents contents, QSet<QByteArray> deliveryTargets)
{
    if (xcb_connection_has_error(m_connection))
        return std::nullopt;
    const quint32 clipboard = atom("CLIPBOARD");
    const quint32 time = serverTime();
    xcb_set_selection_owner(m_connection, m_window, clipboard, time);
    const XcbReply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        m_connection, xcb_get_selection_owner(m_connection, clipboard), nullptr));
    QMetaObject::invokeMethod(this, &X11ClipboardSelection::drain, Qt::QueuedConnection);
    if (!owner || owner->owner != m_window) {
        zero(contents);
        if (m_owning)
            lose();
        return std::nullopt;
    }
    zero(m_contents);
    m_contents = std::move(contents);
    m_deliveryTargets = std::move(deliveryTargets);
    m_owning = true;
    m_ownedSince = time;
    ++m_serial;
    QMetaObject::invokeMethod(this, &X11ClipboardSelection::stateChanged, Qt::QueuedConnection);
    return m_serial;
}

bool X11ClipboardSelection::owns(qint64 serial)
{
    if (!m_owning || serial != m_serial || xcb_connection_has_error(m_connection))
        return false;
    // The server knows before our queue does: someone may have taken the clipboard a moment
    // ago and their SelectionClear not be read yet.
    const XcbReply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        m_connection, xcb_get_selection_owner(m_connection, atom("CLIPBOARD")), nullptr));
    QMetaObject::invokeMethod(this, &X11ClipboardSelection::drain, Qt::QueuedConnection);
    if (owner && owner->owner == m_window)
        return true;
    lose();
    return false;
}

QCoro::Task<bool> X11ClipboardSelection::fetched(qint64 serial, std::chrono::milliseconds bound)
{
    const std::shared_ptr<bool> alive = m_alive;
    // The wait resumes on a later turn of the event loop, never inside the emission.
    std::stop_source expiry;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&expiry] { expiry.request_stop(); });
    timer.start(bound);
    for (;;) {
        if (!*alive)
            co_return false;
        if (m_fetchedSerial >= serial)
            co_return true;
        if (!m_owning || serial != m_serial || expiry.stop_requested())
            co_return false;
        try {
            co_await awaitSignal(this, &X11ClipboardSelection::stateChanged, expiry.get_token());
        } catch (const CancellationError&) {
            // Expired, or this object is going: the checks above tell which.
        }
    }
}

void X11ClipboardSelection::release(qint64 serial)
{
    if (!owns(serial))
        return;
    xcb_set_selection_owner(m_connection, XCB_WINDOW_NONE, atom("CLIPBOARD"), serverTime());
    xcb_flush(m_connection);
    lose();
}

bool X11ClipboardSelection::handOver(std::chrono::milliseconds bound)
{
    if (!m_owning || m_contents.isEmpty() || xcb_connection_has_error(m_connection))
        return false;
    const quint32 manager = atom("CLIPBOARD_MANAGER");
    const XcbReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, manager), nullptr));
    if (!owner || owner->owner == XCB_WINDOW_NONE)
        return false;
    m_handOverConfirmed.reset();
    xcb_convert_selection(
        m_connection, m_window, manager, atom("SAVE_TARGETS"), atom("VANTRO_SAVE_TARGETS"), serverTime());
    xcb_flush(m_connection);
    const SteadyClock::time_point deadline = SteadyClock::now() + bound;
    while (!m_handOverConfirmed && !xcb_connection_has_error(m_connection)) {
        drain();
        if (m_handOverConfirmed)
            break;
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
        if (left.count() <= 0)
            break;
        pollfd descriptor { xcb_get_file_descriptor(m_connection), POLLIN, 0 };
        ::poll(&descriptor, 1, static_cast<int>(left.count()) + 1);
    }
    return m_handOverConfirmed.value_or(false);
}

void X11ClipboardSelection::drain()
{
    if (xcb_connection_has_error(m_connection))
        return;
    for (;;) {
        void* event = nullptr;
        if (!m_queued.empty()) {
            event = m_queued.front();
            m_queued.pop_front();
        } else {
            event = xcb_poll_for_event(m_connection);
        }
        if (!event)
            break;
        handle(event);
        std::free(event);
    }
    xcb_flush(m_connection);
}

void X11ClipboardSelection::handle(const void* raw)
{
    const auto* event = static_cast<const xcb_generic_event_t*>(raw);
    switch (event->response_type & 0x7F) {
    case XCB_SELECTION_REQUEST:
        answer(event);
        break;
    case XCB_SELECTION_CLEAR: {
        const auto* clear = reinterpret_cast<const xcb_selection_clear_event_t*>(event);
        if (clear->owner == m_window && clear->selection == atom("CLIPBOARD") && m_owning
            && (clear->time == XCB_CURRENT_TIME || clear->time >= m_ownedSince))
            lose();
        break;
    }
    case XCB_PROPERTY_NOTIFY: {
        const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (notify->state == XCB_PROPERTY_DELETE)
            continueTransfer(notify->window, notify->atom);
        break;
    }
    case XCB_SELECTION_NOTIFY: {
        const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event);
        if (notify->requestor == m_window && notify->selection == atom("CLIPBOARD_MANAGER"))
            m_handOverConfirmed = notify->property != XCB_ATOM_NONE;
        break;
    }
    default:
        break;
    }
}

void X11ClipboardSelection::answer(const void* raw)
{
    const auto& request = *static_cast<const xcb_selection_request_event_t*>(raw);
    const quint32 property = request.property != XCB_ATOM_NONE ? request.property : request.target;
    bool served = m_owning && request.owner == m_window && request.selection == atom("CLIPBOARD")
        && (request.time == XCB_CURRENT_TIME || request.time >= m_ownedSince);
    if (served && request.target == atom("MULTIPLE")) {
        // A list of (target, property) pairs on the requestor; a pair we cannot serve gets
        // its property replaced by None.
        const XcbReply<xcb_get_property_reply_t> pairs(xcb_get_property_reply(m_connection,
            xcb_get_property(
                m_connection, 0, request.requestor, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 65536),
            nullptr));
        served = pairs && pairs->format == 32;
        if (served) {
            QList<quint32> list(xcb_get_property_value_length(pairs.get()) / 4);
            std::memcpy(list.data(), xcb_get_property_value(pairs.get()), list.size() * 4);
            for (qsizetype i = 0; i + 1 < list.size(); i += 2) {
                if (!convert(request.requestor, list[i], list[i + 1]))
                    list[i + 1] = XCB_ATOM_NONE;
            }
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, request.requestor, property, pairs->type,
                32, static_cast<uint32_t>(list.size()), list.constData());
        }
    } else if (served) {
        served = convert(request.requestor, request.target, property);
    }
    xcb_selection_notify_event_t notify {};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = served ? property : XCB_ATOM_NONE;
    xcb_send_event(
        m_connection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
    xcb_flush(m_connection);
}

bool X11ClipboardSelection::convert(quint32 requestor, quint32 target, quint32 property)
{
    const QByteArray name = atomName(target);
    if (name == "TARGETS") {
        QList<quint32> offered { atom("TARGETS"), atom("TIMESTAMP"), atom("MULTIPLE") };
        for (const ClipboardTarget& content : m_contents)
            offered.append(atom(content.name));
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_ATOM, 32,
            static_cast<uint32_t>(offered.size()), offered.constData());
        return true;
    }
    if (name == "TIMESTAMP") {
        xcb_change_property(
            m_connection, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_INTEGER, 32, 1, &m_ownedSince);
        return true;
    }
    const auto found = std::find_if(m_contents.cbegin(), m_contents.cend(),
        [&](const ClipboardTarget& content) { return content.name == name; });
    if (found == m_contents.cend() || isClipboardProtocolTarget(name))
        return false;
    const quint8 format = found->format == 16 || found->format == 32 ? found->format : 8;
    const quint32 type = atom(found->type.isEmpty() ? found->name : found->type);
    const qsizetype limit = std::min<qsizetype>(
        largestChunk, static_cast<qsizetype>(xcb_get_maximum_request_length(m_connection)) * 4 - 64);
    if (found->bytes.size() > limit) {
        // Too large for one request: announce the size, then hand out a chunk each time the
        // requestor deletes the property.
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(m_connection, requestor, XCB_CW_EVENT_MASK, &mask);
        const uint32_t size = static_cast<uint32_t>(found->bytes.size());
        xcb_change_property(
            m_connection, XCB_PROP_MODE_REPLACE, requestor, property, atom("INCR"), 32, 1, &size);
        m_transfers->insert(
            (quint64(requestor) << 32) | property, Transfer { type, format, found->bytes, 0 });
    } else {
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, requestor, property, type, format,
            static_cast<uint32_t>(found->bytes.size() / (format / 8)), found->bytes.constData());
    }
    if (m_deliveryTargets.contains(name) && m_fetchedSerial < m_serial) {
        m_fetchedSerial = m_serial;
        QMetaObject::invokeMethod(this, &X11ClipboardSelection::stateChanged, Qt::QueuedConnection);
    }
    return true;
}

void X11ClipboardSelection::continueTransfer(quint32 window, quint32 property)
{
    const auto found = m_transfers->find((quint64(window) << 32) | property);
    if (found == m_transfers->end())
        return;
    Transfer& transfer = *found;
    const qsizetype unit = transfer.format / 8;
    const qsizetype length = std::min(largestChunk / unit * unit, transfer.bytes.size() - transfer.offset);
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, property, transfer.type, transfer.format,
        static_cast<uint32_t>(length / unit), transfer.bytes.constData() + transfer.offset);
    transfer.offset += length;
    xcb_flush(m_connection);
    // The empty chunk that ends the transfer has just been written.
    if (length == 0) {
        transfer.bytes.fill('\0');
        m_transfers->erase(found);
    }
}

void X11ClipboardSelection::lose()
{
    m_owning = false;
    zero(m_contents);
    m_deliveryTargets.clear();
    QMetaObject::invokeMethod(this, &X11ClipboardSelection::stateChanged, Qt::QueuedConnection);
}

} // namespace vantro
