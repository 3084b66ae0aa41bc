// Conversion and metering path of the capture: 1024-frame buffers of 48 kHz stereo float
// (what a desktop audio server typically delivers) converted to 16 kHz mono 16-bit chunks,
// each chunk metered. The "realtime_x" counter is seconds of audio processed per second of
// one core.
//
// The pair BM_ConvertOnly48kStereoFloat / BM_SoxrHQAlone48kMixedFloat sets the whole conversion
// (mixing, resampling, rounding, chunking) against libsoxr at the same quality driven directly:
// the same audio, already mixed outside the timed loop, in as 48 kHz float, one call per
// buffer; 16 kHz 16-bit samples out, rounded by libsoxr without dither. Each converter
// benchmark first checks that its output is that of libsoxr alone, sample for sample, and
// stops with an error otherwise. Their ratio is what the mixing and the rest of the
// conversion cost on top of the resampler itself. BM_ConvertOnly48kPremixedFloat runs the
// converter on that premixed audio, so the three together separate the reading and mixing of
// two channels from the rest.
#include "Audio/AudioLevelMeter.h"
#include "Audio/PCMConverter.h"

#include <QByteArray>

#include <benchmark/benchmark.h>
#include <soxr.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

namespace {

using namespace vantro;

constexpr int framesPerBuffer = 1024;
constexpr int bufferCount = 64;

// Speech-like input: two tones and some noise, per channel, as `bufferCount` buffers.
std::vector<QByteArray> speechLikeBuffers(const AudioFormat& format)
{
    std::vector<float> samples(static_cast<std::size_t>(framesPerBuffer * bufferCount * format.channelCount));
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0, 0.02f);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double t
            = static_cast<double>(i / static_cast<std::size_t>(format.channelCount)) / format.sampleRate;
        samples[i] = static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 220 * t)
                         + 0.1 * std::sin(2 * std::numbers::pi * 3100 * t))
            + noise(random);
    }
    std::vector<QByteArray> buffers;
    for (int b = 0; b < bufferCount; ++b) {
        QByteArray bytes;
        for (int f = 0; f < framesPerBuffer * format.channelCount; ++f) {
            const auto index = static_cast<std::size_t>(b * framesPerBuffer * format.channelCount + f);
            if (format.sampleFormat == AudioSampleFormat::Float32) {
                bytes.append(reinterpret_cast<const char*>(&samples[index]), 4);
            } else {
                const auto value = static_cast<qint16>(samples[index] * 32767);
                bytes.append(reinterpret_cast<const char*>(&value), 2);
            }
        }
        buffers.push_back(bytes);
    }
    return buffers;
}

AudioPCMBuffer view(const AudioFormat& format, const QByteArray& bytes)
{
    return { format,
        std::as_bytes(std::span<const char>(bytes.constData(), static_cast<std::size_t>(bytes.size()))) };
}

void countRealtime(benchmark::State& state, int sampleRate)
{
    const double audioSeconds = static_cast<double>(state.iterations()) * framesPerBuffer / sampleRate;
    state.counters["realtime_x"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * framesPerBuffer);
}

// libsoxr at the converter's quality, one thread, 48 kHz float to 16 kHz 16-bit without dither.
soxr_t libsoxrAlone()
{
    soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_INT16_I);
    io.flags |= SOXR_NO_DITHER;
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_error_t error = nullptr;
    soxr_t soxr = soxr_create(48000, 16000, 1, &error, &io, &quality, &runtime);
    return error == nullptr ? soxr : nullptr;
}

// The 48 kHz stereo float buffers mixed to mono outside any timing, as (left + right) / 2.
std::vector<std::vector<float>> premixedBuffers()
{
    std::vector<std::vector<float>> mixed;
    for (const QByteArray& bytes : speechLikeBuffers({ 48000, 2, AudioSampleFormat::Float32 })) {
        std::vector<float> mono(framesPerBuffer);
        for (int i = 0; i < framesPerBuffer; ++i) {
            float left = 0;
            float right = 0;
            std::memcpy(&left, bytes.constData() + i * 8, 4);
            std::memcpy(&right, bytes.constData() + i * 8 + 4, 4);
            mono[static_cast<std::size_t>(i)] = (left + right) * 0.5f;
        }
        mixed.push_back(std::move(mono));
    }
    return mixed;
}

// Whether a fresh converter turns `buffers` (of `format`, twice round) into exactly what a fresh
// libsoxr alone makes of the premixed buffers, call by call.
bool convertsAsLibsoxrAlone(const AudioFormat& format, const std::vector<QByteArray>& buffers)
{
    const std::vector<std::vector<float>> mixed = premixedBuffers();
    soxr_t soxr = libsoxrAlone();
    if (soxr == nullptr)
        return false;
    PCMConverter converter(format);
    std::vector<qint16> alone(framesPerBuffer);
    bool same = true;
    std::size_t compared = 0;
    for (std::size_t i = 0; same && i < 2 * buffers.size(); ++i) {
        const std::vector<float>& input = mixed[i % mixed.size()];
        std::size_t used = 0;
        std::size_t produced = 0;
        soxr_process(soxr, input.data(), input.size(), &used, alone.data(), alone.size(), &produced);
        QByteArray ours;
        for (const QByteArrayView chunk : converter.convert(view(format, buffers[i % buffers.size()])))
            ours.append(chunk);
        same = used == input.size()
            && ours
                == QByteArrayView(reinterpret_cast<const char*>(alone.data()),
                    static_cast<qsizetype>(produced * sizeof(qint16)));
        compared += produced;
    }
    soxr_delete(soxr);
    return same && compared > 0;
}

