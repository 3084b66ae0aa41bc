#pragma once

#include <array>
#include <optional>

namespace vantro {

// Heights in points of the HUD's nine waveform bars, leftmost first, for a published
// audio level.
class VantroHUDWaveform {
public:
    static constexpr std::size_t barCount = 9;
    using Heights = std::array<double, barCount>;

    static constexpr Heights fallbackHeights { 4, 6, 5, 7, 5, 6, 4, 6, 4 };

    VantroHUDWaveform() = delete;

    // An absent or non-finite level, or reduced motion, shows the resting shape.
    static Heights heights(std::optional<double> level, bool reduceMotion);

private:
    static constexpr Heights weights { 0.2558, 0.7673, 0.4476, 1.2148, 0.7673, 1.5345, 0.6394, 1.023, 0.3836 };
    static constexpr double levelScale = 23;
    static constexpr double minimumHeight = 4;
    static constexpr double maximumHeight = 30;
};

} // namespace vantro
