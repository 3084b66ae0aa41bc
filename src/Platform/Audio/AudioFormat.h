#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace vantro {

// Sample encodings an audio input may deliver; every one is interleaved and in the
// machine's byte order.
enum class AudioSampleFormat {
    UInt8,
    Int16,
    Int32,
    Float32,
};

// The format of a stream of PCM buffers: rate, channel count and sample encoding.
struct AudioFormat {
    int sampleRate = 0;
    int channelCount = 0;
    AudioSampleFormat sampleFormat = AudioSampleFormat::Int16;

    int bytesPerSample() const;
    int bytesPerFrame() const { return bytesPerSample() * channelCount; }
    bool isValid() const { return sampleRate > 0 && channelCount > 0; }

    bool operator==(const AudioFormat&) const = default;
};

// One buffer of interleaved PCM in `format`, borrowed from whoever delivered it: valid
// only for the duration of the call that receives it.
struct AudioPCMBuffer {
    AudioFormat format;
    std::span<const std::byte> data;

    // Whole frames held; a trailing partial frame is not counted.
    std::size_t frameCount() const;
};

} // namespace vantro
