#pragma once

#include "Platform/Audio/AudioFormat.h"

#include <QByteArrayView>

#include <memory>
#include <span>
#include <vector>

namespace vantro {

class SoxrResampler;

// Converts PCM buffers from whatever format the input delivers (any rate, channel count,
// integer or float samples) into 16 kHz mono signed 16-bit little-endian chunks. Channels
// are mixed by averaging; the rate goes through libsoxr's high-quality resampler, so tones
// above 8 kHz are removed instead of folding into the speech band. Input that already is
// 16 kHz mono 16-bit passes through bit for bit. The converter keeps the filter's history
// between buffers: one converter serves one continuous recording.
class PCMConverter {
public:
    static constexpr int outputSampleRate = 16000;
    static constexpr qsizetype maximumChunkBytes = 6400;

    // Throws AudioCaptureError(conversionUnavailable) for a format without a rate or
    // channels.
    explicit PCMConverter(const AudioFormat& sourceFormat);
    PCMConverter(const PCMConverter&) = delete;
    PCMConverter& operator=(const PCMConverter&) = delete;
    ~PCMConverter();

    const AudioFormat& sourceFormat() const { return m_sourceFormat; }
    const AudioFormat& outputFormat() const { return m_outputFormat; }

    // Converts one buffer of the source format into chunks of 2 to 6400 bytes (even
    // length), in order; an empty buffer gives none. The chunks are views into memory the
    // converter reuses, or into `buffer` itself for input already in the output format: they
    // stay valid until the next call, the converter's end or the end of `buffer`, whichever
    // comes first. A caller that keeps a chunk copies it. Throws conversionFailed for a
    // buffer of another format, a partial frame or an impossible size, and the frame
    // policy's invalidFrame for a chunk that breaks it.
    std::span<const QByteArrayView> convert(const AudioPCMBuffer& buffer);

private:
    std::span<const float> mixToMono(const AudioPCMBuffer& buffer, std::size_t frames);
    void quantiseIntoChunks(std::span<const float> samples);
    void emitChunks(const char* bytes, std::size_t size);

    AudioFormat m_sourceFormat;
    AudioFormat m_outputFormat;
    std::unique_ptr<SoxrResampler> m_resampler; // absent when the rate already matches
    // Working buffers, sized for the largest buffer so far and reused; their contents are
    // zeroed when the converter goes.
    std::vector<float> m_mono;
    std::vector<float> m_resampled;
    std::vector<char> m_output; // the rounded samples the chunks view
    std::vector<QByteArrayView> m_chunks;
};

} // namespace vantro
