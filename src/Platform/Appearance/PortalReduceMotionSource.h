#pragma once

#include "Platform/Appearance/PortalSetting.h"
#include "Platform/Appearance/ReduceMotionSource.h"

#include <QDBusConnection>

namespace vantro {

// Reads the desktop's org.gnome.desktop.interface enable-animations setting from the desktop
// portal, which carries it beside the colour scheme, and follows its changes (PortalSetting).
// Motion is reduced exactly when the portal says the animations are off; no portal, no answer
// yet, or a value that is not a truth value means no reduction.
class PortalReduceMotionSource final : public ReduceMotionSource {
public:
    explicit PortalReduceMotionSource(QDBusConnection bus = QDBusConnection::sessionBus());

    bool reducesMotion() const override { return reducesMotion(m_setting.value()); }
    // Whether the portal's changes reach this source (the signal could be subscribed to).
    bool followsChanges() const { return m_setting.followsChanges(); }

    // The portal's enable-animations value (wrapped or not): false reduces motion, anything else
    // does not.
    static bool reducesMotion(const QVariant& enableAnimations);

private:
    PortalSetting m_setting;
};

} // namespace vantro
