/*
 * Checks calibration in two stages. The analyzer reduces one window of 320 samples (640 bytes) to
 * a level and the share of energy in the speech band; the policy turns 100 quiet and 250 speech
 * windows into a distance gate profile. It takes a high percentile of the quiet levels, keeps the
 * speech windows that are loud and speech-like enough, takes a low percentile of those and derives
 * the thresholds. Tests over PCM cover the whole path, while tests over ready-made metrics reach
 * boundaries that samples could hardly hit exactly.
 */
#include "Audio/VantroCalibrationPolicy.h"
#include "Audio/MicrophoneCalibrationFailure.h"
#include "Audio/VantroPCMWindowAnalyzer.h"
#include "CalibrationTestAudio.h"

#include <QTimeZone>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <random>

namespace vantro {
namespace {

using Code = MicrophoneCalibrationFailure::Code;
using test::constantLevel;
using test::constantWindow;
using test::repeated;
using test::sineWindow;

// The value rounded to five significant figures, as the worked examples quote it.
QString fiveSignificant(double value)
{
    // Comparing the rounded text hides differences in the last bits of a double: -6.02059991...
    // becomes "-6.0206".
    return QString::number(value, 'g', 5);
}

// Returns the failure code, or std::nullopt when the function completes. Exceptions of other types
// pass through and fail the test.
template <typename Function> std::optional<Code> failureOf(Function&& function)
{
    try {
        std::forward<Function>(function)();
    } catch (const MicrophoneCalibrationFailure& failure) {
        return failure.code();
    }
    return std::nullopt;
}

// ---- Window analysis ----

struct WindowCase {
    const char* name;
    std::function<QByteArray()> window;
    // std::nullopt leaves the level of that example unchecked.
    std::optional<QString> level; // to five significant figures
    QString ratio; // to five significant figures

    // Lets GoogleTest print the name, since the std::function member has no useful printed form.
    friend void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }
};

class VantroPCMWindowAnalyzerExamples : public testing::TestWithParam<WindowCase> { };

TEST_P(VantroPCMWindowAnalyzerExamples, MeasuresLevelAndSpeechBandShare)
{
    const WindowCase& example = GetParam();
    const VantroPCMWindowMetrics metrics = VantroPCMWindowAnalyzer::analyze(example.window());
    if (example.level) {
        EXPECT_EQ(fiveSignificant(metrics.levelDBFS), *example.level);
    }
    EXPECT_EQ(fiveSignificant(metrics.speechBandRatio), example.ratio);
}

// Levels are RMS against 32768: a constant 16384 is half of that, or -6.0206 dB, and a sine with
// the same peak lies another 3.01 dB lower. A constant 10 gives 20 * log10(10 / 32768) = -70.309.
INSTANTIATE_TEST_SUITE_P(WorkedExamples, VantroPCMWindowAnalyzerExamples,
    testing::Values(
        WindowCase { "HalfScaleConstant", [] { return constantWindow(16384); }, "-6.0206", "0.031145" },
        WindowCase { "Sine1000Hz", [] { return sineWindow(1000, 16384); }, "-9.0309", "0.81835" },
        WindowCase { "Sine100Hz", [] { return sineWindow(100, 16384); }, std::nullopt, "0.35252" },
        // The ratio does not depend on the amplitude.
        WindowCase { "QuietConstant", [] { return constantWindow(10); }, "-70.309", "0.031145" }),
    [](const testing::TestParamInfo<WindowCase>& info) { return info.param.name; });

TEST(VantroPCMWindowAnalyzerTest, FullScaleNegativeConstantIsExactlyZeroDBFS)
{
    // Only the negative end reaches full scale, as the largest positive sample is 32767. The ratio
    // is exactly 1 and its logarithm exactly 0, so the level is compared without a tolerance.
    const VantroPCMWindowMetrics metrics = VantroPCMWindowAnalyzer::analyze(constantWindow(-32768));
    EXPECT_EQ(metrics.levelDBFS, 0.0);
    EXPECT_EQ(fiveSignificant(metrics.speechBandRatio), "0.031145");
}

TEST(VantroPCMWindowAnalyzerTest, SilenceYieldsTheFloorAndNoSpeechBand)
{
    // The logarithm of zero is minus infinity, so silence is given the fixed level -120. The
    // speech share of a window without energy would be 0 / 0 and is set to 0.
    EXPECT_EQ(VantroPCMWindowAnalyzer::analyze(constantWindow(0)), (VantroPCMWindowMetrics { -120, 0 }));
    // The quietest window that is not silent stays above the floor.
    std::vector<qint16> oneSample(320, 0);
    // A single sample of 1 among 320 has a level of about -115.4 dB, still above the floor.
    oneSample[7] = 1;
    const VantroPCMWindowMetrics faint = VantroPCMWindowAnalyzer::analyze(test::pcm(oneSample));
    EXPECT_GT(faint.levelDBFS, -120);
    EXPECT_GE(faint.speechBandRatio, 0);
    EXPECT_LE(faint.speechBandRatio, 1);
}

TEST(VantroPCMWindowAnalyzerTest, RefusesAnythingButOneWholeWindow)
{
    const QByteArray window = constantWindow(100);
    for (const QByteArrayView view : { QByteArrayView(window).first(639),
             QByteArrayView(window + "xy").first(641), QByteArrayView(window).first(0), QByteArrayView() }) {
        EXPECT_EQ(failureOf([&] { VantroPCMWindowAnalyzer::analyze(view); }), Code::invalidPCM)
            << view.size();
    }
}

// ---- Profile policy over PCM ----

class VantroCalibrationPolicyTest : public testing::Test {
protected:
    const VantroInputDeviceIdentity device { "usb-mic-1", "USB Microphone" };
    const QDateTime createdAt = QDateTime(QDate(2026, 3, 1), QTime(8, 30, 15, 250), QTimeZone::utc());
    // A share of about 0.818 is well over the 0.45 a window needs to count as speech; silence has
    // a share of 0 and does not count.
    const QByteArray speechWindow = sineWindow(1000, 16384);
    const QByteArray silence = constantWindow(0);

