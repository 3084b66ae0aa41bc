/*
 * Synthesises interleaved PCM in several sample formats, runs it through the converter and
 * measures the 16 kHz mono 16-bit result by level, by frequency or sample by sample. A sine is
 * built as raw bytes, wrapped as a buffer view, fed in buffer by buffer, and the returned chunks
 * are decoded into one list of samples for measuring. A converter carries filter state from one
 * call to the next, so measurements that must not influence each other use separate converters.
 * The last tests pin down how the output is cut into chunks and which inputs are refused with an
 * error code.
 */
#include "Audio/Task3AudioCaptureError.h"
#include "Audio/Task3PCMConverter.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace vantro {
namespace {

// Interleaved PCM of `format` holding a sine on every channel (scaled per channel).
QByteArray sine(const AudioFormat& format, double frequency, double amplitude, int frames,
    std::vector<double> channelGains = {})
{
    // Missing gains are filled with 1.0, so an empty list means the same full tone on every
    // channel. Gains already given are kept, as in { 1.0, 0.0 } for stereo.
    channelGains.resize(static_cast<std::size_t>(format.channelCount), 1.0);
    // The bytes may start uninitialized because the loop below writes every sample of every frame.
    QByteArray bytes(static_cast<qsizetype>(frames) * format.bytesPerFrame(), Qt::Uninitialized);
    char* at = bytes.data();
    for (int i = 0; i < frames; ++i) {
        // The phase is computed from the frame index instead of being accumulated, so rounding
        // errors do not add up over a long signal.
        const double value = amplitude * std::sin(2 * std::numbers::pi * frequency * i / format.sampleRate);
        for (int channel = 0; channel < format.channelCount; ++channel) {
            const double sample = value * channelGains[static_cast<std::size_t>(channel)];
            switch (format.sampleFormat) {
            case AudioSampleFormat::Float32: {
                // The sample goes through a typed local and memcpy because `at` is a plain char
                // pointer, with no promise that it is aligned for the sample type.
                const float f = static_cast<float>(sample);
                std::memcpy(at, &f, 4);
                break;
            }
            case AudioSampleFormat::Int16: {
                // Scaling by 32767 keeps an amplitude of 1.0 within qint16; 32768 would overflow
                // at the positive peak. An amplitude of 0.5 peaks at 16384 after rounding.
                const auto s = static_cast<qint16>(std::lround(sample * 32767));
                std::memcpy(at, &s, 2);
                break;
            }
            case AudioSampleFormat::Int32: {
                // The scale has to be a double: a float cannot hold 2147483647 and would round it
                // up to 2147483648, one past the range at full amplitude.
                const auto s = static_cast<qint32>(std::llround(sample * 2147483647.0));
                std::memcpy(at, &s, 4);
                break;
            }
            // Unsigned 8-bit PCM has its silence at 128, not at 0. A sample of 0.5 becomes 128 +
            // 63.5, rounded to 192, and full amplitude spans 1 to 255.
            case AudioSampleFormat::UInt8:
                *at = static_cast<char>(static_cast<quint8>(std::lround(128 + sample * 127)));
                break;
            }
            at += format.bytesPerSample();
        }
    }
    return bytes;
}

// Builds a buffer on a span over `bytes` without copying them here, so the array must stay alive
// and unchanged while the view is used. A negative `size` means everything from `offset` to the
// end.
AudioPCMBuffer view(const AudioFormat& format, const QByteArray& bytes, qsizetype offset = 0, qsizetype size = -1)
{
    if (size < 0)
        size = bytes.size() - offset;
    return { format, std::as_bytes(std::span<const char>(bytes.constData() + offset, static_cast<std::size_t>(size))) };
}

// Converts `bytes` in buffers of `framesPerBuffer` frames, as the audio input delivers
// them, and returns the output samples; checks every chunk on the way.
std::vector<qint16> convertAll(Task3PCMConverter& converter, const QByteArray& bytes, int framesPerBuffer = 1024)
{
    // The step is a whole number of frames, so no buffer boundary splits a frame. Only the last
    // buffer can be shorter.
    const qsizetype step = static_cast<qsizetype>(framesPerBuffer) * converter.sourceFormat().bytesPerFrame();
    std::vector<qint16> samples;
    for (qsizetype offset = 0; offset < bytes.size(); offset += step) {
        for (const QByteArray& chunk : converter.convert(view(converter.sourceFormat(), bytes, offset,
                 std::min(step, bytes.size() - offset)))) {
            // 6400 bytes are 3200 samples, or 0.2 s at 16 kHz. An odd size would cut a sample in
            // half and shift every sample decoded after it.
            EXPECT_GE(chunk.size(), 2);
            EXPECT_LE(chunk.size(), 6400);
            EXPECT_EQ(chunk.size() % 2, 0);
            for (qsizetype i = 0; i < chunk.size(); i += 2)
                samples.push_back(qFromLittleEndian<qint16>(chunk.constData() + i));
        }
    }
    return samples;
}

// Root mean square relative to a full scale of 32768, ignoring the first `skip` samples. There
// must be more than `skip` samples, since the divisor is an unsigned difference.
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
    // The first crossing only opens the measured span, and each later one closes a full period. At
    // 16 kHz a 1000 Hz tone crosses every 16 samples, so ten periods span 160 samples and give 10
    // * 16000 / 160 = 1000.
    std::ptrdiff_t first = -1;
    std::ptrdiff_t last = -1;
    int crossings = 0;
    // Starts one past `skip` because each step also looks at the sample before it.
    for (std::size_t i = skip + 1; i < samples.size(); ++i) {
        // Zero counts as positive, so a run such as -1, 0, 1 is one crossing and not two.
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            if (first < 0)
                first = static_cast<std::ptrdiff_t>(i);
            else
                ++crossings;
            last = static_cast<std::ptrdiff_t>(i);
        }
    }
    // With fewer than two crossings there is no full period and the span may be zero, so the
    // result is 0 instead of a division by zero.
    return crossings > 0 ? crossings * rate / static_cast<double>(last - first) : 0;
}

