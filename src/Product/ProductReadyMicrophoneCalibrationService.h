#pragma once

#include "Audio/MicrophoneCalibrationServing.h"

#include <memory>

namespace vantro {

class VantroInputDeviceProviding;

// The calibration the product uses: one fixed distance-gate profile, calibrated from the
// start. Invalidating the profile makes calibration required; calibrating makes it ready
// again at once, without opening the microphone. Nothing is stored.
//
// The phases name the real current input device (from the input-device provider), not the
// fixed profile's device, so the status centre shows the microphone the user actually
// has; an empty name when there is no provider or no device, which the presentation shows
// as the generic "current input device". Main thread.
class ProductReadyMicrophoneCalibrationService final : public MicrophoneCalibrationServing {
public:
    explicit ProductReadyMicrophoneCalibrationService(
        std::shared_ptr<const VantroInputDeviceProviding> inputDeviceProvider = {});

    // The profile every calibration returns: device {"product-ready-calibration",
    // "测试麦克风"}, quiet −50, speech −30, open −34, hold −36 dBFS, created 100 s after
    // 1970-01-01T00:00:00Z, algorithm 1.
    static const VantroDistanceGateProfile& fixedProfile();

    // required(device) after an invalidation, otherwise ready(device, profile date).
    QCoro::Task<MicrophoneCalibrationPhase> status() override;
    // Clears `required`, reports ready once through `onProgress` and returns the profile.
    QCoro::Task<VantroDistanceGateProfile> calibrate(
        MicrophoneCalibrationProgressHandler onProgress) override;
    QCoro::Task<> invalidateCurrentProfile() override;

private:
    QString currentDeviceName() const;

    const std::shared_ptr<const VantroInputDeviceProviding> m_inputDeviceProvider;
    bool m_required = false;
};

} // namespace vantro
