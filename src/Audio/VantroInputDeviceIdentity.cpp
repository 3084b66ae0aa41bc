/*
 * Converts a device identity to and from a two-key JSON object, using the same key constants both
 * ways.
 */
#include "Audio/VantroInputDeviceIdentity.h"

namespace vantro {

namespace {
const QString uidKey = QStringLiteral("uid");
const QString displayNameKey = QStringLiteral("displayName");
}

QJsonObject VantroInputDeviceIdentity::toJson() const
{
    return QJsonObject { { uidKey, uid }, { displayNameKey, displayName } };
}

std::optional<VantroInputDeviceIdentity> VantroInputDeviceIdentity::fromJson(const QJsonObject& object)
{
    // With exactly two entries and both expected keys required below, no foreign key can be
    // present; a missing key reads as undefined, which is not a string.
    if (object.size() != 2)
        return std::nullopt;
    const QJsonValue uid = object.value(uidKey);
    const QJsonValue displayName = object.value(displayNameKey);
    if (!uid.isString() || !displayName.isString())
        return std::nullopt;
    return VantroInputDeviceIdentity { uid.toString(), displayName.toString() };
}

} // namespace vantro
