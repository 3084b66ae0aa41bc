/*
 * Converts buffers of one fixed source format into chunks of 16 kHz mono little-endian 16-bit PCM.
 * Samples are averaged to mono floats, resampled if the rates differ, quantised and cut into
 * chunks, while input already in the output format goes straight to the cutting on little-endian
 * machines. The scratch vectors are kept between calls, and are zeroed after a completed
 * conversion and again on destruction.
 */
#include "Audio/Task3PCMConverter.h"

#include "Audio/AudioMemory.h"
#include "Audio/SoxrResampler.h"
#include "Audio/Task3AudioCaptureError.h"
#include "Domain/AudioFramePolicy.h"

#include <QtEndian>

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace vantro {

namespace {

[[noreturn]] void fail(Task3AudioCaptureError::Code code)
{
    throw Task3AudioCaptureError(code);
}

template <typename Sample> Sample loadSample(const std::byte* at)
{
    // Copied bytewise because the buffer gives no promise of alignment for Sample; reading through
    // a cast pointer would be undefined.
    Sample value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// One sample of any supported encoding as a float in -1...1.
float normalisedSample(AudioSampleFormat format, const std::byte* at)
{
    switch (format) {
    case AudioSampleFormat::UInt8:
        // Unsigned samples rest at 128: 0 becomes -1, 128 becomes 0 and 255 becomes about 0.992.
        return (static_cast<float>(std::to_integer<std::uint8_t>(*at)) - 128.0f) / 128.0f;
    case AudioSampleFormat::Int16:
        return static_cast<float>(loadSample<std::int16_t>(at)) / 32768.0f;
    case AudioSampleFormat::Int32:
        return static_cast<float>(static_cast<double>(loadSample<std::int32_t>(at)) / 2147483648.0);
    case AudioSampleFormat::Float32: {
        const float value = loadSample<float>(at);
        // NaN and infinity count as silence, since one of them would spoil the sum over all
        // channels. Finite values beyond 1 pass unchanged and are limited in quantise().
        return std::isfinite(value) ? value : 0.0f;
    }
    }
    return 0;
}

// Scales by 32768, rounds and limits to the 16-bit range: 0.5 gives 16384, -1 gives -32768, and 1
// gives 32768, which is cut to 32767.
qint16 quantise(float sample)
{
    const float scaled = std::nearbyint(sample * 32768.0f);
    // The negated comparison also catches NaN, whose cast to an integer would be undefined.
    if (!(scaled > -32768.0f))
        return -32768;
    if (scaled > 32767.0f)
        return 32767;
    return static_cast<qint16>(scaled);
}

} // namespace

Task3PCMConverter::Task3PCMConverter(const AudioFormat& sourceFormat)
    : m_sourceFormat(sourceFormat)
    , m_outputFormat { outputSampleRate, 1, AudioSampleFormat::Int16 }
{
    if (!sourceFormat.isValid() || sourceFormat.bytesPerSample() == 0)
        fail(Task3AudioCaptureError::Code::conversionUnavailable);
    // With equal rates m_resampler stays null, which convert() takes as the sign to skip
    // resampling.
    if (sourceFormat.sampleRate != outputSampleRate) {
        try {
            m_resampler = std::make_unique<SoxrResampler>(sourceFormat.sampleRate, outputSampleRate);
        } catch (const std::runtime_error&) {
            fail(Task3AudioCaptureError::Code::conversionUnavailable);
        }
    }
}

Task3PCMConverter::~Task3PCMConverter()
{
    // Wipes the capacity, not the size: the vectors are empty after a completed conversion, yet
    // their storage remains.
    zeroAudioBytes(m_mono.data(), m_mono.capacity() * sizeof(float));
    zeroAudioBytes(m_resampled.data(), m_resampled.capacity() * sizeof(float));
    zeroAudioBytes(m_output.data(), m_output.capacity() * sizeof(qint16));
}

std::vector<QByteArray> Task3PCMConverter::convert(const AudioPCMBuffer& buffer)
{
    // The resampler and the sample layout were fixed for the constructor's format, so a buffer in
    // another format cannot be read correctly.
    if (buffer.format != m_sourceFormat)
        fail(Task3AudioCaptureError::Code::conversionFailed);
    if (buffer.data.size() % static_cast<std::size_t>(m_sourceFormat.bytesPerFrame()) != 0)
        fail(Task3AudioCaptureError::Code::conversionFailed);
    const std::size_t frames = buffer.frameCount();
    if (frames == 0)
        return {};
    // Room for the exact ratio plus a margin; a buffer this size is never a real one.
    const double capacity = std::ceil(static_cast<double>(outputSampleRate) / m_sourceFormat.sampleRate
                                * static_cast<double>(frames))
        + 32;
    // The estimate serves only as a limit; 1024 frames at 48000 Hz give 342 + 32 = 374. Written as
    // a negation, the first test also refuses NaN.
    if (!(capacity > 0) || capacity > 4294967295.0)
        fail(Task3AudioCaptureError::Code::conversionFailed);

    const bool alreadyOutputFormat = m_sourceFormat == m_outputFormat;
    if (alreadyOutputFormat && QSysInfo::ByteOrder == QSysInfo::LittleEndian)
        return emitChunks(reinterpret_cast<const char*>(buffer.data.data()), buffer.data.size());

    mixToMono(buffer, frames);
    const std::vector<float>* samples = &m_mono;
    if (m_resampler) {
        reserveAudioBuffer(m_resampled, m_resampler->maximumOutputFor(frames));
        try {
            m_resampler->process(m_mono, m_resampled);
        } catch (const std::runtime_error&) {
            fail(Task3AudioCaptureError::Code::conversionFailed);
        }
        samples = &m_resampled;
    }
    // Room is made before the loop because a vector that grows while being filled frees its old
    // block with audio still in it.
    reserveAudioBuffer(m_output, samples->size());
    for (float sample : *samples)
        m_output.push_back(qToLittleEndian(quantise(sample)));

    // The chunks hold copies of the bytes, so the scratch data can be wiped while they live on.
    auto chunks
        = emitChunks(reinterpret_cast<const char*>(m_output.data()), m_output.size() * sizeof(qint16));
    // Zeroing has to come before clear(), after which size() is 0 and nothing would be wiped.
    zeroAudioBytes(m_mono.data(), m_mono.size() * sizeof(float));
    zeroAudioBytes(m_resampled.data(), m_resampled.size() * sizeof(float));
    zeroAudioBytes(m_output.data(), m_output.size() * sizeof(qint16));
    m_mono.clear();
    m_resampled.clear();
    m_output.clear();
    return chunks;
}

void Task3PCMConverter::mixToMono(const AudioPCMBuffer& buffer, std::size_t frames)
{
    reserveAudioBuffer(m_mono, frames);
    const int channels = m_sourceFormat.channelCount;
    const auto bytesPerSample = static_cast<std::size_t>(m_sourceFormat.bytesPerSample());
    const std::byte* at = buffer.data.data();
    const AudioSampleFormat format = m_sourceFormat.sampleFormat;
    if (channels == 1) {
        for (std::size_t i = 0; i < frames; ++i, at += bytesPerSample)
            m_mono.push_back(normalisedSample(format, at));
        return;
    }
    // Averaging instead of summing keeps the mix in the range of its channels: 0.5 and -0.25 give
    // 0.125.
    const float scale = 1.0f / static_cast<float>(channels);
    for (std::size_t i = 0; i < frames; ++i) {
        float sum = 0;
        for (int channel = 0; channel < channels; ++channel, at += bytesPerSample)
            sum += normalisedSample(format, at);
        m_mono.push_back(sum * scale);
    }
}

std::vector<QByteArray> Task3PCMConverter::emitChunks(const char* bytes, std::size_t size)
{
    std::vector<QByteArray> chunks;
    // The last chunk takes whatever is left and may be shorter; a size of 0 gives an empty list.
    for (std::size_t offset = 0; offset < size; offset += static_cast<std::size_t>(maximumChunkBytes)) {
        const auto length = std::min(size - offset, static_cast<std::size_t>(maximumChunkBytes));
        QByteArray chunk(bytes + offset, static_cast<qsizetype>(length));
        AudioFramePolicy::validate(chunk);
        chunks.push_back(std::move(chunk));
    }
    return chunks;
}

} // namespace vantro
