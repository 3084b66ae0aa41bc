#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace vantro {

// Which input device: its persistent identifier and its display name, both trimmed and
// never empty. Calibration profiles name their device in this form.
struct VantroInputDeviceIdentity {
    QString uid;
    QString displayName;

    // {"displayName": ..., "uid": ...}
    QJsonObject toJson() const;
    // Exactly the keys "uid" and "displayName", both strings; otherwise std::nullopt.
    static std::optional<VantroInputDeviceIdentity> fromJson(const QJsonObject& object);

    bool operator==(const VantroInputDeviceIdentity&) const = default;
};

} // namespace vantro
