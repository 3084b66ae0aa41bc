/*
 * Turns the portal's raw colour scheme number into a preference and announces it when it changes.
 * PortalSetting reads and follows the value; its changed() signal leads here to fromPortalValue(),
 * and the result is cached for preference().
 */
#include "Platform/Appearance/PortalColorSchemeSource.h"

namespace vantro {

PortalColorSchemeSource::PortalColorSchemeSource(QDBusConnection bus, QObject* parent)
    : ColorSchemeSource(parent)
    , m_setting(std::move(bus), QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"))
{
    connect(&m_setting, &PortalSetting::changed, this, [this] {
        const ColorSchemePreference preference = fromPortalValue(m_setting.value());
        // Different portal values can mean the same preference: going from 0 to 3 stays at
        // noPreference and emits nothing.
        if (preference == m_preference)
            return;
        m_preference = preference;
        Q_EMIT preferenceChanged();
    });
}

ColorSchemePreference PortalColorSchemeSource::fromPortalValue(const QVariant& value)
{
    bool ok = false;
    const uint number = PortalSetting::unwrapped(value).toUInt(&ok);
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

} // namespace vantro