    // Goes through the overload that takes PCM, so the analyzer runs as part of the test.
    VantroDistanceGateProfile make(const QByteArray& quiet, const QByteArray& speech) const
    {
        return VantroCalibrationPolicy().makeProfile(device, quiet, speech, createdAt);
    }

    // `speechWindows` windows of speech, the rest of 5 s silent.
    QByteArray speechFollowedBySilence(int speechWindows) const
    {
        // `speechWindows` must lie between 0 and 250, so that the total stays at the 250 windows
        // the policy insists on.
        return repeated(speechWindow, speechWindows) + repeated(silence, 250 - speechWindows);
    }
};

TEST_F(VantroCalibrationPolicyTest, QuietRoomAndNearSpeechGiveAProfile)
{
    // Windows last 20 ms, so this is 2 s of quiet and 5 s of speech.
    const VantroDistanceGateProfile profile
        = make(repeated(constantWindow(10), 100), repeated(speechWindow, 250));

    // All speech windows are identical, so whichever one the percentile picks, its level equals
    // this one exactly.
    const double speechLevel = VantroPCMWindowAnalyzer::analyze(speechWindow).levelDBFS;
    EXPECT_EQ(profile.device, device);
    EXPECT_NEAR(profile.quietP95DBFS, constantLevel(10), 1e-9);
    EXPECT_EQ(fiveSignificant(profile.speechP20DBFS), "-9.0309");
    EXPECT_EQ(profile.speechP20DBFS, speechLevel);
    // Speech far above the room: the threshold sits 4 dB under the speech.
    EXPECT_EQ(profile.openThresholdDBFS, speechLevel - 4);
    // Hold stays 2 dB under open, here at about -15.03 dBFS. Quiet plus 8 dB would be only about
    // -62.3 and loses to the speech-based threshold.
    EXPECT_EQ(profile.holdThresholdDBFS, speechLevel - 6);
    EXPECT_EQ(profile.createdAt, createdAt);
    EXPECT_EQ(profile.algorithmVersion, 1);
    EXPECT_TRUE(profile.isValid(device));
}

TEST_F(VantroCalibrationPolicyTest, QuietLevelIsTheNinetyFifthSmallestWindow)
{
    // Windows of constant 100, 99, ..., 1: out of order, every level distinct.
    QByteArray quiet;
    // Descending order exposes a percentile taken by position: the 95th window in time holds the
    // value 6, the 95th smallest holds 95.
    for (int value = 100; value >= 1; --value)
        quiet += constantWindow(static_cast<qint16>(value));
    const VantroDistanceGateProfile profile = make(quiet, repeated(speechWindow, 250));
    EXPECT_NEAR(profile.quietP95DBFS, constantLevel(95), 1e-9);
}

TEST_F(VantroCalibrationPolicyTest, RefusesBuffersOfTheWrongSizeBeforeAnyAnalysis)
{
    const QByteArray quiet = repeated(constantWindow(10), 100);
    const QByteArray speech = repeated(speechWindow, 250);
    // Speech that would fail on its own (silence) shows the sizes are tested first.
    const QByteArray silentSpeech = repeated(silence, 250);
    struct Case {
        const char* name;
        QByteArray quiet;
        QByteArray speech;
    };
    // Full lengths are 100 * 640 = 64,000 and 250 * 640 = 160,000 bytes. One window less gives
    // 63,360 and 159,360, so the cases miss by a whole window or by a single byte.
    const Case cases[] = {
        { "quiet of 99 windows", quiet.first(63'360), speech },
        { "quiet of 99 windows, silent speech", quiet.first(63'360), silentSpeech },
        { "empty quiet", QByteArray(), speech },
        { "quiet one window long", quiet + silence, speech },
        { "quiet one byte short", quiet.first(63'999), speech },
        { "speech of 249 windows", quiet, speech.first(159'360) },
        { "speech one byte long", quiet, speech + QByteArray(1, '\0') },
        { "empty speech", quiet, QByteArray() },
    };
    for (const Case& c : cases)
        EXPECT_EQ(failureOf([&] { make(c.quiet, c.speech); }), Code::invalidPCM) << c.name;
}

TEST_F(VantroCalibrationPolicyTest, NeedsOneHundredQualifyingSpeechWindows)
{
    const QByteArray quiet = repeated(constantWindow(10), 100);
    // The two lines bracket the minimum of 100 windows. The second also shows that silent windows
    // stay out of the speech percentile: with 150 of them counted, it would fall to -120 and the
    // signal-to-noise check would fail.
    EXPECT_EQ(failureOf([&] { make(quiet, speechFollowedBySilence(99)); }), Code::insufficientSpeech);
    EXPECT_EQ(failureOf([&] { make(quiet, speechFollowedBySilence(100)); }), std::nullopt);
}

TEST_F(VantroCalibrationPolicyTest, SpeechMustBeInTheSpeechBandAndAboveTheRoom)
{
    struct Case {
        const char* name;
        QByteArray quiet;
        QByteArray speech;
        Code failure;
    };
    // The hum has a speech share of about 0.031. The drowned speech lies 3 dB below its room,
    // since a sine has less RMS than a constant of equal peak. The last speech is at about -23.8
    // dB against a room at -30.3: 6.5 dB clears the 3 dB a window needs, but not the 10 dB the
    // profile needs.
    const Case cases[] = {
        // Loud, but a constant level carries almost nothing in the speech band.
        { "loud hum", repeated(constantWindow(10), 100), repeated(constantWindow(16384), 250),
            Code::insufficientSpeech },
        // Speech-band windows that do not stand 3 dB above the room do not count.
        { "speech drowned by the room", repeated(constantWindow(8000), 100),
            repeated(sineWindow(1000, 8000), 250), Code::insufficientSpeech },
        // Enough speech above the room, but less than 10 dB above it.
        { "speech too close to the room", repeated(constantWindow(1000), 100),
            repeated(sineWindow(1000, 3000), 250), Code::insufficientSignalToNoise },
    };
    for (const Case& c : cases)
        EXPECT_EQ(failureOf([&] { make(c.quiet, c.speech); }), c.failure) << c.name;
}

// ---- Profile policy over window metrics: exact boundaries ----

class VantroCalibrationPolicyBoundaryTest : public testing::Test {
protected:
    const VantroInputDeviceIdentity device { "mic", "Mic" };
    const QDateTime createdAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, QTimeZone::utc());

    // With every window at the same level, the quiet percentile is exactly that level. The low
    // speech share does not matter for quiet windows.
    static std::vector<VantroPCMWindowMetrics> quietAt(double level)
    {
        return std::vector<VantroPCMWindowMetrics>(100, VantroPCMWindowMetrics { level, 0.1 });
    }

    // The kept windows first, then non-qualifying ones up to 250.
    static std::vector<VantroPCMWindowMetrics> speech(std::vector<VantroPCMWindowMetrics> kept)
    {
        // The filler fails both limits, so only the windows passed in can count. No more than 250
        // may be passed, as resizing would cut off the rest.
        kept.resize(250, VantroPCMWindowMetrics { -120, 0 });
        return kept;
    }

    // Uses the overload that takes metrics, which bypasses the analyzer and lets a test set levels
    // to the last bit.
    VantroDistanceGateProfile make(const std::vector<VantroPCMWindowMetrics>& quiet,
        const std::vector<VantroPCMWindowMetrics>& speech) const
    {
        return VantroCalibrationPolicy().makeProfile(device, quiet, speech, createdAt);
    }
};

TEST_F(VantroCalibrationPolicyBoundaryTest, AWindowExactlyAtBothLimitsQualifies)
{
    // 99 clear speech windows; the hundredth decides between a profile and too little speech.
    struct Case {
        double level;
        double ratio;
        bool qualifies;
    };
    // Quiet at -60 puts the level limit at -57, 3 dB above, and the share limit is 0.45; both are
    // inclusive. std::nextafter gives the neighbouring double, the smallest possible miss.
    const Case cases[] = {
        { -57, 0.45, true },
        { -57, std::nextafter(0.45, 0.0), false },
        { std::nextafter(-57.0, -100.0), 0.45, false },
    };
    for (const Case& c : cases) {
        // The twentieth smallest of the hundred is still -40, 20 dB above the room, so the last
        // window affects only the count and no other check can fail.
        std::vector<VantroPCMWindowMetrics> kept(99, VantroPCMWindowMetrics { -40, 0.9 });
        kept.push_back(VantroPCMWindowMetrics { c.level, c.ratio });
        const std::optional<Code> failure = failureOf([&] { make(quietAt(-60), speech(kept)); });
        EXPECT_EQ(failure, c.qualifies ? std::nullopt : std::optional(Code::insufficientSpeech))
            << c.level << " dBFS, ratio " << c.ratio;
    }
}

TEST_F(VantroCalibrationPolicyBoundaryTest, ThresholdsAtTheSignalToNoiseBoundary)
{
    struct Case {
        double quiet;
        double speech;
        std::optional<double> open; // std::nullopt: insufficientSignalToNoise
    };
    // The open threshold is the larger of quiet + 8 and speech - 4. The two meet at 12 dB of
    // distance: below that the quiet term wins, above it the speech term. The levels that give a
    // profile are whole numbers, so the results can be compared exactly.
    const Case cases[] = {
        { -50, -40, -42 }, // exactly 10 dB: accepted, open = quiet + 8 = speech - 2
        { -50, std::nextafter(-40.0, -100.0), std::nullopt }, // a hair under 10 dB
        { -50, -38, -42 }, // 12 dB: quiet + 8 = speech - 4
        { -60, -40, -44 }, // 20 dB: speech - 4 is the larger
        { -50, -30, -34 },
    };
    for (const Case& c : cases) {
        // 120 equal windows are enough to pass the count, and their percentile is exactly the
        // case's speech level.
        const auto kept = std::vector<VantroPCMWindowMetrics>(120, VantroPCMWindowMetrics { c.speech, 0.8 });
        if (!c.open) {
            EXPECT_EQ(
                failureOf([&] { make(quietAt(c.quiet), speech(kept)); }), Code::insufficientSignalToNoise)
                << c.quiet << " / " << c.speech;
            // A refused case yields no profile, so there is nothing further to check.
            continue;
        }
        const VantroDistanceGateProfile profile = make(quietAt(c.quiet), speech(kept));
        EXPECT_EQ(profile.quietP95DBFS, c.quiet);
        EXPECT_EQ(profile.speechP20DBFS, c.speech);
        EXPECT_EQ(profile.openThresholdDBFS, *c.open) << c.quiet << " / " << c.speech;
        EXPECT_EQ(profile.holdThresholdDBFS, *c.open - 2);
        EXPECT_TRUE(profile.isValid(device));
    }
}

TEST_F(VantroCalibrationPolicyBoundaryTest, SpeechLevelIsTheNearestRankTwentiethPercentile)
{
    // Kept levels -20, -20.25, ..., one per window, shuffled; everything else does not qualify.
    const auto keptLevels = [](int count) {
        // Steps of 0.25 are exact in binary, so each rank has its own exactly comparable level.
        std::vector<VantroPCMWindowMetrics> kept;
        for (int i = 0; i < count; ++i)
            kept.push_back(VantroPCMWindowMetrics { -20 - 0.25 * i, 0.8 });
        // Shuffling makes the result depend on ordering by level, and the fixed seed repeats the
        // same sequence in every run.
        std::shuffle(kept.begin(), kept.end(), std::mt19937(7));
        return kept;
    };
    struct Case {
        int kept;
        double speechP20;
    };
    // The rank is 20 percent of the kept count, rounded up, counted from the quietest window. For
    // 104 windows that is 21: the quietest is -45.75, and 20 steps of 0.25 up is -40.75. For 250
    // it is 50: -82.25 + 49 * 0.25 = -70. Interpolating between neighbours would give other
    // values.
    const Case cases[] = {
        { 100, -40 }, // the 20th smallest: -20 - 0.25 * 80
        { 101, -40 }, // ceil(20.2) = 21: the 21st smallest of -20 ... -45
        { 104, -40.75 }, // ceil(20.8) = 21: the 21st smallest of -20 ... -45.75
        { 250, -70 }, // the 50th smallest of -20 ... -82.25
    };
    for (const Case& c : cases) {
        // Quiet at -100 sets the level limit at -97, below even the quietest kept level of -82.25,
        // so every kept window counts.
        const VantroDistanceGateProfile profile = make(quietAt(-100), speech(keptLevels(c.kept)));
        EXPECT_EQ(profile.speechP20DBFS, c.speechP20) << c.kept << " kept windows";
    }
}

TEST_F(VantroCalibrationPolicyBoundaryTest, RefusesWindowCountsOtherThanTwoAndFiveSeconds)
{
    const auto kept = std::vector<VantroPCMWindowMetrics>(250, VantroPCMWindowMetrics { -20, 0.8 });
    // 99 quiet windows, one short; the next case has 251 speech windows, one too many.
    std::vector<VantroPCMWindowMetrics> shortQuiet = quietAt(-60);
    shortQuiet.pop_back();
    EXPECT_EQ(failureOf([&] { make(shortQuiet, kept); }), Code::invalidPCM);
    EXPECT_EQ(failureOf([&] {
        make(quietAt(-60), std::vector<VantroPCMWindowMetrics>(251, VantroPCMWindowMetrics { -20, 0.8 }));
    }),
        Code::invalidPCM);
    std::vector<VantroPCMWindowMetrics> notANumber = quietAt(-60);
    // NaN compares false with everything, so it has no place in a sorted order and would make the
    // percentile meaningless. One such window is enough to refuse the whole input.
    notANumber[3].levelDBFS = std::nan("");
    EXPECT_EQ(failureOf([&] { make(notANumber, kept); }), Code::invalidPCM);
}

} // namespace
} // namespace vantro
