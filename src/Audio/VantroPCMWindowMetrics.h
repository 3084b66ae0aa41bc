#pragma once

namespace vantro {

// What the calibration analysis learns from one 20 ms window of 16 kHz mono 16-bit PCM.
struct VantroPCMWindowMetrics {
    // RMS level in dBFS (0 dBFS: an RMS of full scale), never below -120.
    double levelDBFS = -120;
    // Share of the window's energy inside the speech band (120 Hz to 4200 Hz), in [0, 1].
    double speechBandRatio = 0;

    bool operator==(const VantroPCMWindowMetrics&) const = default;
};

} // namespace vantro
