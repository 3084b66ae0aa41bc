#include "Audio/VantroPCMWindowAnalyzer.h"

#include "Audio/MicrophoneCalibrationFailure.h"

#include <QtEndian>

#include <array>
#include <cmath>

namespace vantro {

namespace {
// First-order RC sections at 16 kHz: a 120 Hz high-pass (alpha = RC / (RC + dt)) followed by
// a 4200 Hz low-pass (beta = dt / (RC + dt)). Written out so that every build uses the very
// same coefficients.
constexpr double highPassAlpha = 0.9549968344121397;
constexpr double lowPassBeta = 0.6225469529069195;
} // namespace

VantroPCMWindowMetrics VantroPCMWindowAnalyzer::analyze(QByteArrayView window)
{
    if (window.data() == nullptr || window.size() != windowBytes)
        throw MicrophoneCalibrationFailure(MicrophoneCalibrationFailure::Code::invalidPCM);

    std::array<double, windowSamples> samples;
    double energy = 0;
    for (qsizetype i = 0; i < windowSamples; ++i) {
        const qint16 sample = qFromLittleEndian<qint16>(window.data() + i * 2);
        samples[static_cast<std::size_t>(i)] = static_cast<double>(sample) / 32768.0;
        energy += samples[static_cast<std::size_t>(i)] * samples[static_cast<std::size_t>(i)];
    }
    if (!(energy > 0) || !std::isfinite(energy))
        return VantroPCMWindowMetrics { floorDBFS, 0 };

    // The filter starts from rest in every window; no state is carried across windows.
    double highPass = 0;
    double lowPass = 0;
    double previous = 0;
    double bandEnergy = 0;
    for (const double x : samples) {
        highPass = highPassAlpha * (highPass + x - previous);
        lowPass = lowPass + lowPassBeta * (highPass - lowPass);
        bandEnergy += lowPass * lowPass;
        previous = x;
    }

    double level = 20 * std::log10(std::sqrt(energy / static_cast<double>(windowSamples)));
    if (level <= floorDBFS)
        level = floorDBFS;
    double ratio = bandEnergy / energy;
    if (ratio <= 0)
        ratio = 0;
    if (ratio > 1)
        ratio = 1;
    return VantroPCMWindowMetrics { level, ratio };
}

} // namespace vantro
