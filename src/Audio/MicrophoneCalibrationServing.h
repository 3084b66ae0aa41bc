#pragma once

#include "Audio/MicrophoneCalibrationPhase.h"
#include "Audio/VantroDistanceGateProfile.h"

#include <QCoro/QCoroTask>

#include <functional>

namespace vantro {

// Receives each calibration phase as it is published; the calibration waits for the
// returned task before it goes on, so phases arrive in order.
using MicrophoneCalibrationProgressHandler = std::function<QCoro::Task<>(MicrophoneCalibrationPhase phase)>;

// Microphone calibration as the product flow drives it: what to show now, calibrate, and
// forget the current device's profile. Called on the main thread.
class MicrophoneCalibrationServing {
public:
    virtual ~MicrophoneCalibrationServing() = default;

    // The phase to show now; never throws.
    virtual QCoro::Task<MicrophoneCalibrationPhase> status() = 0;
    // Measures and keeps a profile for the current input device, reporting each phase
    // through `onProgress`. Every error it throws is a MicrophoneCalibrationFailure.
    virtual QCoro::Task<VantroDistanceGateProfile> calibrate(MicrophoneCalibrationProgressHandler onProgress)
        = 0;
    // Afterwards status() reports `required` for the current device; never throws.
    virtual QCoro::Task<> invalidateCurrentProfile() = 0;
};

} // namespace vantro
