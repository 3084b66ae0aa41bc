#include "Platform/Accessibility/AtspiFocusAnnouncements.h"

#include <QLoggingCategory>

#include <atspi/atspi-constants.h>

namespace vantro {

using namespace Qt::StringLiterals;

namespace {

Q_LOGGING_CATEGORY(announcementLog, "vantro.accessibility")

const QString focusEvent = u"object:state-changed:focused"_s;
const QString activationEvent = u"window:activate"_s;
const QString objectEventInterface = QStringLiteral(ATSPI_DBUS_INTERFACE_EVENT_OBJECT);
const QString windowEventInterface = u"org.a11y.atspi.Event.Window"_s;
// The detail of a state change, its first argument: only focus changes reach us.
const QStringList focusDetail { u"focused"_s };

} // namespace

AtspiFocusAnnouncements::AtspiFocusAnnouncements(
    AtspiBus& bus, Focused focused, Activated activated, QObject* parent)
    : QObject(parent)
    , m_bus(bus)
    , m_focused(std::move(focused))
    , m_activated(std::move(activated))
    , m_gather(new QTimer(this))
    , m_resume(new QTimer(this))
{
    m_gather->setSingleShot(true);
    m_gather->setInterval(gatherFor);
    connect(m_gather, &QTimer::timeout, this, &AtspiFocusAnnouncements::handle);
    m_resume->setSingleShot(true);
    m_resume->setInterval(stormPause);
    connect(m_resume, &QTimer::timeout, this, &AtspiFocusAnnouncements::resume);
}

AtspiFocusAnnouncements::~AtspiFocusAnnouncements()
{
    unsubscribe();
}

bool AtspiFocusAnnouncements::connectSignals()
{
    QDBusConnection& bus = m_bus.connection();
    if (!bus.connect(QString(), QString(), objectEventInterface, u"StateChanged"_s, focusDetail, QString(), this,
            SLOT(onStateChanged(QDBusMessage))))
        return false;
    // A window coming to the front has a field focused inside, announced or not.
    bus.connect(QString(), QString(), windowEventInterface, u"Activate"_s, this, SLOT(onWindowActivated(QDBusMessage)));
    return true;
}

void AtspiFocusAnnouncements::disconnectSignals()
{
    QDBusConnection& bus = m_bus.connection();
    bus.disconnect(QString(), QString(), objectEventInterface, u"StateChanged"_s, focusDetail, QString(), this,
        SLOT(onStateChanged(QDBusMessage)));
    bus.disconnect(QString(), QString(), windowEventInterface, u"Activate"_s, this, SLOT(onWindowActivated(QDBusMessage)));
}

bool AtspiFocusAnnouncements::subscribe()
{
    // Without the announcements the focus is still found by searching, only slower.
    if (!connectSignals()) {
        qCWarning(announcementLog) << "focus changes of other applications cannot be followed";
        return false;
    }
    m_subscribed = true;
    registerEvents(u"RegisterEvent"_s);
    return true;
}

void AtspiFocusAnnouncements::unsubscribe()
{
    m_gather->stop();
    m_resume->stop();
    m_batch.take();
    m_stormed.clear();
    if (!m_subscribed)
        return;
    m_subscribed = false;
    if (!m_paused)
        disconnectSignals();
    m_paused = false;
    registerEvents(u"DeregisterEvent"_s);
}

void AtspiFocusAnnouncements::reset()
{
    m_gather->stop();
    m_resume->stop();
    m_batch.take();
    m_stormed.clear();
    m_subscribed = false;
    m_paused = false;
}

void AtspiFocusAnnouncements::registerEvents(const QString& method)
{
    // The registration names no application: one that names an application (even our own)
    // reaches only that one. Sent without waiting: a registry that stopped answering must not
    // hold the arming.
    for (const QString& event : { focusEvent, activationEvent })
        m_bus.send({ { QStringLiteral(ATSPI_DBUS_NAME_REGISTRY), QStringLiteral(ATSPI_DBUS_PATH_REGISTRY) },
                       QStringLiteral(ATSPI_DBUS_INTERFACE_REGISTRY), method, { event } },
            AtspiBus::callTimeout);
}

void AtspiFocusAnnouncements::onWindowActivated(const QDBusMessage& message)
{
    if (!m_subscribed || m_paused)
        return;
    m_batch.activated(message.service());
    arrived();
}

void AtspiFocusAnnouncements::onStateChanged(const QDBusMessage& message)
{
    // Delivered after the subscription was dropped: it was sent before.
    if (!m_subscribed || m_paused)
        return;
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() < 2 || arguments[0].toString() != "focused"_L1)
        return;
    ++m_count;
    m_batch.focused(message.service(), message.path(), arguments[1].toInt() == 1);
    arrived();
}

void AtspiFocusAnnouncements::arrived()
{
    if (!m_gather->isActive())
        m_gather->start();
    if (m_batch.arrived() <= stormLimit || m_paused)
        return;
    // A storm: the bus keeps the rest from us for a while.
    m_paused = true;
    ++m_storms;
    disconnectSignals();
    m_resume->start();
}

void AtspiFocusAnnouncements::handle()
{
    ++m_handlings;
    const QList<AtspiFocusBatch::Application> applications = m_batch.take();
    for (const AtspiFocusBatch::Application& application : applications) {
        for (const AtspiFocusBatch::Change& change : application.changes)
            m_focused(application.name, change.path, change.gained);
        if (application.activated)
            m_activated(application.name);
        if (m_paused && !m_stormed.contains(application.name))
            m_stormed.append(application.name);
    }
}

void AtspiFocusAnnouncements::resume()
{
    if (!m_subscribed || !m_paused)
        return;
    m_paused = false;
    if (!connectSignals()) {
        m_subscribed = false;
        return;
    }
    // What they announced while nobody listened is unknown: each is looked at afresh.
    for (const QString& application : std::exchange(m_stormed, {}))
        m_activated(application);
}

} // namespace vantro
