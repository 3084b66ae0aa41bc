#pragma once

#include "Platform/Appearance/ColorSchemeSource.h"

#include <QDBusConnection>
#include <QDBusVariant>

namespace vantro {

// Reads org.freedesktop.appearance color-scheme from the desktop portal
// (org.freedesktop.portal.Settings on the session bus) and follows its SettingChanged signal.
// The first read is asynchronous: until it answers, or when no portal exists, the preference is
// noPreference. A portal that starts later is followed from its first change on.
class PortalColorSchemeSource final : public ColorSchemeSource {
    Q_OBJECT

public:
    explicit PortalColorSchemeSource(
        QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

    ColorSchemePreference preference() const override { return m_preference; }
    // Whether the portal's changes reach this source (the signal could be subscribed to).
    bool followsChanges() const { return m_followsChanges; }

    // The portal's value: 1 prefers dark, 2 prefers light, anything else no preference.
    static ColorSchemePreference fromPortalValue(const QVariant& value);

private Q_SLOTS:
    void onSettingChanged(const QString& settingNamespace, const QString& key, const QDBusVariant& value);

private:
    void update(ColorSchemePreference preference);

    QDBusConnection m_bus;
    ColorSchemePreference m_preference = ColorSchemePreference::noPreference;
    bool m_followsChanges = false;
};

} // namespace vantro
