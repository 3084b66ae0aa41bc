#pragma once

#include "Audio/VantroDistanceGateProfile.h"
#include "Audio/VantroInputDeviceIdentity.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace vantro {

// Keeps one calibration profile per input device.
class MicrophoneCalibrationStoring {
public:
    virtual ~MicrophoneCalibrationStoring() = default;

    // The device's stored profile if there is one that is readable and valid for it
    // (VantroDistanceGateProfile::isValid); never throws.
    virtual QCoro::Task<std::optional<VantroDistanceGateProfile>> profile(VantroInputDeviceIdentity device)
        = 0;
    // Keeps the profile for its own device, replacing any earlier one; may throw.
    virtual QCoro::Task<> save(VantroDistanceGateProfile profile) = 0;
    // Forgets the device's profile; forgetting nothing is not an error. Never throws.
    virtual QCoro::Task<> removeProfile(VantroInputDeviceIdentity device) = 0;
};

} // namespace vantro
