#pragma once

#include "Audio/MicrophoneCalibrationFailure.h"
#include "Product/ProductMessage.h"

namespace vantro {

// What the onboarding says when the microphone calibration fails, in both languages.
class MicrophoneCalibrationMessage final {
public:
    MicrophoneCalibrationMessage() = delete;

    static ProductMessage forFailure(MicrophoneCalibrationFailure::Code code);
};

} // namespace vantro