void benchmarkConversion(benchmark::State& state, AudioFormat format, bool meter = true)
{
    const std::vector<QByteArray> buffers = speechLikeBuffers(format);
    PCMConverter converter(format);
    std::size_t index = 0;
    double levelSum = 0;
    std::size_t outputBytes = 0;
    for (auto _ : state) {
        for (const QByteArrayView chunk :
            converter.convert(view(format, buffers[index++ % buffers.size()]))) {
            outputBytes += static_cast<std::size_t>(chunk.size());
            if (meter)
                levelSum += AudioLevelMeter::normalizedRMS(chunk);
        }
    }
    benchmark::DoNotOptimize(levelSum);
    benchmark::DoNotOptimize(outputBytes);
    countRealtime(state, format.sampleRate);
}

void BM_ConvertOnly48kStereoFloat(benchmark::State& state)
{
    const AudioFormat format { 48000, 2, AudioSampleFormat::Float32 };
    if (!convertsAsLibsoxrAlone(format, speechLikeBuffers(format))) {
        state.SkipWithError("the converter's output differs from libsoxr alone");
        return;
    }
    benchmarkConversion(state, format, false);
}

// The converter given the premixed buffers as 48 kHz mono float: the same output as from the
// stereo buffers, without reading and mixing two channels. Set against the libsoxr-alone
// figure, it shows what the conversion costs apart from the mixing.
void BM_ConvertOnly48kPremixedFloat(benchmark::State& state)
{
    const AudioFormat format { 48000, 1, AudioSampleFormat::Float32 };
    std::vector<QByteArray> buffers;
    for (const std::vector<float>& mono : premixedBuffers())
        buffers.emplace_back(
            reinterpret_cast<const char*>(mono.data()), static_cast<qsizetype>(mono.size() * 4));
    if (!convertsAsLibsoxrAlone(format, buffers)) {
        state.SkipWithError("the converter's output differs from libsoxr alone");
        return;
    }
    PCMConverter converter(format);
    std::size_t index = 0;
    std::size_t outputBytes = 0;
    for (auto _ : state) {
        for (const QByteArrayView chunk : converter.convert(view(format, buffers[index++ % buffers.size()])))
            outputBytes += static_cast<std::size_t>(chunk.size());
    }
    benchmark::DoNotOptimize(outputBytes);
    countRealtime(state, format.sampleRate);
}

// libsoxr alone: the same stereo buffers mixed to mono before timing, then resampled from
// 48 kHz float to 16 kHz 16-bit at the converter's quality, one thread, no dither.
void BM_SoxrHQAlone48kMixedFloat(benchmark::State& state)
{
    const AudioFormat format { 48000, 2, AudioSampleFormat::Float32 };
    const std::vector<std::vector<float>> mixed = premixedBuffers();
    soxr_t soxr = libsoxrAlone();
    if (soxr == nullptr) {
        state.SkipWithError("libsoxr refused the rates");
        return;
    }
    std::vector<qint16> output(framesPerBuffer);
    std::size_t index = 0;
    std::size_t outputSamples = 0;
    for (auto _ : state) {
        const std::vector<float>& input = mixed[index++ % mixed.size()];
        std::size_t used = 0;
        std::size_t produced = 0;
        soxr_process(soxr, input.data(), input.size(), &used, output.data(), output.size(), &produced);
        outputSamples += produced;
        benchmark::DoNotOptimize(output.data());
    }
    benchmark::DoNotOptimize(outputSamples);
    soxr_delete(soxr);
    countRealtime(state, format.sampleRate);
}

void BM_Convert48kStereoFloat(benchmark::State& state)
{
    benchmarkConversion(state, { 48000, 2, AudioSampleFormat::Float32 });
}
void BM_Convert44k1MonoInt16(benchmark::State& state)
{
    benchmarkConversion(state, { 44100, 1, AudioSampleFormat::Int16 });
}
void BM_Convert16kMonoInt16(benchmark::State& state)
{
    benchmarkConversion(state, { 16000, 1, AudioSampleFormat::Int16 });
}

BENCHMARK(BM_Convert48kStereoFloat);
BENCHMARK(BM_ConvertOnly48kStereoFloat);
BENCHMARK(BM_ConvertOnly48kPremixedFloat);
BENCHMARK(BM_SoxrHQAlone48kMixedFloat);
BENCHMARK(BM_Convert44k1MonoInt16);
BENCHMARK(BM_Convert16kMonoInt16);

} // namespace

BENCHMARK_MAIN();
