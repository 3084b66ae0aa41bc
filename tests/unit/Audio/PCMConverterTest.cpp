#include "Audio/PCMConverter.h"
#include "Audio/AudioCaptureError.h"

#include <QtEndian>

#include <gtest/gtest.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <span>
#include <vector>

namespace vantro {
namespace {

// Interleaved PCM of `format` holding a sine on every channel (scaled per channel).
QByteArray sine(const AudioFormat& format, double frequency, double amplitude, int frames,
    std::vector<double> channelGains = {})
{
    channelGains.resize(static_cast<std::size_t>(format.channelCount), 1.0);
    QByteArray bytes(static_cast<qsizetype>(frames) * format.bytesPerFrame(), Qt::Uninitialized);
    char* at = bytes.data();
    for (int i = 0; i < frames; ++i) {
        const double value = amplitude * std::sin(2 * std::numbers::pi * frequency * i / format.sampleRate);
        for (int channel = 0; channel < format.channelCount; ++channel) {
            const double sample = value * channelGains[static_cast<std::size_t>(channel)];
            switch (format.sampleFormat) {
            case AudioSampleFormat::Float32: {
                const float f = static_cast<float>(sample);
                std::memcpy(at, &f, 4);
                break;
            }
            case AudioSampleFormat::Int16: {
                const auto s = static_cast<qint16>(std::lround(sample * 32767));
                std::memcpy(at, &s, 2);
                break;
            }
            case AudioSampleFormat::Int32: {
                const auto s = static_cast<qint32>(std::llround(sample * 2147483647.0));
                std::memcpy(at, &s, 4);
                break;
            }
            case AudioSampleFormat::UInt8:
                *at = static_cast<char>(static_cast<quint8>(std::lround(128 + sample * 127)));
                break;
            }
            at += format.bytesPerSample();
        }
    }
    return bytes;
}

AudioPCMBuffer view(
    const AudioFormat& format, const QByteArray& bytes, qsizetype offset = 0, qsizetype size = -1)
{
    if (size < 0)
        size = bytes.size() - offset;
    return { format,
        std::as_bytes(std::span<const char>(bytes.constData() + offset, static_cast<std::size_t>(size))) };
}

// Converts `bytes` in buffers of `framesPerBuffer` frames, as the audio input delivers
// them, and returns the output samples; checks every chunk on the way.
std::vector<qint16> convertAll(PCMConverter& converter, const QByteArray& bytes, int framesPerBuffer = 1024)
{
    const qsizetype step = static_cast<qsizetype>(framesPerBuffer) * converter.sourceFormat().bytesPerFrame();
    std::vector<qint16> samples;
    for (qsizetype offset = 0; offset < bytes.size(); offset += step) {
        for (const QByteArrayView chunk : converter.convert(
                 view(converter.sourceFormat(), bytes, offset, std::min(step, bytes.size() - offset)))) {
            EXPECT_GE(chunk.size(), 2);
            EXPECT_LE(chunk.size(), 6400);
            EXPECT_EQ(chunk.size() % 2, 0);
            for (qsizetype i = 0; i < chunk.size(); i += 2)
                samples.push_back(qFromLittleEndian<qint16>(chunk.constData() + i));
        }
    }
    return samples;
}

double rms(const std::vector<qint16>& samples, std::size_t skip)
{
    double sum = 0;
    for (std::size_t i = skip; i < samples.size(); ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    return std::sqrt(sum / static_cast<double>(samples.size() - skip)) / 32768.0;
}

// Frequency from the rising zero crossings between the first and the last one.
double frequency(const std::vector<qint16>& samples, std::size_t skip, double rate)
{
    std::ptrdiff_t first = -1;
    std::ptrdiff_t last = -1;
    int crossings = 0;
    for (std::size_t i = skip + 1; i < samples.size(); ++i) {
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            if (first < 0)
                first = static_cast<std::ptrdiff_t>(i);
            else
                ++crossings;
            last = static_cast<std::ptrdiff_t>(i);
        }
    }
    return crossings > 0 ? crossings * rate / static_cast<double>(last - first) : 0;
}

double decibels(double ratio)
{
    return 20 * std::log10(ratio);
}

struct ToneCase {
    const char* name;
    AudioFormat format;
    std::vector<double> channelGains;

