#pragma once

#include <optional>

namespace vantro {

// Eases the displayed level towards each new measurement, rising faster than it falls.
// 0.08 is both the floor and the resting value, so a listening waveform is never flat.
struct VantroAudioLevelSmoother {
    static constexpr double restingLevel = 0.08;

    double currentLevel = restingLevel;

    double update(std::optional<double> measurement);

    bool operator==(const VantroAudioLevelSmoother&) const = default;
};

} // namespace vantro
