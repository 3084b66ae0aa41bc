#include "Platform/Clipboard/X11ClipboardSelection.h"

#include "Platform/Clipboard/ClipboardKeeperLaunch.h"
#include "Platform/Clipboard/X11ClipboardReader.h"
#include "Platform/Clipboard/X11SelectionServer.h"
#include "Platform/Clipboard/X11WindowProcess.h"
#include "Platform/X11/X11Connection.h"

#include "Support/AwaitSignal.h"
#include "Support/CancellationError.h"
#include "Support/SecureZero.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QTimer>

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <poll.h>

#include <cstring>
#include <stop_token>

namespace vantro {

namespace {

Q_LOGGING_CATEGORY(clipboardLog, "vantro.clipboard")

using SteadyClock = std::chrono::steady_clock;

// Interned names kept; past this many the cache starts afresh (a hostile owner may offer
// any number of distinct names).
constexpr qsizetype atomCacheLimit = 512;
// Requestor windows whose process is remembered within one ownership.
constexpr qsizetype requestorCacheLimit = 256;

void zero(ClipboardContents& contents)
{
    for (ClipboardTarget& target : contents)
        secureZero(target.bytes);
    contents.clear();
}

} // namespace

QString X11ClipboardSelection::installedKeeperProgram()
{
    if (!QCoreApplication::instance())
        return {};
    const QString directory = QCoreApplication::applicationDirPath();
    for (const QString& candidate :
        { directory + QStringLiteral("/../libexec/vantro/vantro-clipboard-keeper"),
            directory + QStringLiteral("/vantro-clipboard-keeper") }) {
        const QFileInfo file(candidate);
        if (file.isFile() && file.isExecutable())
            return file.canonicalFilePath();
    }
    return {};
}

X11ClipboardSelection::X11ClipboardSelection(QString keeperProgram)
    : m_display(qgetenv("DISPLAY"))
    , m_keeperProgram(std::move(keeperProgram))
    , m_worker(QStringLiteral("clipboard"))
{
    m_connection = xcb_connect(m_display.isEmpty() ? nullptr : m_display.constData(), nullptr);
    if (xcb_connection_has_error(m_connection))
        return;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    m_window = xcb_generate_id(m_connection);
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0,
        XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    const QList<quint32> protocol = atoms(
        { "CLIPBOARD", "CLIPBOARD_MANAGER", "SAVE_TARGETS", "VANTRO_SAVE_TARGETS", "VANTRO_TIMESTAMP" });
    m_clipboard = protocol[0];
    m_clipboardManager = protocol[1];
    m_saveTargets = protocol[2];
    m_saveProperty = protocol[3];
    m_stamp = protocol[4];
    // What every paste needs, asked now rather than during the first one.
    atoms(plainTextTargetNames());
    server();
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &X11ClipboardSelection::drain);
    // The quit is the moment to hand on: a paste still waiting then keeps this object alive
    // past the application's end, and its destructor would never run.
    if (QCoreApplication* application = QCoreApplication::instance()) {
        connect(application, &QCoreApplication::aboutToQuit, this, [this] {
            m_quitting = true;
            keepUserContent();
        });
    }
}

X11ClipboardSelection::~X11ClipboardSelection()
{
    keepUserContent();
    if (m_server)
        m_server->stop();
    zero(m_contents);
    *m_alive = false;
    Q_EMIT stateChanged();
    delete m_notifier;
    for (void* event : m_queued)
        std::free(event);
    m_server.reset();
    xcb_disconnect(m_connection);
}

void X11ClipboardSelection::keepUserContent()
{
    // Only the user's own content outlives us; a paste's text never does.
    if (xcb_connection_has_error(m_connection) || !m_owning || m_delivery || m_contents.isEmpty()
        || !owns(m_serial))
        return;
    if (handOver(handOverBound))
        return;
    const SteadyClock::time_point launched = SteadyClock::now();
    if (!launchClipboardKeeper(m_keeperProgram, m_window, m_contents, keeperBound)) {
        qCWarning(clipboardLog)
            << "the clipboard keeper did not take the clipboard after"
            << std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - launched).count()
            << "ms; the copy ends with the application";
    }
}

X11SelectionServer& X11ClipboardSelection::server()
{
    if (!m_server) {
        m_server = std::make_unique<X11SelectionServer>(m_connection, m_window, m_clipboard);
        m_server->countsAsDelivery = [this](xcb_window_t requestor) { return countsAsDelivery(requestor); };
        m_server->delivered = [this] { delivered(); };
    }
    return *m_server;
}

