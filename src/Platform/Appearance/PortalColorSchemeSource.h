#pragma once

#include "Platform/Appearance/ColorSchemeSource.h"
#include "Platform/Appearance/PortalSetting.h"

#include <QDBusConnection>

namespace vantro {

// Reads org.freedesktop.appearance color-scheme from the desktop portal and follows its
// changes (PortalSetting). Until the portal answers, or when no portal exists, the preference
// is noPreference.
class PortalColorSchemeSource final : public ColorSchemeSource {
    Q_OBJECT

public:
    explicit PortalColorSchemeSource(
        QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

    ColorSchemePreference preference() const override { return m_preference; }
    // Whether the portal's changes reach this source (the signal could be subscribed to).
    bool followsChanges() const { return m_setting.followsChanges(); }

    // The portal's value (wrapped or not): 1 prefers dark, 2 prefers light, anything else no
    // preference.
    static ColorSchemePreference fromPortalValue(const QVariant& value);

private:
    PortalSetting m_setting;
    ColorSchemePreference m_preference = ColorSchemePreference::noPreference;
};

} // namespace vantro
