/*
 * Places a chunk's loudness on a linear meter scale by way of its RMS and decibels.
 */
#include "Audio/AudioLevelMeter.h"

#include <QtEndian>

#include <cmath>

namespace vantro {

double AudioLevelMeter::normalizedRMS(QByteArrayView pcm)
{
    // An odd byte count would split a sample, so it reads as silence.
    if (pcm.isEmpty() || pcm.size() % 2 != 0)
        return 0;
    const qsizetype sampleCount = pcm.size() / 2;
    const auto* bytes = reinterpret_cast<const uchar*>(pcm.data());
    double sumOfSquares = 0;
    for (qsizetype i = 0; i < sampleCount; ++i) {
        const double sample = qFromLittleEndian<qint16>(bytes + 2 * i) / 32768.0;
        sumOfSquares += sample * sample;
    }
    const double rms = std::sqrt(sumOfSquares / static_cast<double>(sampleCount));
    // Silence must stop here, as log10(0) is minus infinity.
    if (!(rms > 0) || !std::isfinite(rms))
        return 0;
    double decibels = 20 * std::log10(rms);
    if (decibels <= -60)
        decibels = -60;
    // An RMS of 0.1 is -20 dB, giving 40 / 60, about 0.67.
    const double level = (decibels + 60) / 60;
    if (level <= 0)
        return 0;
    return level > 1 ? 1 : level;
}

} // namespace vantro