// The factor 20 is for amplitude ratios: half the amplitude is about -6.02 dB.
double decibels(double ratio) { return 20 * std::log10(ratio); }

// One input format for the tone test. Empty `channelGains` put the full tone on every channel.
struct ToneCase {
    const char* name;
    AudioFormat format;
    std::vector<double> channelGains;

    // GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw
    // bytes of the struct.
    friend void PrintTo(const ToneCase& toneCase, std::ostream* out) { *out << toneCase.name; }
};

class Task3PCMConverterToneTest : public testing::TestWithParam<ToneCase> { };

TEST_P(Task3PCMConverterToneTest, KeepsAOneKilohertzToneAndRemovesATenKilohertzOne)
{
    const auto& param = GetParam();
    // Two seconds of input, which can give at most 32000 samples at the output rate.
    const int frames = param.format.sampleRate * 2;
    constexpr std::size_t settle = 400; // past the filter's start-up from silence

    Task3PCMConverter speech(param.format);
    EXPECT_EQ(speech.outputFormat(), (AudioFormat { 16000, 1, AudioSampleFormat::Int16 }));
    const auto kept = convertAll(speech, sine(param.format, 1000, 0.5, frames, param.channelGains));
    // The output rate is 16 kHz: the count matches the input duration (less what the
    // filter still holds back, under 50 ms).
    EXPECT_GT(kept.size(), 32000u - 800u);
    EXPECT_LE(kept.size(), 32000u);
    // The RMS of a sine is its amplitude over the square root of two, here about 0.354. Averaging
    // identical channels leaves it unchanged, so the same reference serves mono, stereo and six
    // channels.
    const double inputRms = 0.5 / std::sqrt(2.0);
    EXPECT_NEAR(decibels(rms(kept, settle) / inputRms), 0, 0.5);
    EXPECT_NEAR(frequency(kept, settle, 16000), 1000, 2);

    Task3PCMConverter alias(param.format);
    const auto removed = convertAll(alias, sine(param.format, 10000, 0.5, frames, param.channelGains));
    // 10 kHz lies above the 8 kHz that the output can carry. An 8 kHz source is left out because
    // its samples of a 10 kHz sine are already those of a 2 kHz tone, which is rightly kept.
    if (param.format.sampleRate > 16000) {
        EXPECT_LT(decibels(rms(removed, settle) / inputRms), -40);
    }

    // Just past the output's Nyquist frequency nothing may fold back above the 16-bit
    // floor (8-bit input brings its own in-band noise, so it is left out).
    if (param.format.sampleRate > 18000 && param.format.sampleFormat != AudioSampleFormat::UInt8) {
        // Without enough filtering, 9 kHz would fold back to 16 - 9 = 7 kHz. The source rate must
        // exceed 18 kHz for the input itself to hold that tone.
        Task3PCMConverter nearNyquist(param.format);
        const auto folded = convertAll(nearNyquist, sine(param.format, 9000, 0.5, frames, param.channelGains));
        // Perfect silence has an RMS of 0, whose logarithm is minus infinity; the 1e-12 keeps the
        // compared value finite.
        EXPECT_LT(decibels(std::max(rms(folded, settle), 1e-12) / inputRms), -90);
    }
}