QList<quint32> X11ClipboardSelection::atoms(const QList<QByteArray>& names)
{
    QList<quint32> result(names.size(), XCB_ATOM_NONE);
    QList<std::pair<qsizetype, xcb_intern_atom_cookie_t>> asked;
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (const auto found = m_atoms.constFind(names[i]); found != m_atoms.constEnd())
            result[i] = *found;
        else
            asked.append({ i,
                xcb_intern_atom(
                    m_connection, 0, static_cast<uint16_t>(names[i].size()), names[i].constData()) });
    }
    if (m_atoms.size() + asked.size() > atomCacheLimit)
        m_atoms.clear();
    for (const auto& [index, cookie] : asked) {
        const XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(m_connection, cookie, nullptr));
        if (reply && reply->atom != XCB_ATOM_NONE) {
            result[index] = reply->atom;
            m_atoms.insert(names[index], reply->atom);
        }
    }
    return result;
}

void X11ClipboardSelection::askServerTime()
{
    // A zero-length append changes nothing but brings back a PropertyNotify stamped with
    // the server's time.
    if (m_timeAsked)
        return;
    xcb_change_property(
        m_connection, XCB_PROP_MODE_APPEND, m_window, m_stamp, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(m_connection);
    m_timeAsked = true;
}

bool X11ClipboardSelection::tookServerTime(const void* raw)
{
    const auto* notify = static_cast<const xcb_property_notify_event_t*>(raw);
    if (notify->window != m_window || notify->atom != m_stamp)
        return false;
    m_timeAsked = false;
    m_askedTime = AskedTime { notify->time, SteadyClock::now() };
    return true;
}

quint32 X11ClipboardSelection::serverTime(bool* askedAhead)
{
    // A time asked for ahead (as a paste began) is taken while it is fresh; a taking of the
    // clipboard stamped with it fails if someone else took it since (own() then tries again).
    if (m_askedTime && SteadyClock::now() - m_askedTime->received < askedTimeFreshness) {
        const quint32 time = m_askedTime->time;
        m_askedTime.reset();
        if (askedAhead)
            *askedAhead = true;
        return time;
    }
    m_askedTime.reset();
    // Otherwise it is waited for here. Only the server is involved, so the wait is short.
    askServerTime();
    while (xcb_generic_event_t* event = xcb_wait_for_event(m_connection)) {
        if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY && tookServerTime(event)) {
            std::free(event);
            const quint32 time = m_askedTime->time;
            m_askedTime.reset();
            return time;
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
    // A paste takes the clipboard right after reading it: the time for that is asked now and
    // arrives while the reader works, so the taking waits for nothing.
    askServerTime();
    const QByteArray display = m_display;
    co_return co_await m_worker.run<std::optional<ClipboardContents>>(
        [display] { return readX11Clipboard(display, readBound); });
}

std::optional<qint64> X11ClipboardSelection::own(
    ClipboardContents contents, std::optional<ClipboardDelivery> delivery)
{
    if (xcb_connection_has_error(m_connection)) {
        zero(contents);
        return std::nullopt;
    }
    X11SelectionServer& serving = server();
    bool askedAhead = false;
    const quint32 time = serverTime(&askedAhead);
    xcb_set_selection_owner(m_connection, m_window, m_clipboard, time);
    if (askedAhead) {
        // Stamped with a time asked for ahead: the taking does nothing if someone took the
        // clipboard after that time. Whether it held is asked without waiting (checkTaking());
        // the content is served meanwhile, as it would be once the answer says so.
        if (m_takingCheck)
            xcb_discard_reply(m_connection, m_takingCheck->sequence);
        m_takingCheck
            = TakingCheck { xcb_get_selection_owner(m_connection, m_clipboard).sequence, m_serial + 1 };
        xcb_flush(m_connection);
    } else {
        const XcbReply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
            m_connection, xcb_get_selection_owner(m_connection, m_clipboard), nullptr));
        if (!owner || owner->owner != m_window) {
            QMetaObject::invokeMethod(this, &X11ClipboardSelection::drain, Qt::QueuedConnection);
            zero(contents);
            if (m_owning)
                lose();
            return std::nullopt;
        }
    }
    QMetaObject::invokeMethod(this, &X11ClipboardSelection::drain, Qt::QueuedConnection);
    // Whatever the previous ownership still had under way ends here.
    serving.stop();
    zero(m_contents);
    m_contents = std::move(contents);
    m_delivery = std::move(delivery);
    m_requestors.clear();

    QList<QByteArray> names;
    for (const ClipboardTarget& target : std::as_const(m_contents))
        names << target.name << (target.type.isEmpty() ? target.name : target.type);
    const QList<quint32> resolved = atoms(names);
    std::vector<X11SelectionServer::Value> values;
    for (qsizetype i = 0; i < m_contents.size(); ++i) {
        const ClipboardTarget& target = std::as_const(m_contents)[i];
        if (isClipboardProtocolTarget(target.name))
            continue;
        values.push_back({ resolved[2 * i], resolved[2 * i + 1], target.format, target.bytes.constData(),
            static_cast<std::size_t>(target.bytes.size()),
            m_delivery && m_delivery->targets.contains(target.name) });
    }
    serving.serve(std::move(values), time);
    m_owning = true;
    m_ownedSince = time;
    ++m_serial;
    QMetaObject::invokeMethod(this, &X11ClipboardSelection::stateChanged, Qt::QueuedConnection);
    const qint64 serial = m_serial;
    if (m_quitting)
        keepUserContent();
    return serial;
}

