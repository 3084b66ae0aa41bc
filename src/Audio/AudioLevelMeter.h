#pragma once

#include <QByteArrayView>

namespace vantro {

// Turns one chunk of 16-bit little-endian mono PCM into a display level in 0...1: the
// chunk's RMS in dBFS, with -60 dBFS and below as 0 and 0 dBFS as 1.
class AudioLevelMeter {
public:
    AudioLevelMeter() = delete;

    static double normalizedRMS(QByteArrayView pcm);
};

} // namespace vantro