// 48000 reduces to 3:1 against 16000, while 47999 shares no factor with it and leaves a ratio that
// cannot be simplified. The names become part of the test names, so they must be unique and use
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Formats, Task3PCMConverterToneTest,
    testing::Values(ToneCase { "stereo_float_48k", { 48000, 2, AudioSampleFormat::Float32 }, {} },
        ToneCase { "mono_int16_44k1", { 44100, 1, AudioSampleFormat::Int16 }, {} },
        ToneCase { "mono_int32_96k", { 96000, 1, AudioSampleFormat::Int32 }, {} },
        ToneCase { "stereo_uint8_22k05", { 22050, 2, AudioSampleFormat::UInt8 }, {} },
        ToneCase { "six_channel_float_48k", { 48000, 6, AudioSampleFormat::Float32 }, {} },
        ToneCase { "mono_int16_8k_upsampled", { 8000, 1, AudioSampleFormat::Int16 }, {} },
        ToneCase { "odd_rate_47999", { 47999, 1, AudioSampleFormat::Float32 }, {} }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Task3PCMConverterTest, MixesChannelsByAveraging)
{
    const AudioFormat stereo { 16000, 2, AudioSampleFormat::Float32 };
    Task3PCMConverter converter(stereo);
    // Left carries the tone, right is silent: the mix holds half of it.
    const auto half = convertAll(converter, sine(stereo, 1000, 0.8, 16000, { 1.0, 0.0 }));
    // (0.8 + 0) / 2 leaves an amplitude of 0.4. No samples are skipped, as the source already has
    // the output rate.
    EXPECT_NEAR(rms(half, 0), 0.4 / std::sqrt(2.0), 0.001);
    // Opposite phases cancel.
    Task3PCMConverter cancelling(stereo);
    const auto silent = convertAll(cancelling, sine(stereo, 1000, 0.8, 16000, { 1.0, -1.0 }));
    // 1e-4 of full scale is about three steps of a 16-bit sample, which leaves room for rounding.
    EXPECT_LT(rms(silent, 0), 1e-4);
}

TEST(Task3PCMConverterTest, PassesTheOutputFormatThroughBitForBit)
{
    const AudioFormat output { 16000, 1, AudioSampleFormat::Int16 };
    QByteArray input(32000, Qt::Uninitialized);
    // 7919 is odd, so the pattern runs through all 256 byte values before repeating, and a
    // changed, lost or swapped byte shows up in the comparison.
    for (qsizetype i = 0; i < input.size(); ++i)
        input[i] = static_cast<char>((i * 7919) % 256);
    Task3PCMConverter converter(output);
    QByteArray joined;
    // The 32000 bytes go in with one call but exceed one chunk, so the chunks are joined before
    // comparing.
    for (const auto& chunk : converter.convert(view(output, input))) {
        EXPECT_LE(chunk.size(), 6400);
        joined += chunk;
    }
    EXPECT_EQ(joined, input);
}

TEST(Task3PCMConverterTest, StreamingInBuffersEqualsConvertingAtOnce)
{
    const AudioFormat format { 44100, 2, AudioSampleFormat::Float32 };
    const QByteArray input = sine(format, 440, 0.3, 44100);
    Task3PCMConverter whole(format);
    Task3PCMConverter buffered(format);
    // 44100 frames per buffer makes this a single call, while 333 does not divide 44100: the other
    // converter gets 132 full buffers and a last one of 144 frames. State lost at a buffer
    // boundary would make the two results differ.
    const auto once = convertAll(whole, input, 44100);
    const auto inPieces = convertAll(buffered, input, 333);
    EXPECT_EQ(once.size(), inPieces.size());
    EXPECT_EQ(once, inPieces);
}

