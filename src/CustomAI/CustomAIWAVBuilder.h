#pragma once

#include <QByteArray>

namespace vantro {

// Wraps 16 kHz mono signed 16-bit little-endian PCM (what audio capture produces) as a WAV
// file: a 44-byte header, then the samples unchanged. The samples are not looked at.
class CustomAIWAVBuilder {
public:
    CustomAIWAVBuilder() = delete;

    static constexpr qsizetype headerBytes = 44;
    // The longest PCM whose RIFF size (length + 36) fits in 32 bits.
    static constexpr qint64 maximumPCMBytes = 4294967259;

    // Throws CustomAIPipelineError::invalidAudio for empty or odd-length input, or input
    // longer than maximumPCMBytes.
    static QByteArray build(const QByteArray& pcm16Mono);
};

} // namespace vantro
