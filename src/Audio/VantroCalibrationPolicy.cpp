/*
 * Derives a distance gate's open and hold thresholds from the loudness of a quiet room and of near
 * speech. Raw PCM is checked for size and split into windows, which go to the second
 * makeProfile(). That one takes a high percentile of the quiet levels, keeps the speech windows
 * that stand out from it, and takes a low percentile of those. Too few such windows, or too small
 * a gap between the two figures, ends in a failure.
 */
#include "Audio/VantroCalibrationPolicy.h"

#include "Audio/MicrophoneCalibrationFailure.h"
#include "Audio/VantroPCMWindowAnalyzer.h"

#include <algorithm>
#include <cmath>

namespace vantro {

namespace {
[[noreturn]] void fail(MicrophoneCalibrationFailure::Code code)
{
    throw MicrophoneCalibrationFailure(code);
}
} // namespace

VantroDistanceGateProfile VantroCalibrationPolicy::makeProfile(const VantroInputDeviceIdentity& device,
    QByteArrayView quietPCM, QByteArrayView speechPCM, const QDateTime& createdAt) const
{
    if (quietPCM.size() != quietBytes || speechPCM.size() != speechBytes)
        fail(MicrophoneCalibrationFailure::Code::invalidPCM);
    const std::vector<VantroPCMWindowMetrics> quiet = metrics(quietPCM);
    const std::vector<VantroPCMWindowMetrics> speech = metrics(speechPCM);
    return makeProfile(device, quiet, speech, createdAt);
}

VantroDistanceGateProfile VantroCalibrationPolicy::makeProfile(const VantroInputDeviceIdentity& device,
    std::span<const VantroPCMWindowMetrics> quietWindows,
    std::span<const VantroPCMWindowMetrics> speechWindows, const QDateTime& createdAt) const
{
    if (quietWindows.size() != quietWindowCount || speechWindows.size() != speechWindowCount)
        fail(MicrophoneCalibrationFailure::Code::invalidPCM);

    std::vector<double> quietLevels;
    quietLevels.reserve(quietWindows.size());
    for (const VantroPCMWindowMetrics& window : quietWindows)
        quietLevels.push_back(window.levelDBFS);
    // Of 100 windows this picks the 95th lowest, at index 94, so the five loudest moments of the
    // room cannot raise the result.
    const double quietP95 = percentile(quietLevels, 0.95);

    std::vector<double> speechLevels;
    speechLevels.reserve(speechWindows.size());
    for (const VantroPCMWindowMetrics& window : speechWindows) {
        // Both tests must hold. With a quiet level of -60 a window needs at least -57 dBFS; pauses
        // and noise outside the speech band thus stay out of the speech percentile.
        if (window.speechBandRatio >= minimumSpeechBandRatio && window.levelDBFS >= quietP95 + speechMarginDB)
            speechLevels.push_back(window.levelDBFS);
    }
    if (speechLevels.size() < minimumSpeechWindowCount)
        fail(MicrophoneCalibrationFailure::Code::insufficientSpeech);
    const double speechP20 = percentile(speechLevels, 0.2);

    if (speechP20 - quietP95 < minimumSignalToNoiseDB)
        fail(MicrophoneCalibrationFailure::Code::insufficientSignalToNoise);

    // The higher candidate wins. Quiet -60 and speech -40 give max(-52, -44) = -44 and a hold of
    // -46; quiet -60 and speech -50 give max(-52, -54) = -52 and a hold of -54.
    // VantroDistanceGateProfile::isValid() repeats this formula, so a change here alone would make
    // new profiles invalid.
    const double open = quietP95 + 8 > speechP20 - 4 ? quietP95 + 8 : speechP20 - 4;
    return VantroDistanceGateProfile {
        .device = device,
        .quietP95DBFS = quietP95,
        .speechP20DBFS = speechP20,
        .openThresholdDBFS = open,
        .holdThresholdDBFS = open - 2,
        .createdAt = createdAt,
        .algorithmVersion = VantroDistanceGateProfile::currentAlgorithmVersion,
    };
}

std::vector<VantroPCMWindowMetrics> VantroCalibrationPolicy::metrics(QByteArrayView pcm)
{
    const qsizetype windowBytes = VantroPCMWindowAnalyzer::windowBytes;
    // Refuses empty input as well as a trailing partial window.
    if (pcm.size() <= 0 || pcm.size() % windowBytes != 0)
        fail(MicrophoneCalibrationFailure::Code::invalidPCM);
    std::vector<VantroPCMWindowMetrics> windows;
    windows.reserve(static_cast<std::size_t>(pcm.size() / windowBytes));
    for (qsizetype offset = 0; offset < pcm.size(); offset += windowBytes)
        windows.push_back(VantroPCMWindowAnalyzer::analyze(pcm.sliced(offset, windowBytes)));
    return windows;
}

double VantroCalibrationPolicy::percentile(std::span<const double> values, double p)
{
    if (values.empty())
        fail(MicrophoneCalibrationFailure::Code::invalidPCM);
    // NaN has no place in an ordering, so sorting it would be undefined; infinities are refused
    // too.
    if (!std::ranges::all_of(values, [](double value) { return std::isfinite(value); }))
        fail(MicrophoneCalibrationFailure::Code::invalidPCM);
    // The negated form also refuses a NaN p.
    if (!(p > 0 && p <= 1))
        fail(MicrophoneCalibrationFailure::Code::invalidPCM);
    std::vector<double> sorted(values.begin(), values.end());
    std::ranges::stable_sort(sorted);
    const double rank = std::ceil(p * static_cast<double>(sorted.size()));
    const auto index = static_cast<std::size_t>(std::max(rank - 1, 0.0));
    return sorted[std::min(index, sorted.size() - 1)];
}

} // namespace vantro