    friend void PrintTo(const ToneCase& toneCase, std::ostream* out) { *out << toneCase.name; }
};

class PCMConverterToneTest : public testing::TestWithParam<ToneCase> { };

TEST_P(PCMConverterToneTest, KeepsAOneKilohertzToneAndRemovesATenKilohertzOne)
{
    const auto& param = GetParam();
    const int frames = param.format.sampleRate * 2;
    constexpr std::size_t settle = 400; // past the filter's start-up from silence

    PCMConverter speech(param.format);
    EXPECT_EQ(speech.outputFormat(), (AudioFormat { 16000, 1, AudioSampleFormat::Int16 }));
    const auto kept = convertAll(speech, sine(param.format, 1000, 0.5, frames, param.channelGains));
    // The output rate is 16 kHz: the count matches the input duration (less what the
    // filter still holds back, under 50 ms).
    EXPECT_GT(kept.size(), 32000u - 800u);
    EXPECT_LE(kept.size(), 32000u);
    const double inputRms = 0.5 / std::sqrt(2.0);
    EXPECT_NEAR(decibels(rms(kept, settle) / inputRms), 0, 0.5);
    EXPECT_NEAR(frequency(kept, settle, 16000), 1000, 2);

    PCMConverter alias(param.format);
    const auto removed = convertAll(alias, sine(param.format, 10000, 0.5, frames, param.channelGains));
    if (param.format.sampleRate > 16000) {
        EXPECT_LT(decibels(rms(removed, settle) / inputRms), -40);
    }

    // Just past the output's Nyquist frequency nothing may fold back above the 16-bit
    // floor (8-bit input brings its own in-band noise, so it is left out).
    if (param.format.sampleRate > 18000 && param.format.sampleFormat != AudioSampleFormat::UInt8) {
        PCMConverter nearNyquist(param.format);
        const auto folded
            = convertAll(nearNyquist, sine(param.format, 9000, 0.5, frames, param.channelGains));
        EXPECT_LT(decibels(std::max(rms(folded, settle), 1e-12) / inputRms), -90);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, PCMConverterToneTest,
    testing::Values(ToneCase { "stereo_float_48k", { 48000, 2, AudioSampleFormat::Float32 }, {} },
        ToneCase { "mono_int16_44k1", { 44100, 1, AudioSampleFormat::Int16 }, {} },
        ToneCase { "mono_int32_96k", { 96000, 1, AudioSampleFormat::Int32 }, {} },
        ToneCase { "stereo_uint8_22k05", { 22050, 2, AudioSampleFormat::UInt8 }, {} },
        ToneCase { "six_channel_float_48k", { 48000, 6, AudioSampleFormat::Float32 }, {} },
        ToneCase { "mono_int16_8k_upsampled", { 8000, 1, AudioSampleFormat::Int16 }, {} },
        ToneCase { "odd_rate_47999", { 47999, 1, AudioSampleFormat::Float32 }, {} }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PCMConverterTest, MixesChannelsByAveraging)
{
    const AudioFormat stereo { 16000, 2, AudioSampleFormat::Float32 };
    PCMConverter converter(stereo);
    // Left carries the tone, right is silent: the mix holds half of it.
    const auto half = convertAll(converter, sine(stereo, 1000, 0.8, 16000, { 1.0, 0.0 }));
    EXPECT_NEAR(rms(half, 0), 0.4 / std::sqrt(2.0), 0.001);
    // Opposite phases cancel.
    PCMConverter cancelling(stereo);
    const auto silent = convertAll(cancelling, sine(stereo, 1000, 0.8, 16000, { 1.0, -1.0 }));
    EXPECT_LT(rms(silent, 0), 1e-4);
}

// The frame-by-frame arithmetic the vectorised mixing must reproduce exactly: each channel
// normalised on its own (a sample that is no finite number is silence), summed in channel
// order and scaled by 1 / channels.
std::vector<float> referenceMono(const AudioFormat& format, const QByteArray& bytes)
{
    const auto normalised = [&](const char* at) -> float {
        switch (format.sampleFormat) {
        case AudioSampleFormat::UInt8:
            return (static_cast<float>(static_cast<quint8>(*at)) - 128.0f) / 128.0f;
        case AudioSampleFormat::Int16: {
            qint16 value;
            std::memcpy(&value, at, 2);
            return static_cast<float>(value) / 32768.0f;
        }
        case AudioSampleFormat::Int32: {
            qint32 value;
            std::memcpy(&value, at, 4);
            return static_cast<float>(static_cast<double>(value) / 2147483648.0);
        }
        case AudioSampleFormat::Float32: {
            float value;
            std::memcpy(&value, at, 4);
            return std::isfinite(value) ? value : 0.0f;
        }
        }
        return 0;
    };
    std::vector<float> out;
    const char* at = bytes.constData();
    for (qsizetype frame = 0; frame < bytes.size() / format.bytesPerFrame(); ++frame) {
        float sum = 0;
        for (int channel = 0; channel < format.channelCount; ++channel, at += format.bytesPerSample())
            sum += normalised(at);
        out.push_back(
            format.channelCount == 1 ? sum : sum * (1.0f / static_cast<float>(format.channelCount)));
    }
    return out;
}

// Each sample rounded to the nearest 16-bit value (ties to even) and clipped.
std::vector<qint16> referenceRound(std::span<const float> samples)
{
    std::vector<qint16> out;
    for (const float sample : samples) {
        const float scaled = std::nearbyint(sample * 32768.0f);
        out.push_back(!(scaled > -32768.0f) ? qint16(-32768)
                : scaled > 32767.0f         ? qint16(32767)
                                            : static_cast<qint16>(scaled));
    }
    return out;
}

std::vector<qint16> referenceMix(const AudioFormat& format, const QByteArray& bytes)
{
    return referenceRound(referenceMono(format, bytes));
}

std::vector<qint16> samplesOf(std::span<const QByteArrayView> chunks)
{
    std::vector<qint16> samples;
    for (const QByteArrayView chunk : chunks)
        for (qsizetype i = 0; i < chunk.size(); i += 2)
            samples.push_back(qFromLittleEndian<qint16>(chunk.constData() + i));
    return samples;
}

// Every encoding and channel count, with an odd number of frames so a vector loop's tail is
// reached, from an unaligned offset. Integers take every bit pattern; floats take values in
// and beyond the full scale, ties of the rounding, and NaN, infinities and random bit patterns;
// and also only finite values, alone, with a single NaN or with one frame whose sum overflows
// far into the buffer.
TEST(PCMConverterTest, MixingEqualsTheFrameByFrameArithmeticExactly)
{
    enum class Floats { anything, finite, finiteButOneNaN, finiteButOneOverflow };
    std::mt19937 random(48);
    for (const AudioSampleFormat sampleFormat : { AudioSampleFormat::UInt8, AudioSampleFormat::Int16,
             AudioSampleFormat::Int32, AudioSampleFormat::Float32 }) {
        for (const int channels : { 1, 2, 3, 6 }) {
            for (const Floats floats :
                { Floats::anything, Floats::finite, Floats::finiteButOneNaN, Floats::finiteButOneOverflow }) {
                if (sampleFormat != AudioSampleFormat::Float32 && floats != Floats::anything)
                    continue;
                const AudioFormat format { 16000, channels, sampleFormat };
                SCOPED_TRACE(testing::Message() << "format " << int(sampleFormat) << ", " << channels
                                                << " channels, floats " << int(floats));
                constexpr int frames = 1001;
                QByteArray bytes(1 + frames * format.bytesPerFrame(), Qt::Uninitialized);
                std::uniform_real_distribution<float> level(-1.3f, 1.3f);
                constexpr float largest = std::numeric_limits<float>::max();
                const float special[] = { 0.5f / 32768, 1.5f / 32768, -2.5f / 32768, 32767.5f / 32768, -1.0f,
                    -0.0f, largest, std::numeric_limits<float>::quiet_NaN(),
                    std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() };
                // Finite values, without the largest, whose sums could overflow.
                const std::size_t finiteSpecials = floats == Floats::anything ? std::size(special) : 6;
                for (qsizetype i = 1; i < bytes.size(); ++i)
                    bytes[i] = static_cast<char>(random());
                if (sampleFormat == AudioSampleFormat::Float32) {
                    for (qsizetype i = 1; i + 4 <= bytes.size(); i += 4) {
                        const std::uint32_t pick = random() % 16;
                        const float value = pick < finiteSpecials      ? special[pick]
                            : pick == 15 && floats == Floats::anything ? 0
                                                                       : level(random);
                        if (pick != 15 || floats != Floats::anything) // else keeps a random bit pattern
                            std::memcpy(bytes.data() + i, &value, 4);
                    }
                    char* far = bytes.data() + 1 + 700 * format.bytesPerFrame();
                    if (floats == Floats::finiteButOneNaN) {
                        const float nan = std::numeric_limits<float>::quiet_NaN();
                        std::memcpy(far, &nan, 4);
                    }
                    for (int channel = 0; floats == Floats::finiteButOneOverflow && channel < channels;
                         ++channel)
                        std::memcpy(far + channel * 4, &largest, 4);
                }
                const QByteArray samples = bytes.mid(1);
                PCMConverter converter(format);
                std::vector<qint16> converted;
                for (const QByteArrayView chunk : converter.convert(view(format, bytes, 1)))
                    for (qsizetype i = 0; i < chunk.size(); i += 2)
                        converted.push_back(qFromLittleEndian<qint16>(chunk.constData() + i));
                EXPECT_EQ(converted, referenceMix(format, samples));
            }
        }
    }
}

// Where the rate changes, the output is exactly what libsoxr gives on its own at the same
// quality (one thread, 16-bit output without dither) from the reference mix, buffer by buffer:
// for every encoding and several channel counts, up- and downsampling, buffers of odd sizes, a
// buffer long enough to give several chunks, and levels beyond the full scale.
TEST(PCMConverterTest, ResamplesExactlyAsLibsoxrAloneDoes)
{
    struct Case {
        AudioFormat format;
        std::vector<int> framesPerBuffer; // taken in turn
    };
    const Case cases[] = {
        { { 48000, 2, AudioSampleFormat::Float32 }, { 1024 } },
        { { 48000, 2, AudioSampleFormat::Float32 }, { 1, 333, 4095, 40000, 7 } },
        { { 32000, 1, AudioSampleFormat::Float32 }, { 640, 1 } },
        { { 44100, 1, AudioSampleFormat::Int16 }, { 441, 1024, 17 } },
        { { 96000, 6, AudioSampleFormat::Int32 }, { 960, 1023 } },
        { { 22050, 3, AudioSampleFormat::UInt8 }, { 512, 99 } },
        { { 8000, 1, AudioSampleFormat::Int16 }, { 160, 2048, 1 } },
    };
    std::mt19937 random(16);
    std::size_t clipped = 0;
    for (const Case& testCase : cases) {
        const AudioFormat& format = testCase.format;
        SCOPED_TRACE(testing::Message() << format.sampleRate << " Hz, " << format.channelCount
                                        << " channels, format " << int(format.sampleFormat));
        // A tone (loud enough to clip where the encoding can carry it and the channels do not
        // cancel) with noise in the low bits.
        const double amplitude = format.sampleFormat == AudioSampleFormat::Float32 ? 1.2 : 0.9;
        QByteArray input
            = sine(format, 700, amplitude, format.sampleRate, { 1.0, -0.4, 0.7, 0.2, 0.9, -1.0 });
        for (qsizetype i = 0; i < input.size(); i += 7)
            input[i] = static_cast<char>(input[i] ^ static_cast<char>(random() & 3));

        soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_INT16_I);
        io.flags |= SOXR_NO_DITHER;
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
        soxr_error_t error = nullptr;
        soxr_t soxr = soxr_create(format.sampleRate, 16000, 1, &error, &io, &quality, &runtime);
        ASSERT_EQ(error, nullptr);
        PCMConverter converter(format);
        std::size_t compared = 0;
        qsizetype offset = 0;
        for (std::size_t turn = 0; offset < input.size(); ++turn) {
            const int frames = testCase.framesPerBuffer[turn % testCase.framesPerBuffer.size()];
            const qsizetype size
                = std::min<qsizetype>(qsizetype(frames) * format.bytesPerFrame(), input.size() - offset);
            const std::vector<float> mono = referenceMono(format, input.mid(offset, size));
            std::vector<qint16> alone(mono.size() + 4096);
            std::size_t used = 0;
            std::size_t produced = 0;
            ASSERT_EQ(
                soxr_process(soxr, mono.data(), mono.size(), &used, alone.data(), alone.size(), &produced),
                nullptr);
            ASSERT_EQ(used, mono.size());
            alone.resize(produced);
            const std::vector<qint16> ours = samplesOf(converter.convert(view(format, input, offset, size)));
            ASSERT_EQ(ours, alone) << "at byte " << offset;
            compared += ours.size();
            clipped += static_cast<std::size_t>(std::ranges::count_if(
                ours, [](qint16 sample) { return sample == 32767 || sample == -32768; }));
            offset += size;
        }
        soxr_delete(soxr);
        EXPECT_GT(compared, 14000u); // a second of audio, less what the filter holds back
    }
    EXPECT_GT(clipped, 1000u) << "the loud tone reaches the clipping";
}

TEST(PCMConverterTest, PassesTheOutputFormatThroughBitForBit)
{
    const AudioFormat output { 16000, 1, AudioSampleFormat::Int16 };
    QByteArray input(32000, Qt::Uninitialized);
    for (qsizetype i = 0; i < input.size(); ++i)
        input[i] = static_cast<char>((i * 7919) % 256);
    PCMConverter converter(output);
    QByteArray joined;
    for (const QByteArrayView chunk : converter.convert(view(output, input))) {
        EXPECT_LE(chunk.size(), 6400);
        joined.append(chunk);
    }
    EXPECT_EQ(joined, input);
}

TEST(PCMConverterTest, StreamingInBuffersEqualsConvertingAtOnce)
{
    const AudioFormat format { 44100, 2, AudioSampleFormat::Float32 };
    const QByteArray input = sine(format, 440, 0.3, 44100);
    PCMConverter whole(format);
    PCMConverter buffered(format);
    const auto once = convertAll(whole, input, 44100);
    const auto inPieces = convertAll(buffered, input, 333);
    EXPECT_EQ(once.size(), inPieces.size());
    EXPECT_EQ(once, inPieces);
}

TEST(PCMConverterTest, ClipsInsteadOfWrappingAround)
{
    const AudioFormat format { 16000, 1, AudioSampleFormat::Float32 };
    const std::vector<float> loud { 1.5f, -1.5f, 1.0f, -1.0f, std::numeric_limits<float>::quiet_NaN() };
    PCMConverter converter(format);
    const QByteArray bytes(
        reinterpret_cast<const char*>(loud.data()), static_cast<qsizetype>(loud.size() * 4));
    const auto samples = convertAll(converter, bytes);
    EXPECT_EQ(samples, (std::vector<qint16> { 32767, -32768, 32767, -32768, 0 }));
}

TEST(PCMConverterTest, ChunksAThousandTwentyFourFrameBufferOnce)
{
    const AudioFormat format { 48000, 1, AudioSampleFormat::Float32 };
    PCMConverter converter(format);
    constexpr int buffers = 40;
    const QByteArray input = sine(format, 300, 0.2, 1024 * buffers);
    std::size_t total = 0;
    for (int buffer = 0; buffer < buffers; ++buffer) {
        const auto chunks = converter.convert(view(format, input, buffer * 4096, 4096));
        // The resampler releases its output in blocks: a buffer gives one chunk or, while the
        // filter fills or between blocks, none.
        ASSERT_LE(chunks.size(), 1u);
        if (!chunks.empty())
            total += static_cast<std::size_t>(chunks[0].size());
    }
    // The output keeps the rate, less what the filter still holds back (under 50 ms).
    const double expected = 1024.0 * buffers / 3 * 2;
    EXPECT_LE(static_cast<double>(total), expected);
    EXPECT_GE(static_cast<double>(total), expected - 1600);

    // A buffer larger than 0.2 s of output is split into 6400-byte chunks.
    const QByteArray long_ = sine(format, 300, 0.2, 48000);
    const auto chunks = converter.convert(view(format, long_));
    ASSERT_GE(chunks.size(), 5u);
    for (std::size_t i = 0; i + 1 < chunks.size(); ++i)
        EXPECT_EQ(chunks[i].size(), 6400);
}

TEST(PCMConverterTest, ReportsUnusableFormatsAndBuffers)
{
    const auto codeOf = [](auto&& action) -> std::optional<AudioCaptureError::Code> {
        try {
            action();
        } catch (const AudioCaptureError& error) {
            return error.code();
        }
        return std::nullopt;
    };
    using Code = AudioCaptureError::Code;
    EXPECT_EQ(codeOf([] { PCMConverter({ 0, 1, AudioSampleFormat::Int16 }); }), Code::conversionUnavailable);
    EXPECT_EQ(codeOf([] {
        PCMConverter({ 48000, 0, AudioSampleFormat::Int16 });
    }),
        Code::conversionUnavailable);
    EXPECT_EQ(codeOf([] {
        PCMConverter({ -8000, 1, AudioSampleFormat::Int16 });
    }),
        Code::conversionUnavailable);

    const AudioFormat format { 48000, 2, AudioSampleFormat::Int16 };
    PCMConverter converter(format);
    EXPECT_TRUE(converter.convert({ format, {} }).empty()) << "zero frames give no chunk";
    const QByteArray bytes(4096, '\1');
    EXPECT_EQ(codeOf([&] { converter.convert(view(format, bytes, 0, 4095)); }), Code::conversionFailed)
        << "a partial frame";
    EXPECT_EQ(codeOf([&] {
        converter.convert(view({ 44100, 2, AudioSampleFormat::Int16 }, bytes));
    }),
        Code::conversionFailed)
        << "a buffer of another format";
}

} // namespace
} // namespace vantro
