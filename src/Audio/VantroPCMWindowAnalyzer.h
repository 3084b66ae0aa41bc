#pragma once

#include "Audio/VantroPCMWindowMetrics.h"

#include <QByteArrayView>

namespace vantro {

// Measures one window of calibration audio: 640 bytes, 320 samples of signed 16-bit
// little-endian mono PCM at 16 kHz (20 ms).
class VantroPCMWindowAnalyzer {
public:
    static constexpr qsizetype windowBytes = 640;
    static constexpr qsizetype windowSamples = windowBytes / 2;
    static constexpr double floorDBFS = -120;

    VantroPCMWindowAnalyzer() = delete;

    // Throws MicrophoneCalibrationFailure(invalidPCM) unless `window` is present and exactly
    // 640 bytes long. A silent or numerically degenerate window is not an error: it yields
    // -120 dBFS and ratio 0.
    static VantroPCMWindowMetrics analyze(QByteArrayView window);
};

} // namespace vantro
