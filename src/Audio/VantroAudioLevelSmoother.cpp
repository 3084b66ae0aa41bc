#include "Audio/VantroAudioLevelSmoother.h"

#include <cmath>

namespace vantro {

double VantroAudioLevelSmoother::update(std::optional<double> measurement)
{
    // Anything unusable (absent, NaN, infinite, silent) eases towards the resting value.
    double target = restingLevel;
    if (measurement && std::isfinite(*measurement) && *measurement > 0)
        target = *measurement > 1 ? 1 : (*measurement <= restingLevel ? restingLevel : *measurement);
    const double rate = currentLevel < target ? 0.45 : 0.2;
    currentLevel = currentLevel + rate * (target - currentLevel);
    return currentLevel;
}

} // namespace vantro
