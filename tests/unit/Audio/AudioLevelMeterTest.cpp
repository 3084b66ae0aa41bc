/*
 * Checks three numeric steps against worked values: the loudness of a PCM chunk on a 0 to 1 scale,
 * the smoothing of levels over time, and the bar heights for a level. Each step is tested alone
 * with a table of named cases, so no test feeds one result into the next. Unusable input, such as
 * an empty buffer, NaN or an absent level, is expected to give silence or the resting state rather
 * than an error.
 */
#include "Audio/AudioLevelMeter.h"
#include "Audio/VantroAudioLevelSmoother.h"
#include "Audio/VantroHUDWaveform.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace vantro {
namespace {

// Stores samples low byte first whatever the host's byte order, since that is the order the meter
// reads.
QByteArray pcm(const std::vector<qint16>& samples)
{
    QByteArray bytes(static_cast<qsizetype>(samples.size() * 2), Qt::Uninitialized);
    for (std::size_t i = 0; i < samples.size(); ++i)
        qToLittleEndian<qint16>(samples[i], bytes.data() + 2 * i);
    return bytes;
}

// The RMS of a constant buffer is the constant's magnitude, which keeps expected levels easy to
// work out.
QByteArray constant(qint16 value, std::size_t count = 1600)
{
    return pcm(std::vector<qint16>(count, value));
}

struct MeterCase {
    const char* name;
    QByteArray buffer;
    double expected;
    double tolerance;
};

// Expected values follow 1 + dBFS / 60, held at 0 from below: 3277 / 32768 is -20 dB and gives 40
// / 60 = 0.6667, while 32 is at about -60.2 dB and gives 0.
TEST(AudioLevelMeterTest, MeasuresChunksOnTheSixtyDecibelScale)
{
    std::vector<qint16> fullScale;
    for (int i = 0; i < 1600; ++i)
        fullScale.push_back(i % 2 == 0 ? 32767 : -32768);
    const std::vector<MeterCase> cases {
        { "constant 3277 is about -20 dBFS", constant(3277), 0.6667, 0.0005 },
        { "constant 328 is about -40 dBFS", constant(328), 0.3335, 0.0005 },
        { "negative samples measure like positive ones", constant(-3277), 0.6667, 0.0005 },
        { "silence", constant(0), 0, 0 },
        { "below -60 dBFS", constant(32), 0, 0 },
        { "below -60 dBFS, negative", constant(-32), 0, 0 },
        { "empty", QByteArray(), 0, 0 },
        { "odd length", QByteArray("\x10\x20\x30", 3), 0, 0 },
        { "one sample", constant(16384, 1), 1 - 20 * std::log10(2.0) / 60, 1e-9 },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_NEAR(AudioLevelMeter::normalizedRMS(testCase.buffer), testCase.expected, testCase.tolerance);
    }

    // Alternating both extremes gives an RMS just under 32768, so the level comes close to 1
    // without reaching it.
    const double full = AudioLevelMeter::normalizedRMS(pcm(fullScale));
    EXPECT_LT(full, 1.0);
    EXPECT_GT(full, 0.9999);
}

TEST(AudioLevelMeterTest, ReadsSamplesAsLittleEndian)
{
    // 0x0CCD = 3277 stored low byte first; read big-endian it would be 0xCD0C (negative
    // and much louder).
    const QByteArray bytes = QByteArray::fromHex("cd0ccd0ccd0ccd0c");
    EXPECT_NEAR(AudioLevelMeter::normalizedRMS(bytes), 0.6667, 0.0005);
}

struct SmootherCase {
    const char* name;
    double start;
    // One entry per update, paired by index with expected, so both lists need the same length.
    std::vector<std::optional<double>> measurements;
    std::vector<double> expected;
};

// A step covers 0.45 of the distance to a higher target and 0.2 of the distance to a lower one.
// From 0.08 towards 1 that is 0.08 + 0.45 * 0.92 = 0.494; from 1 towards the 0.08 floor it is 1 -
// 0.2 * 0.92 = 0.816.
TEST(VantroAudioLevelSmootherTest, RisesFasterThanItFallsAndRestsAtTheFloor)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<SmootherCase> cases {
        { "rising to full scale", 0.08, { 1.0, 1.0, 1.0 }, { 0.494, 0.7217, 0.846935 } },
        { "falling to silence", 1.0, { 0.0, 0.0, 0.0 }, { 0.816, 0.6688, 0.55104 } },
        { "infinity is silence", 1.0, { inf }, { 0.816 } },
        { "negative infinity is silence", 1.0, { -inf }, { 0.816 } },
        { "NaN is silence", 1.0, { nan }, { 0.816 } },
        { "absent is silence", 1.0, { std::nullopt }, { 0.816 } },
        { "above full scale is full scale", 0.08, { 7.5 }, { 0.494 } },
        { "below the floor is the floor", 0.5, { 0.01 }, { 0.5 + 0.2 * (0.08 - 0.5) } },
        { "equal target falls at the slow rate (no change)", 0.5, { 0.5 }, { 0.5 } },
        { "resting stays at rest", 0.08, { 0.0, std::nullopt }, { 0.08, 0.08 } },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        VantroAudioLevelSmoother smoother;
        EXPECT_EQ(smoother.currentLevel, 0.08);
        smoother.currentLevel = testCase.start;
        for (std::size_t i = 0; i < testCase.measurements.size(); ++i) {
            const double returned = smoother.update(testCase.measurements[i]);
            EXPECT_NEAR(returned, testCase.expected[i], 1e-6) << "step " << i;
            EXPECT_EQ(returned, smoother.currentLevel);
        }
    }
}