bool X11ClipboardSelection::owns(qint64 serial)
{
    if (!m_owning || serial != m_serial || xcb_connection_has_error(m_connection))
        return false;
    checkTaking(true);
    if (!m_owning || serial != m_serial)
        return false;
    // The server knows before our queue does: someone may have taken the clipboard a moment
    // ago and their SelectionClear not be read yet.
    const XcbReply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        m_connection, xcb_get_selection_owner(m_connection, m_clipboard), nullptr));
    QMetaObject::invokeMethod(this, &X11ClipboardSelection::drain, Qt::QueuedConnection);
    if (owner && owner->owner == m_window)
        return true;
    lose();
    return false;
}

QCoro::Task<bool> X11ClipboardSelection::waitFor(
    qint64 serial, std::chrono::milliseconds bound, std::function<bool()> done)
{
    const std::shared_ptr<bool> alive = m_alive;
    // The wait resumes on a later turn of the event loop, never inside the emission.
    std::stop_source expiry;
    QTimer timer;
    timer.setSingleShot(true);
    // A coarse timer may end a wait of a tenth of a second several milliseconds early.
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [&expiry] { expiry.request_stop(); });
    timer.start(bound);
    for (;;) {
        if (!*alive)
            co_return false;
        if (done())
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

QCoro::Task<bool> X11ClipboardSelection::noticed(qint64 serial, std::chrono::milliseconds bound)
{
    const std::shared_ptr<bool> alive = m_alive;
    const bool looked = co_await waitFor(serial, bound, [this, serial] { return m_noticedSerial >= serial; });
    co_return looked || (*alive && m_owning && serial == m_serial);
}

QCoro::Task<bool> X11ClipboardSelection::fetched(qint64 serial, std::chrono::milliseconds bound)
{
    co_return co_await waitFor(serial, bound, [this, serial] { return m_fetchedSerial >= serial; });
}

void X11ClipboardSelection::release(qint64 serial)
{
    if (!owns(serial))
        return;
    xcb_set_selection_owner(m_connection, XCB_WINDOW_NONE, m_clipboard, serverTime());
    xcb_flush(m_connection);
    lose();
}

bool X11ClipboardSelection::handOver(std::chrono::milliseconds bound)
{
    if (!m_owning || m_contents.isEmpty() || xcb_connection_has_error(m_connection))
        return false;
    const XcbReply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        m_connection, xcb_get_selection_owner(m_connection, m_clipboardManager), nullptr));
    if (!owner || owner->owner == XCB_WINDOW_NONE)
        return false;
    m_handOverConfirmed.reset();
    xcb_convert_selection(
        m_connection, m_window, m_clipboardManager, m_saveTargets, m_saveProperty, serverTime());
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

