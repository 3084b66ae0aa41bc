/*
 * Reads the animation setting through PortalSetting and judges its latest value on each call,
 * caching no answer of its own.
 */
#include "Platform/Appearance/PortalReduceMotionSource.h"

namespace vantro {

PortalReduceMotionSource::PortalReduceMotionSource(QDBusConnection bus)
    : m_setting(std::move(bus), QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"))
{
}

bool PortalReduceMotionSource::reducesMotion(const QVariant& enableAnimations)
{
    const QVariant value = PortalSetting::unwrapped(enableAnimations);
    // An invalid QVariant also converts to false, so the type is checked first.
    return value.userType() == QMetaType::Bool && !value.toBool();
}

} // namespace vantro
