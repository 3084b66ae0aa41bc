#include "Platform/Appearance/PortalColorSchemeSource.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>

namespace vantro {

namespace {

Q_LOGGING_CATEGORY(appearanceLog, "vantro.appearance")

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");
constexpr int readTimeoutMilliseconds = 2000;

// Read answers a variant that older portals wrap once more.
QVariant unwrap(QVariant value)
{
    for (int depth = 0; depth < 3 && value.userType() == qMetaTypeId<QDBusVariant>(); ++depth)
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

PortalColorSchemeSource::PortalColorSchemeSource(QDBusConnection bus, QObject* parent)
    : ColorSchemeSource(parent)
    , m_bus(std::move(bus))
{
    if (!m_bus.isConnected())
        return;
    // QtDBus matches a signal to a slot through the meta-types of the slot's arguments, and
    // refuses the connection when one is unknown: QDBusVariant is not registered by itself
    // before its first use.
    qRegisterMetaType<QDBusVariant>();
    m_followsChanges = m_bus.connect(portalService, portalPath, settingsInterface,
        QStringLiteral("SettingChanged"), this, SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    if (!m_followsChanges)
        qCWarning(appearanceLog) << "the desktop's colour-scheme changes cannot be followed";

    QDBusMessage read = QDBusMessage::createMethodCall(
        portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    read << appearanceNamespace << colorSchemeKey;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(read, readTimeoutMilliseconds), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *call;
        if (reply.isError())
            return;
        update(fromPortalValue(reply.value().variant()));
    });
}

ColorSchemePreference PortalColorSchemeSource::fromPortalValue(const QVariant& value)
{
    const QVariant unwrapped = unwrap(value);
    bool ok = false;
    const uint number = unwrapped.toUInt(&ok);
    if (!ok)
        return ColorSchemePreference::noPreference;
    switch (number) {
    case 1:
        return ColorSchemePreference::preferDark;
    case 2:
        return ColorSchemePreference::preferLight;
    default:
        return ColorSchemePreference::noPreference;
    }
}

void PortalColorSchemeSource::onSettingChanged(
    const QString& settingNamespace, const QString& key, const QDBusVariant& value)
{
    if (settingNamespace == appearanceNamespace && key == colorSchemeKey)
        update(fromPortalValue(value.variant()));
}

void PortalColorSchemeSource::update(ColorSchemePreference preference)
{
    if (preference == m_preference)
        return;
    m_preference = preference;
    Q_EMIT preferenceChanged();
}

} // namespace vantro