TEST(VantroAudioLevelSmootherTest, EqualityFollowsTheLevel)
{
    VantroAudioLevelSmoother a;
    VantroAudioLevelSmoother b;
    EXPECT_EQ(a, b);
    a.update(1.0);
    EXPECT_NE(a, b);
    b.update(1.0);
    EXPECT_EQ(a, b);
}

struct WaveformCase {
    const char* name;
    std::optional<double> level;
    bool reduceMotion;
    VantroHUDWaveform::Heights expected;
};

// A bar is its resting height plus the level times its own weight, held to 30 points. The first
// bar rests at 4 and gains 5.8834 at full level, so half level gives 4 + 2.9417 = 6.9417. Bars 4
// and 6 in the case name are indexes 3 and 5.
TEST(VantroHUDWaveformTest, ScalesBarsByTheirWeightsWithinFourToThirtyPoints)
{
    constexpr auto fallback = VantroHUDWaveform::fallbackHeights;
    const std::vector<WaveformCase> cases {
        { "full level, bars 4 and 6 clipped", 1.0, false,
            { 9.8834, 23.6479, 15.2948, 30, 22.6479, 30, 18.7062, 29.529, 12.8228 } },
        { "half level", 0.5, false,
            { 6.9417, 14.8239, 10.1474, 20.9702, 13.8239, 23.6468, 11.3531, 17.7645, 8.4114 } },
        { "above full counts as full", 3.0, false,
            { 9.8834, 23.6479, 15.2948, 30, 22.6479, 30, 18.7062, 29.529, 12.8228 } },
        { "zero", 0.0, false, fallback },
        { "negative counts as zero", -0.5, false, fallback },
        { "absent", std::nullopt, false, fallback },
        { "NaN", std::numeric_limits<double>::quiet_NaN(), false, fallback },
        { "infinity", std::numeric_limits<double>::infinity(), false, fallback },
        { "reduce motion at full level", 1.0, true, fallback },
        { "reduce motion at half level", 0.5, true, fallback },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const auto heights = VantroHUDWaveform::heights(testCase.level, testCase.reduceMotion);
        for (std::size_t i = 0; i < heights.size(); ++i)
            EXPECT_NEAR(heights[i], testCase.expected[i], 1e-4) << "bar " << i;
    }
    // The cases compare against the constant itself, so its actual numbers are pinned here.
    EXPECT_EQ(fallback, (VantroHUDWaveform::Heights { 4, 6, 5, 7, 5, 6, 4, 6, 4 }));
}

} // namespace
} // namespace vantro
