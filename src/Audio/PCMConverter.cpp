#include "Audio/PCMConverter.h"

#include "Audio/AudioCaptureError.h"
#include "Audio/SoxrResampler.h"
#include "Domain/AudioFramePolicy.h"
#include "Support/SecureZero.h"

#include <QtEndian>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace vantro {

namespace {

[[noreturn]] void fail(AudioCaptureError::Code code)
{
    throw AudioCaptureError(code);
}

template <typename Sample> Sample loadSample(const std::byte* at)
{
    Sample value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// One sample of each supported encoding as a float in -1...1. Every scale is a power of two,
// so multiplying is exact and gives what dividing would; a sample that is not a finite
// number counts as silence.
struct UInt8Sample {
    static constexpr std::size_t size = 1;
    static float load(const std::byte* at)
    {
        return (static_cast<float>(std::to_integer<std::uint8_t>(*at)) - 128.0f) * (1.0f / 128.0f);
    }
};
struct Int16Sample {
    static constexpr std::size_t size = 2;
    static float load(const std::byte* at)
    {
        return static_cast<float>(loadSample<std::int16_t>(at)) * (1.0f / 32768.0f);
    }
};
struct Int32Sample {
    static constexpr std::size_t size = 4;
    static float load(const std::byte* at)
    {
        return static_cast<float>(loadSample<std::int32_t>(at)) * (1.0f / 2147483648.0f);
    }
};
struct Float32Sample {
    static constexpr std::size_t size = 4;
    static float load(const std::byte* at)
    {
        const float value = loadSample<float>(at);
        // Written without a call or a branch so the loops below stay vector code: the
        // comparison is false for NaN and for both infinities.
        return std::fabs(value) <= std::numeric_limits<float>::max() ? value : 0.0f;
    }
};

// The loops are kept free of calls and of a per-sample switch, with the channel count fixed
// at compile time for mono and stereo, so the compiler turns them into vector code; they are
// inlined so that each version of mixFrames below compiles them for its own processor. The
// channels are summed in order and then scaled, as one frame at a time would.
template <typename Encoding, int Channels>
[[gnu::always_inline]] inline void mixFixed(const std::byte* at, std::size_t frames, float* out)
{
    constexpr std::size_t stride = Encoding::size * Channels;
    constexpr float scale = 1.0f / static_cast<float>(Channels);
    for (std::size_t i = 0; i < frames; ++i) {
        const std::byte* frame = at + i * stride;
        float sum = Encoding::load(frame);
        for (int channel = 1; channel < Channels; ++channel)
            sum += Encoding::load(frame + static_cast<std::size_t>(channel) * Encoding::size);
        out[i] = Channels == 1 ? sum : sum * scale;
    }
}

template <typename Encoding>
[[gnu::always_inline]] inline void mixAny(const std::byte* at, std::size_t frames, int channels, float* out)
{
    switch (channels) {
    case 1:
        return mixFixed<Encoding, 1>(at, frames, out);
    case 2:
        return mixFixed<Encoding, 2>(at, frames, out);
    default:
        break;
    }
    const auto count = static_cast<std::size_t>(channels);
    const float scale = 1.0f / static_cast<float>(channels);
    for (std::size_t i = 0; i < frames; ++i) {
        const std::byte* frame = at + i * count * Encoding::size;
        float sum = Encoding::load(frame);
        for (std::size_t channel = 1; channel < count; ++channel)
            sum += Encoding::load(frame + channel * Encoding::size);
        out[i] = sum * scale;
    }
}

// Mixing and rounding are built for the widest vectors of recent x86-64 processors as well as
// for the baseline ones; the loader picks the version once, from what the processor supports.
// Every version runs the same float operations in the same order, so they agree bit for bit.
#if defined(__x86_64__) && (defined(__clang__) || defined(__GNUC__))
#define VANTRO_WIDEST_VECTORS __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#else
#define VANTRO_WIDEST_VECTORS
#endif

VANTRO_WIDEST_VECTORS void mixFrames(
    AudioSampleFormat encoding, int channels, const std::byte* at, std::size_t frames, float* out)
{
    switch (encoding) {
    case AudioSampleFormat::UInt8:
        return mixAny<UInt8Sample>(at, frames, channels, out);
    case AudioSampleFormat::Int16:
        return mixAny<Int16Sample>(at, frames, channels, out);
    case AudioSampleFormat::Int32:
        return mixAny<Int32Sample>(at, frames, channels, out);
    case AudioSampleFormat::Float32:
        return mixAny<Float32Sample>(at, frames, channels, out);
    }
}

// Rounds to the nearest 16-bit value (ties to even, as std::nearbyint does in the default
// rounding mode) and clips, written little-endian; NaN gives the lowest value. libsoxr's own
// 16-bit output without dither rounds and clips the same way; it scales inside its filter, but
// as the scale is a power of two that gives the same floats, so after resampling the output is
// exactly what libsoxr gives alone. Adding and taking away 1.5 * 2^23 rounds a float of
// magnitude below 2^22 to an integer in plain float arithmetic, which vectorises where
// std::nearbyint would be a library call per sample.
VANTRO_WIDEST_VECTORS void quantise(const float* samples, std::size_t count, char* out)
{
    constexpr float roundingBias = 12582912.0f;
    for (std::size_t i = 0; i < count; ++i) {
        float scaled = samples[i] * 32768.0f;
        scaled = scaled > -32768.0f ? scaled : -32768.0f;
        scaled = scaled < 32767.0f ? scaled : 32767.0f;
        const float rounded = (scaled + roundingBias) - roundingBias;
        const qint16 value = qToLittleEndian(static_cast<qint16>(rounded));
        std::memcpy(out + i * sizeof value, &value, sizeof value);
    }
}

// Grows `buffer` to hold at least `size` elements. It never shrinks, so the usual buffer size
// is allocated and cleared once per recording rather than once per buffer.
template <typename T> void growTo(std::vector<T>& buffer, std::size_t size)
{
    if (buffer.size() >= size)
        return;
    secureReserve(buffer, size);
    buffer.resize(buffer.capacity());
}

} // namespace

PCMConverter::PCMConverter(const AudioFormat& sourceFormat)
    : m_sourceFormat(sourceFormat)
    , m_outputFormat { outputSampleRate, 1, AudioSampleFormat::Int16 }
{
    if (!sourceFormat.isValid() || sourceFormat.bytesPerSample() == 0)
        fail(AudioCaptureError::Code::conversionUnavailable);
    if (sourceFormat.sampleRate != outputSampleRate) {
        try {
            m_resampler = std::make_unique<SoxrResampler>(sourceFormat.sampleRate, outputSampleRate);
        } catch (const std::runtime_error&) {
            fail(AudioCaptureError::Code::conversionUnavailable);
        }
    }
}

PCMConverter::~PCMConverter()
{
    secureZero(m_mono.data(), m_mono.capacity() * sizeof(float));
    secureZero(m_resampled.data(), m_resampled.capacity() * sizeof(float));
    secureZero(m_output.data(), m_output.capacity());
}

std::span<const QByteArrayView> PCMConverter::convert(const AudioPCMBuffer& buffer)
{
    m_chunks.clear();
    if (buffer.format != m_sourceFormat)
        fail(AudioCaptureError::Code::conversionFailed);
    if (buffer.data.size() % static_cast<std::size_t>(m_sourceFormat.bytesPerFrame()) != 0)
        fail(AudioCaptureError::Code::conversionFailed);
    const std::size_t frames = buffer.frameCount();
    if (frames == 0)
        return m_chunks;
    // Room for the exact ratio plus a margin; a buffer this size is never a real one.
    const double capacity = std::ceil(static_cast<double>(outputSampleRate) / m_sourceFormat.sampleRate
                                * static_cast<double>(frames))
        + 32;
    if (!(capacity > 0) || capacity > 4294967295.0)
        fail(AudioCaptureError::Code::conversionFailed);

    const bool alreadyOutputFormat = m_sourceFormat == m_outputFormat;
    if (alreadyOutputFormat && QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
        emitChunks(reinterpret_cast<const char*>(buffer.data.data()), buffer.data.size());
        return m_chunks;
    }

    std::span<const float> samples = mixToMono(buffer, frames);
    if (m_resampler) {
        try {
            samples = m_resampler->process(samples, m_resampled);
        } catch (const std::runtime_error&) {
            fail(AudioCaptureError::Code::conversionFailed);
        }
    }
    quantiseIntoChunks(samples);
    return m_chunks;
}

std::span<const float> PCMConverter::mixToMono(const AudioPCMBuffer& buffer, std::size_t frames)
{
    // Starting on a cache line, the widest vector stores and libsoxr's copy of the mix never
    // straddle two lines.
    constexpr std::size_t lineFloats = 64 / sizeof(float);
    growTo(m_mono, frames + lineFloats - 1);
    const auto misalignment = reinterpret_cast<std::uintptr_t>(m_mono.data()) % 64 / sizeof(float);
    float* out = m_mono.data() + (lineFloats - misalignment) % lineFloats;
    mixFrames(m_sourceFormat.sampleFormat, m_sourceFormat.channelCount, buffer.data.data(), frames, out);
    return { out, frames };
}

void PCMConverter::quantiseIntoChunks(std::span<const float> samples)
{
    growTo(m_output, samples.size() * sizeof(qint16));
    quantise(samples.data(), samples.size(), m_output.data());
    emitChunks(m_output.data(), samples.size() * sizeof(qint16));
}

void PCMConverter::emitChunks(const char* bytes, std::size_t size)
{
    for (std::size_t offset = 0; offset < size; offset += static_cast<std::size_t>(maximumChunkBytes)) {
        const auto length = std::min(size - offset, static_cast<std::size_t>(maximumChunkBytes));
        const QByteArrayView chunk(bytes + offset, static_cast<qsizetype>(length));
        AudioFramePolicy::validate(chunk);
        m_chunks.push_back(chunk);
    }
}

} // namespace vantro
