#pragma once

#include "Audio/MicrophoneCalibrationStoring.h"
#include "Platform/Defaults/UserDefaultsStoring.h"

#include <mutex>

namespace vantro {

// Calibration profiles in the user-defaults domain: each device's profile as its compact
// JSON form, stored as a data value under "vantro.microphone-calibration.v1." followed by
// the lower-case hexadecimal bytes of the device's uid in UTF-8 (the display name does not
// count). A stored value that cannot be read or is not valid for the asking device reads as
// no profile, and stays stored.
class UserDefaultsMicrophoneCalibrationStore final : public MicrophoneCalibrationStoring {
public:
    static inline const QString keyPrefix = QStringLiteral("vantro.microphone-calibration.v");
    static constexpr int formatVersion = 1;

    explicit UserDefaultsMicrophoneCalibrationStore(UserDefaultsStoring& defaults);

    QCoro::Task<std::optional<VantroDistanceGateProfile>> profile(VantroInputDeviceIdentity device) override;
    // Throws JsonEncodingError when the profile cannot be encoded; nothing is written then.
    // No validation: a profile that isValid() would refuse is written all the same.
    QCoro::Task<> save(VantroDistanceGateProfile profile) override;
    QCoro::Task<> removeProfile(VantroInputDeviceIdentity device) override;

    static QString storageKey(const VantroInputDeviceIdentity& device);

private:
    UserDefaultsStoring& m_defaults;
    // Makes each read (with its decoding and validation), write or removal one step with
    // respect to the others.
    std::mutex m_lock;
};

} // namespace vantro
