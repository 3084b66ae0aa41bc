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

} // namespace

AtspiFocusAnnouncements::AtspiFocusAnnouncements(
    AtspiBus& bus, Focused focused, Activated activated, QObject* parent)
    : QObject(parent)
    , m_bus(bus)
    , m_focused(std::move(focused))
    , m_activated(std::move(activated))
{
}

AtspiFocusAnnouncements::~AtspiFocusAnnouncements()
{
    unsubscribe();
}

bool AtspiFocusAnnouncements::subscribe()
{
    QDBusConnection& bus = m_bus.connection();
    // Without the announcements the focus is still found by searching, only slower.
    if (!bus.connect(QString(), QString(), objectEventInterface, u"StateChanged"_s, this,
            SLOT(onStateChanged(QDBusMessage)))) {
        qCWarning(announcementLog) << "focus changes of other applications cannot be followed";
        return false;
    }
    m_subscribed = true;
    // A window coming to the front has a field focused inside, announced or not.
    bus.connect(QString(), QString(), windowEventInterface, u"Activate"_s, this, SLOT(onWindowActivated(QDBusMessage)));
    registerEvents(u"RegisterEvent"_s);
    return true;
}

void AtspiFocusAnnouncements::unsubscribe()
{
    if (!m_subscribed)
        return;
    m_subscribed = false;
    m_bus.connection().disconnect(QString(), QString(), objectEventInterface, u"StateChanged"_s, this,
        SLOT(onStateChanged(QDBusMessage)));
    m_bus.connection().disconnect(QString(), QString(), windowEventInterface, u"Activate"_s, this,
        SLOT(onWindowActivated(QDBusMessage)));
    registerEvents(u"DeregisterEvent"_s);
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
    m_activated(message.service());
}

void AtspiFocusAnnouncements::onStateChanged(const QDBusMessage& message)
{
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() < 2 || arguments[0].toString() != "focused"_L1)
        return;
    ++m_count;
    m_focused(message.service(), message.path(), arguments[1].toInt() == 1);
}

} // namespace vantro
