/*
 * Turns an audio level into nine bar heights by adding a weighted share of the level to the
 * resting shape.
 */
#include "Audio/VantroHUDWaveform.h"

#include <cmath>

namespace vantro {

VantroHUDWaveform::Heights VantroHUDWaveform::heights(std::optional<double> level, bool reduceMotion)
{
    if (reduceMotion || !level || !std::isfinite(*level))
        return fallbackHeights;
    const double clamped = *level <= 0 ? 0 : (*level > 1 ? 1 : *level);
    const double scaled = clamped * levelScale;
    Heights result {};
    for (std::size_t i = 0; i < barCount; ++i) {
        // At level 0.5, scaled is 11.5 and bar 5 gets 6 + 11.5 * 1.5345, about 23.65; at level 1
        // it reaches 41.29 and is cut to 30.
        double height = fallbackHeights[i] + scaled * weights[i];
        if (height <= minimumHeight)
            height = minimumHeight;
        else if (height > maximumHeight)
            height = maximumHeight;
        result[i] = height;
    }
    return result;
}

} // namespace vantro
