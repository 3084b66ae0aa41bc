#pragma once

#include "Audio/VantroDistanceGateProfile.h"
#include "Audio/VantroPCMWindowMetrics.h"

#include <QByteArrayView>

#include <span>
#include <vector>

namespace vantro {

// Turns exactly 2 s of quiet room audio and exactly 5 s of near speech (16 kHz mono signed
// 16-bit little-endian PCM) into a distance-gate profile, or into the reason why not. A pure
// computation: no device, clock or storage.
class VantroCalibrationPolicy {
public:
    static constexpr qsizetype quietBytes = 64'000; // 100 windows
    static constexpr qsizetype speechBytes = 160'000; // 250 windows
    static constexpr std::size_t quietWindowCount = 100;
    static constexpr std::size_t speechWindowCount = 250;
    // A speech window counts when it carries at least this share of speech-band energy...
    static constexpr double minimumSpeechBandRatio = 0.45;
    // ...and stands at least this far above the quiet room.
    static constexpr double speechMarginDB = 3.0;
    // Speech windows needed: 2000 ms of 20 ms windows.
    static constexpr std::size_t minimumSpeechWindowCount = 100;
    static constexpr double minimumSignalToNoiseDB = 10;

    // Throws MicrophoneCalibrationFailure: invalidPCM for buffers of the wrong sizes (checked
    // before any analysis), insufficientSpeech, insufficientSignalToNoise.
    VantroDistanceGateProfile makeProfile(const VantroInputDeviceIdentity& device, QByteArrayView quietPCM,
        QByteArrayView speechPCM, const QDateTime& createdAt) const;

    // The same decision over windows already analysed, in buffer order: 100 quiet and 250
    // speech windows, otherwise invalidPCM.
    VantroDistanceGateProfile makeProfile(const VantroInputDeviceIdentity& device,
        std::span<const VantroPCMWindowMetrics> quietWindows,
        std::span<const VantroPCMWindowMetrics> speechWindows, const QDateTime& createdAt) const;

private:
    static std::vector<VantroPCMWindowMetrics> metrics(QByteArrayView pcm);
    // Nearest rank: the element at max(ceil(p * n) - 1, 0) of the sorted values.
    static double percentile(std::span<const double> values, double p);
};

} // namespace vantro
