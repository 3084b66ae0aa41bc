/*
 * Serves settings over a session-bus connection of its own, so a client in the same process meets
 * it as a separate peer. Read answers from the map that tests fill directly or through announce,
 * which also broadcasts the change.
 */
#include "FakeSettingsPortal.h"

#include <QDBusMessage>

namespace vantro::test {

namespace {

const QString connectionName = QStringLiteral("fake-settings-portal");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");

} // namespace

FakeSettingsPortal::FakeSettingsPortal()
    : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName))
{
}

FakeSettingsPortal::~FakeSettingsPortal()
{
    m_bus.unregisterService(service);
    m_bus.unregisterObject(portalPath);
    QDBusConnection::disconnectFromBus(connectionName);
}

bool FakeSettingsPortal::start()
{
    // The object goes first, so a client that reacts to the name appearing already finds Read
    // there.
    return m_bus.registerObject(portalPath, this, QDBusConnection::ExportAllSlots)
        && m_bus.registerService(service);
}

bool FakeSettingsPortal::announce(const QString& settingNamespace, const QString& key, const QVariant& value)
{
    // Stored before the signal goes out, so a Read prompted by it gets the new value.
    settings[{ settingNamespace, key }] = value;
    QDBusMessage signal
        = QDBusMessage::createSignal(portalPath, settingsInterface, QStringLiteral("SettingChanged"));
    signal << settingNamespace << key << QVariant::fromValue(QDBusVariant(value));
    // True means the message was queued, not that anyone received it.
    return m_bus.send(signal);
}

QDBusVariant FakeSettingsPortal::Read(const QString& settingNamespace, const QString& key)
{
    ++reads;
    const auto found = settings.constFind({ settingNamespace, key });
    if (found == settings.cend()) {
        // The error replaces the normal reply, so the empty value returned next is not sent.
        sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("Requested setting not found"));
        return {};
    }
    // A stored uint 1 leaves as a variant holding a variant holding 1; SettingChanged wraps it
    // once.
    return QDBusVariant(QVariant::fromValue(QDBusVariant(*found)));
}

} // namespace vantro::test
