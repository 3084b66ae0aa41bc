#include "Platform/Clipboard/X11ClipboardSelection.h"

#include "Platform/Clipboard/ClipboardKeeperLaunch.h"
#include "Platform/Clipboard/X11AtomCache.h"
#include "Platform/Clipboard/X11ClipboardConnection.h"
#include "Platform/Clipboard/X11ClipboardManagerHandOver.h"
#include "Platform/Clipboard/X11ClipboardReader.h"
#include "Platform/Clipboard/X11WindowProcessLookup.h"

#include "Support/AwaitSignal.h"
#include "Support/CancellationError.h"
#include "Support/SecureZero.h"
#include "Support/Suspension.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTimer>

#include <xcb/xcb.h>

#include <stop_token>

namespace vantro {

namespace {

Q_LOGGING_CATEGORY(clipboardLog, "vantro.clipboard")

using SteadyClock = std::chrono::steady_clock;

void zero(ClipboardContents& contents)
{
    for (ClipboardTarget& target : contents)
        secureZero(target.bytes);
    contents.clear();
}

// The connection's own atoms, asked together as it opens, in this order; then the plain-text
// names every paste needs.
enum ProtocolAtom {
    clipboard,
    clipboardManager,
    saveTargets,
    saveProperty,
    targets,
    timestamp,
    multiple,
    incr
};
QList<QByteArray> protocolAtomNames()
{
    QList<QByteArray> names { "CLIPBOARD", "CLIPBOARD_MANAGER", "SAVE_TARGETS", "VANTRO_SAVE_TARGETS" };
    for (const char* name : X11SelectionServer::atomNames)
        names << name;
    return names << "_NET_WM_PID" << plainTextTargetNames();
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
    // Opening the connection waits for the server: on the worker, and taken up here once
    // it is open. Until then a taking waits its turn (whenReady()).
    m_worker.post([this, alive = m_alive, display = m_display] {
        std::shared_ptr<X11ClipboardConnection::Opening> opening
            = X11ClipboardConnection::open(display, protocolAtomNames());
        detail::postToMainThread([this, alive, opening] {
            if (*alive)
                opened(*opening);
        });
    });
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
    // The connection first: nothing it still awaits is handed to the parts below any more.
    m_connection.reset();
    m_server.reset();
}

bool X11ClipboardSelection::broken() const
{
    return m_connection && m_connection->failed();
}

void X11ClipboardSelection::opened(X11ClipboardConnection::Opening& opening)
{
    m_connection = std::make_unique<X11ClipboardConnection>(opening);
    if (m_connection->failed()) {
        // No clipboard to take: what waited for one ends.
        m_whenReady.clear();
        if (m_owning)
            lose();
        return;
    }
    m_connection->onEvent = [this](const xcb_generic_event_t& event) { handle(&event); };
    m_atoms = std::make_unique<X11AtomCache>(*m_connection);
    m_atoms->remember(protocolAtomNames(), opening.atoms);
    m_processes = std::make_unique<X11WindowProcessLookup>(*m_connection, *m_atoms);
    const QList<xcb_atom_t>& atoms = opening.atoms;
    m_clipboard = atoms[clipboard];
    m_manager = std::make_unique<X11ClipboardManagerHandOver>(*m_connection,
        X11ClipboardManagerHandOver::Atoms {
            atoms[clipboardManager], atoms[saveTargets], atoms[saveProperty] });
    m_server
        = std::make_unique<X11SelectionServer>(m_connection->handle(), m_connection->window(), m_clipboard,
            X11SelectionServer::Atoms { atoms[targets], atoms[timestamp], atoms[multiple], atoms[incr] });
    m_server->delivered = [this](xcb_window_t requestor) { delivered(requestor); };
    m_server->whenReplied
        = [this](unsigned int sequence, std::function<void(const xcb_get_property_reply_t*)> handler) {
              m_connection->whenReplied<xcb_get_property_reply_t>(sequence, std::move(handler));
          };
    m_ready = true;
    for (const std::function<void()>& step : std::exchange(m_whenReady, {}))
        step();
}

void X11ClipboardSelection::whenReady(std::function<void()> step)
{
    if (m_ready)
        step();
    else
        m_whenReady.push_back(std::move(step));
}

void X11ClipboardSelection::askTimeAhead()
{
    if (m_timeAskedAhead || !m_ready || broken())
        return;
    m_timeAskedAhead = true;
    m_connection->askTime([this](xcb_timestamp_t time) {
        m_timeAskedAhead = false;
        m_askedTime = AskedTime { time, SteadyClock::now() };
    });
}

std::optional<quint32> X11ClipboardSelection::freshTimeAskedAhead()
{
    const std::optional<AskedTime> asked = std::exchange(m_askedTime, std::nullopt);
    if (asked && SteadyClock::now() - asked->received < askedTimeFreshness)
        return asked->time;
    return std::nullopt;
}

QCoro::Task<std::optional<ClipboardContents>> X11ClipboardSelection::read()
{
    if (broken())
        co_return std::nullopt;
    if (m_owning) {
        // A copy: co_return moves from whatever lvalue it is given, members included.
        ClipboardContents copy = m_contents;
        co_return copy;
    }
    // The clipboard given up a moment ago is still ours at the server until the giving up
    // has gone out; read now, it would be read from us, who serve nothing any more.
    if (m_givingUp) {
        const std::shared_ptr<bool> alive = m_alive;
        co_await waitFor(0, readBound, [this] { return !m_givingUp; });
        if (!*alive || broken())
            co_return std::nullopt;
    }
    // A paste takes the clipboard right after reading it: the time for that is asked now and
    // arrives while the reader works, so the taking waits for nothing.
    askTimeAhead();
    const QByteArray display = m_display;
    co_return co_await m_worker.run<std::optional<ClipboardContents>>(
        [display] { return readX11Clipboard(display, readBound); });
}

std::optional<qint64> X11ClipboardSelection::own(
    ClipboardContents contents, std::optional<ClipboardDelivery> delivery)
{
    if (broken()) {
        zero(contents);
        return std::nullopt;
    }
    // Whatever the previous ownership still had under way ends here.
    if (m_server)
        m_server->stop();
    zero(m_contents);
    m_contents = std::move(contents);
    m_delivery = std::move(delivery);
    m_values.clear();
    if (m_processes)
        m_processes->forget();
    m_owning = true;
    m_takingPending = true;
    m_checkPending = false;
    m_ownedSince = XCB_CURRENT_TIME;
    m_foreignFetches = 0;
    const qint64 serial = ++m_serial;
    whenReady([this, serial] { take(serial); });
    announce();
    if (m_quitting)
        keepUserContent();
    return serial;
}

void X11ClipboardSelection::take(qint64 serial)
{
    if (!m_owning || serial != m_serial)
        return;
    QList<QByteArray> names;
    for (const ClipboardTarget& target : std::as_const(m_contents))
        names << target.name << (target.type.isEmpty() ? target.name : target.type);
    m_atoms->resolve(names, [this, serial](const QList<xcb_atom_t>& atoms) {
        if (!m_owning || serial != m_serial)
            return;
        m_values.clear();
        for (qsizetype i = 0; i < m_contents.size(); ++i) {
            const ClipboardTarget& target = std::as_const(m_contents)[i];
            if (isClipboardProtocolTarget(target.name))
                continue;
            m_values.push_back({ atoms[2 * i], atoms[2 * i + 1], target.format, target.bytes.constData(),
                static_cast<std::size_t>(target.bytes.size()),
                m_delivery && m_delivery->targets.contains(target.name) });
        }
        if (const std::optional<quint32> time = freshTimeAskedAhead())
            stamp(serial, *time, true);
        else
            m_connection->askTime([this, serial](xcb_timestamp_t time) { stamp(serial, time, false); });
    });
}

void X11ClipboardSelection::stamp(qint64 serial, quint32 time, bool askedAhead)
{
    // A copy made meanwhile by someone else, or a newer taking of ours, ended this one.
    if (!m_owning || serial != m_serial)
        return;
    xcb_connection_t* c = m_connection->handle();
    xcb_set_selection_owner(c, m_connection->window(), m_clipboard, time);
    m_takingPending = false;
    m_checkPending = true;
    m_held = true;
    m_ownedSince = time;
    m_server->serve(m_values, time);
    // Whether it held is asked at once and taken up when it comes; the content is served
    // meanwhile, as it would be once the answer says so.
    m_connection->whenReplied<xcb_get_selection_owner_reply_t>(
        xcb_get_selection_owner(c, m_clipboard).sequence,
        [this, serial, askedAhead](const xcb_get_selection_owner_reply_t* owner) {
            checked(serial, owner ? owner->owner : XCB_WINDOW_NONE, askedAhead);
        });
    xcb_flush(c);
    announce();
}

void X11ClipboardSelection::checked(qint64 serial, quint32 owner, bool askedAhead)
{
    if (serial != m_serial)
        return;
    m_checkPending = false;
    if (!m_owning || owner == m_connection->window())
        return;
    m_held = false;
    if (!askedAhead) {
        lose();
        return;
    }
    // Someone took the clipboard after the time asked ahead, and the taking did nothing: once
    // more with a time asked now, which comes after their taking, never a time already on
    // its way. Nothing was asked of the taking that did nothing.
    m_takingPending = true;
    m_connection->askTime([this, serial](xcb_timestamp_t time) { stamp(serial, time, false); });
}

bool X11ClipboardSelection::owns(qint64 serial)
{
    // What the server told last; a copy made a moment ago is learnt from its SelectionClear,
    // and a taking that goes out after it never replaces it (see cleared()).
    return m_owning && serial == m_serial && !broken();
}

void X11ClipboardSelection::release(qint64 serial)
{
    if (!owns(serial))
        return;
    lose();
    if (m_held) {
        m_givingUp = true;
        m_connection->askTime([this](xcb_timestamp_t time) { giveUp(time); });
    }
}

void X11ClipboardSelection::giveUp(quint32 time)
{
    m_givingUp = false;
    announce();
    // Taken again by us meanwhile, or by someone else (their SelectionClear came before this
    // time did): nothing of ours to give up.
    if (m_owning || !m_held)
        return;
    // Stamped with a time asked after the last taking of ours: it never does nothing.
    xcb_set_selection_owner(m_connection->handle(), XCB_WINDOW_NONE, m_clipboard, time);
    xcb_flush(m_connection->handle());
    m_held = false;
    m_releasedAt = time;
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
        if ((serial != 0 && (!m_owning || serial != m_serial)) || expiry.stop_requested())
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

void X11ClipboardSelection::handle(const void* raw)
{
    const auto* event = static_cast<const xcb_generic_event_t*>(raw);
    switch (event->response_type & 0x7F) {
    case XCB_SELECTION_REQUEST:
        // Never owned means never asked; a request that still comes is refused.
        if (m_server) {
            m_server->answer(*static_cast<const xcb_selection_request_event_t*>(raw));
            noteLook(raw);
        }
        break;
    case XCB_SELECTION_CLEAR:
        cleared(raw);
        break;
    case XCB_PROPERTY_NOTIFY:
        if (m_server)
            m_server->propertyChanged(*static_cast<const xcb_property_notify_event_t*>(raw));
        break;
    case XCB_SELECTION_NOTIFY:
        if (m_manager)
            m_manager->answered(*static_cast<const xcb_selection_notify_event_t*>(raw));
        break;
    default:
        break;
    }
}

void X11ClipboardSelection::cleared(const void* raw)
{
    const auto* clear = static_cast<const xcb_selection_clear_event_t*>(raw);
    if (clear->owner != m_connection->window() || clear->selection != m_clipboard)
        return;
    // The answer to our own giving up.
    if (m_releasedAt && clear->time == *m_releasedAt)
        return;
    m_held = false;
    if (!m_owning)
        return;
    // Someone took what we held before this ownership's taking went out: it would replace
    // their copy, so it never goes out. Once out, a clear from before its time is stale.
    if (m_takingPending || clear->time == XCB_CURRENT_TIME || clear->time >= m_ownedSince)
        lose();
}

void X11ClipboardSelection::whenRecipientKnown(quint32 requestor, std::function<void(bool recipient)> answer)
{
    if (!m_delivery) {
        answer(false);
        return;
    }
    const qint64 serial = m_serial;
    m_processes->find(requestor, [this, serial, answer = std::move(answer)](std::optional<qint32> process) {
        answer(serial == m_serial && m_delivery && process && m_delivery->processes.contains(*process));
    });
}

void X11ClipboardSelection::noteLook(const void* raw)
{
    const auto* request = static_cast<const xcb_selection_request_event_t*>(raw);
    // A request stamped before the ownership was meant for the owner before us.
    if (!m_owning || m_takingPending || m_noticedSerial >= m_serial
        || request->owner != m_connection->window() || request->selection != m_clipboard
        || (request->time != XCB_CURRENT_TIME && request->time < m_ownedSince))
        return;
    const qint64 serial = m_serial;
    whenRecipientKnown(request->requestor, [this, serial](bool recipient) {
        if (!recipient || m_noticedSerial >= serial)
            return;
        m_noticedSerial = serial;
        announce();
    });
}

void X11ClipboardSelection::delivered(quint32 requestor)
{
    const qint64 serial = m_serial;
    whenRecipientKnown(requestor, [this, serial](bool recipient) {
        if (!m_owning || serial != m_serial)
            return;
        if (!recipient) {
            ++m_foreignFetches;
            return;
        }
        if (m_fetchedSerial >= serial)
            return;
        m_fetchedSerial = serial;
        // The saved content goes back next.
        askTimeAhead();
        announce();
    });
}

std::optional<quint32> X11ClipboardSelection::ownerWindow() const
{
    if (!m_connection || m_connection->failed())
        return std::nullopt;
    return m_connection->window();
}

int X11ClipboardSelection::foreignFetches(qint64 serial) const
{
    return m_owning && serial == m_serial ? m_foreignFetches : 0;
}

void X11ClipboardSelection::lose()
{
    m_owning = false;
    m_takingPending = false;
    if (m_server)
        m_server->stop();
    zero(m_contents);
    m_values.clear();
    m_delivery.reset();
    announce();
}

void X11ClipboardSelection::announce()
{
    QMetaObject::invokeMethod(this, &X11ClipboardSelection::stateChanged, Qt::QueuedConnection);
}

bool X11ClipboardSelection::handOver(std::chrono::milliseconds bound)
{
    if (!m_owning || m_contents.isEmpty() || !m_ready || broken())
        return false;
    return m_manager->run(SteadyClock::now() + bound);
}

void X11ClipboardSelection::keepUserContent()
{
    // Only the user's own content outlives us; a paste's text never does.
    if (!m_ready || broken() || !m_owning || m_delivery || m_contents.isEmpty())
        return;
    // The event loop has ended: a taking still on its way is carried on here, and the
    // content handed on only once the server holds our window as its owner.
    const SteadyClock::time_point deadline = SteadyClock::now() + handOverBound;
    const qint64 serial = m_serial;
    if (!m_connection->serveUntil(
            [this, serial] { return !owns(serial) || (!m_takingPending && !m_checkPending); }, deadline)
        || !owns(serial))
        return;
    if (m_manager->run(deadline))
        return;
    const SteadyClock::time_point launched = SteadyClock::now();
    if (!launchClipboardKeeper(m_keeperProgram, m_connection->window(), m_contents, keeperBound)) {
        qCWarning(clipboardLog)
            << "the clipboard keeper did not take the clipboard after"
            << std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - launched).count()
            << "ms; the copy ends with the application";
    }
}

} // namespace vantro
