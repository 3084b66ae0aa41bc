// Conversion and metering path of the capture: 1024-frame buffers of 48 kHz stereo float
// (what a desktop audio server typically delivers) converted to 16 kHz mono 16-bit chunks,
// each chunk metered. The "realtime_x" counter is seconds of audio processed per second of
// one core.
#include "Audio/AudioLevelMeter.h"
#include "Audio/PCMConverter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

using namespace vantro;

void benchmarkConversion(benchmark::State& state, AudioFormat format)
{
    constexpr int framesPerBuffer = 1024;
    constexpr int bufferCount = 64;
    // Speech-like input: two tones and some noise, per channel.
    std::vector<float> samples(static_cast<std::size_t>(framesPerBuffer * bufferCount * format.channelCount));
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0, 0.02f);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double t = static_cast<double>(i / static_cast<std::size_t>(format.channelCount)) / format.sampleRate;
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

    PCMConverter converter(format);
    std::size_t index = 0;
    double levelSum = 0;
    for (auto _ : state) {
        const QByteArray& bytes = buffers[index++ % buffers.size()];
        const AudioPCMBuffer buffer { format,
            std::as_bytes(std::span<const char>(bytes.constData(), static_cast<std::size_t>(bytes.size()))) };
        for (const QByteArray& chunk : converter.convert(buffer))
            levelSum += AudioLevelMeter::normalizedRMS(chunk);
    }
    benchmark::DoNotOptimize(levelSum);
    const double audioSeconds = static_cast<double>(state.iterations()) * framesPerBuffer / format.sampleRate;
    state.counters["realtime_x"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * framesPerBuffer);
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
BENCHMARK(BM_Convert44k1MonoInt16);
BENCHMARK(BM_Convert16kMonoInt16);

} // namespace

BENCHMARK_MAIN();
