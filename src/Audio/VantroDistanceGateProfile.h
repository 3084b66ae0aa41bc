#pragma once

#include "Audio/VantroInputDeviceIdentity.h"

#include <QByteArray>
#include <QDateTime>

#include <optional>

namespace vantro {

// How loud one input device hears one room: the quiet room, the user's near speech, and the
// two gate thresholds derived from them. Made by VantroCalibrationPolicy, kept per device by
// the calibration profile store.
struct VantroDistanceGateProfile {
    static constexpr int currentAlgorithmVersion = 1;

    VantroInputDeviceIdentity device;
    double quietP95DBFS = 0;
    double speechP20DBFS = 0;
    double openThresholdDBFS = 0;
    double holdThresholdDBFS = 0;
    QDateTime createdAt;
    int algorithmVersion = currentAlgorithmVersion;

    // Whether this stored profile may be used for `device`: only the identifier counts,
    // and the values must be the ones the current analysis would have derived.
    bool isValid(const VantroInputDeviceIdentity& device) const;

    // One compact JSON object with the keys "device" ({"displayName", "uid"}),
    // "quietP95DBFS", "speechP20DBFS", "openThresholdDBFS", "holdThresholdDBFS", "createdAt"
    // (seconds since 2001-01-01T00:00:00Z, with fraction) and "algorithmVersion". Throws
    // JsonEncodingError for a level that is not a finite number, or a date that is not valid.
    QByteArray toJson() const;
    // Reads strictly (one JSON value, no key twice, no U+0000 or lone surrogate in a text),
    // requires all seven keys with values of the right type and ignores any other key;
    // std::nullopt when the data is not such an object. Whatever it reads, toJson() writes.
    static std::optional<VantroDistanceGateProfile> fromJson(const QByteArray& data);

    // A date as the JSON form counts it, and back (std::nullopt outside the dates we keep).
    static double secondsSinceReferenceDate(const QDateTime& date);
    static std::optional<QDateTime> dateFromSecondsSinceReferenceDate(double seconds);

    bool operator==(const VantroDistanceGateProfile&) const = default;
};

} // namespace vantro