void X11ClipboardSelection::checkTaking(bool waiting)
{
    if (!m_takingCheck)
        return;
    void* answer = nullptr;
    xcb_generic_error_t* error = nullptr;
    if (waiting)
        answer = xcb_wait_for_reply(m_connection, m_takingCheck->sequence, &error);
    else if (!xcb_poll_for_reply(m_connection, m_takingCheck->sequence, &answer, &error))
        return;
    const XcbReply<xcb_get_selection_owner_reply_t> owner(
        static_cast<xcb_get_selection_owner_reply_t*>(answer));
    std::free(error);
    const qint64 serial = m_takingCheck->serial;
    m_takingCheck.reset();
    if (!m_owning || serial != m_serial || (owner && owner->owner == m_window))
        return;
    // Someone took the clipboard after the time was asked for: once more, with the time of
    // now, and this time waited for. Nothing was asked of the taking that did nothing.
    xcb_set_selection_owner(m_connection, m_window, m_clipboard, serverTime());
    const XcbReply<xcb_get_selection_owner_reply_t> again(xcb_get_selection_owner_reply(
        m_connection, xcb_get_selection_owner(m_connection, m_clipboard), nullptr));
    if (!again || again->owner != m_window)
        lose();
}

void X11ClipboardSelection::drain()
{
    if (xcb_connection_has_error(m_connection))
        return;
    checkTaking();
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
    // The answer may have come in with the events just read.
    checkTaking();
    xcb_flush(m_connection);
}

void X11ClipboardSelection::handle(const void* raw)
{
    const auto* event = static_cast<const xcb_generic_event_t*>(raw);
    switch (event->response_type & 0x7F) {
    case XCB_SELECTION_REQUEST:
        // Never owned means never asked; a request that still comes is refused.
        server().answer(*static_cast<const xcb_selection_request_event_t*>(raw));
        noteLook(raw);
        break;
    case XCB_SELECTION_CLEAR: {
        const auto* clear = static_cast<const xcb_selection_clear_event_t*>(raw);
        if (clear->owner == m_window && clear->selection == m_clipboard && m_owning
            && (clear->time == XCB_CURRENT_TIME || clear->time >= m_ownedSince))
            lose();
        break;
    }
    case XCB_PROPERTY_NOTIFY:
        if (tookServerTime(raw))
            break;
        if (m_server)
            m_server->propertyChanged(*static_cast<const xcb_property_notify_event_t*>(raw));
        break;
    case XCB_SELECTION_NOTIFY: {
        const auto* notify = static_cast<const xcb_selection_notify_event_t*>(raw);
        if (notify->requestor == m_window && notify->selection == m_clipboardManager)
            m_handOverConfirmed = notify->property != XCB_ATOM_NONE;
        break;
    }
    default:
        break;
    }
}

bool X11ClipboardSelection::countsAsDelivery(quint32 requestor)
{
    return m_fetchedSerial < m_serial && isRecipient(requestor);
}

void X11ClipboardSelection::noteLook(const void* raw)
{
    const auto* request = static_cast<const xcb_selection_request_event_t*>(raw);
    // A request stamped before the ownership was meant for the owner before us.
    if (!m_owning || m_noticedSerial >= m_serial || request->owner != m_window
        || request->selection != m_clipboard
        || (request->time != XCB_CURRENT_TIME && request->time < m_ownedSince)
        || !isRecipient(request->requestor))
        return;
    m_noticedSerial = m_serial;
    QMetaObject::invokeMethod(this, &X11ClipboardSelection::stateChanged, Qt::QueuedConnection);
}

bool X11ClipboardSelection::isRecipient(quint32 requestor)
{
    if (!m_delivery)
        return false;
    auto found = m_requestors.constFind(requestor);
    if (found == m_requestors.constEnd()) {
        if (m_requestors.size() >= requestorCacheLimit)
            m_requestors.clear();
        found = m_requestors.insert(requestor, x11WindowProcess(m_connection, requestor));
    }
    return found->has_value() && m_delivery->processes.contains(**found);
}

void X11ClipboardSelection::delivered()
{
    if (m_fetchedSerial >= m_serial)
        return;
    m_fetchedSerial = m_serial;
    // The saved content goes back next.
    askServerTime();
    QMetaObject::invokeMethod(this, &X11ClipboardSelection::stateChanged, Qt::QueuedConnection);
}

void X11ClipboardSelection::lose()
{
    m_owning = false;
    if (m_server)
        m_server->stop();
    zero(m_contents);
    m_delivery.reset();
    m_requestors.clear();
    QMetaObject::invokeMethod(this, &X11ClipboardSelection::stateChanged, Qt::QueuedConnection);
}

} // namespace vantro