TEST(Task3PCMConverterTest, ClipsInsteadOfWrappingAround)
{
    const AudioFormat format { 16000, 1, AudioSampleFormat::Float32 };
    // Full scale is 32768: -1.0 maps exactly to -32768, while +1.0 would be 32768 and is clipped
    // to 32767. NaN has no nearest sample value and comes out as silence.
    const std::vector<float> loud { 1.5f, -1.5f, 1.0f, -1.0f, std::numeric_limits<float>::quiet_NaN() };
    Task3PCMConverter converter(format);
    const QByteArray bytes(reinterpret_cast<const char*>(loud.data()), static_cast<qsizetype>(loud.size() * 4));
    const auto samples = convertAll(converter, bytes);
    EXPECT_EQ(samples, (std::vector<qint16> { 32767, -32768, 32767, -32768, 0 }));
}

TEST(Task3PCMConverterTest, ChunksAThousandTwentyFourFrameBufferOnce)
{
    const AudioFormat format { 48000, 1, AudioSampleFormat::Float32 };
    Task3PCMConverter converter(format);
    constexpr int buffers = 40;
    const QByteArray input = sine(format, 300, 0.2, 1024 * buffers);
    std::size_t total = 0;
    for (int buffer = 0; buffer < buffers; ++buffer) {
        // 4096 bytes are 1024 mono frames of 4-byte floats.
        const auto chunks = converter.convert(view(format, input, buffer * 4096, 4096));
        // The resampler releases its output in blocks: a buffer gives one chunk or, while the
        // filter fills or between blocks, none.
        ASSERT_LE(chunks.size(), 1u);
        if (!chunks.empty())
            total += static_cast<std::size_t>(chunks[0].size());
    }
    // The output keeps the rate, less what the filter still holds back (under 50 ms).
    const double expected = 1024.0 * buffers / 3 * 2;
    // Three input samples give one output sample of two bytes: 40960 / 3 * 2 is about 27307 bytes.
    // The 1600 bytes allowed to be absent are 800 samples, or 50 ms.
    EXPECT_LE(static_cast<double>(total), expected);
    EXPECT_GE(static_cast<double>(total), expected - 1600);

    // A buffer larger than 0.2 s of output is split into 6400-byte chunks.
    const QByteArray long_ = sine(format, 300, 0.2, 48000);
    // One second of input yields about 32000 bytes, five chunks of 6400. The same converter
    // continues, so bytes held back from the loop above may come out here too.
    const auto chunks = converter.convert(view(format, long_));
    ASSERT_GE(chunks.size(), 5u);
    // The last chunk is exempt because it takes whatever is left.
    for (std::size_t i = 0; i + 1 < chunks.size(); ++i)
        EXPECT_EQ(chunks[i].size(), 6400);
}

TEST(Task3PCMConverterTest, ReportsUnusableFormatsAndBuffers)
{
    // Turns a thrown capture error into its code, and a normal return into std::nullopt, which
    // equals no code. An exception of another type passes through and fails the test.
    const auto codeOf = [](auto&& action) -> std::optional<Task3AudioCaptureError::Code> {
        try {
            action();
        } catch (const Task3AudioCaptureError& error) {
            return error.code();
        }
        return std::nullopt;
    };
    using Code = Task3AudioCaptureError::Code;
    // Unusable formats are refused by the constructor, before any audio arrives.
    EXPECT_EQ(codeOf([] { Task3PCMConverter({ 0, 1, AudioSampleFormat::Int16 }); }), Code::conversionUnavailable);
    EXPECT_EQ(codeOf([] { Task3PCMConverter({ 48000, 0, AudioSampleFormat::Int16 }); }),
        Code::conversionUnavailable);
    EXPECT_EQ(codeOf([] { Task3PCMConverter({ -8000, 1, AudioSampleFormat::Int16 }); }),
        Code::conversionUnavailable);

    const AudioFormat format { 48000, 2, AudioSampleFormat::Int16 };
    Task3PCMConverter converter(format);
    EXPECT_TRUE(converter.convert({ format, {} }).empty()) << "zero frames give no chunk";
    const QByteArray bytes(4096, '\1');
    // A stereo 16-bit frame has 4 bytes, so 4095 bytes are 1023 frames and 3 stray bytes.
    EXPECT_EQ(codeOf([&] { converter.convert(view(format, bytes, 0, 4095)); }), Code::conversionFailed)
        << "a partial frame";
    // 4096 bytes are whole frames in this format too, so only the differing sample rate can be the
    // reason for the refusal.
    EXPECT_EQ(codeOf([&] { converter.convert(view({ 44100, 2, AudioSampleFormat::Int16 }, bytes)); }),
        Code::conversionFailed)
        << "a buffer of another format";
}

} // namespace
} // namespace vantro
