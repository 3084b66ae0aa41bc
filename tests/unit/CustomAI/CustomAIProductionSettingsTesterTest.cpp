// The settings tester over a fake microphone in fake time and fake providers: what each scope
// records and sends, and how a sample fails.
#include "CustomAI/CustomAIProductionSettingsTester.h"
#include "Audio/AudioCaptureError.h"
#include "CustomAI/CustomAIMicrophoneTestAudioProvider.h"
#include "CustomAI/CustomAIPipelineError.h"
#include "CustomAI/CustomAIProviderError.h"
#include "CustomAI/CustomAIWAVBuilder.h"
#include "Support/CancellationError.h"
#include "Support/FakeClock.h"
#include "Support/Spawn.h"

#include "FakeCustomAIServices.h"
#include "support/EventLoop.h"
#include "Support/FakeCallLog.h"
#include "Domain/FakeDictationAudioCapture.h"

#include <gtest/gtest.h>

namespace vantro {
namespace {

using test::FakeCallLog;
using test::FakeCustomAIASR;
using test::FakeCustomAIOptimizer;
using test::FakeDictationAudioCapture;
using test::runUntil;
using test::runUntilFinished;
using Scope = CustomAITestScope;
using namespace std::chrono_literals;

// The prompt stays default-constructed: the tests count how often it is loaded and don't look at
// its content.
TextOptimizationPrompt testPrompt()
{
    TextOptimizationPrompt prompt;
    return prompt;
}

class CustomAIProductionSettingsTesterTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeCallLog> log = std::make_shared<FakeCallLog>();
    std::shared_ptr<FakeContinuousClock> clock = std::make_shared<FakeContinuousClock>();
    // Declared after clock because it takes the raw pointer from it, and clock must outlive the
    // fakes that use it. Setting options.clock to nullptr hands the timing to the test, which then
    // pushes chunks itself.
    FakeDictationAudioCapture::Options options { .clock = clock.get() };
    std::vector<std::shared_ptr<FakeDictationAudioCapture>> captures;
    // The ceiling is in bytes. Three seconds at 3,200 bytes per 100 ms come to about 96,000, so
    // 320,000 never cuts a normal sample short.
    std::shared_ptr<CustomAIMicrophoneTestAudioProvider> audio = makeAudio(320000);
    std::shared_ptr<FakeCustomAIASR> asr = std::make_shared<FakeCustomAIASR>();
    std::shared_ptr<FakeCustomAIOptimizer> optimizer = std::make_shared<FakeCustomAIOptimizer>();
    int promptLoads = 0;
    // Members initialise in declaration order, so audio, asr and optimizer must stay above the
    // tester that receives them. The tests keep the same shared pointers and can change an answer
    // or error after the tester is built.
    CustomAIProductionSettingsTester tester { audio, asr, optimizer, [this] {
                                                 ++promptLoads;
                                                 return testPrompt();
                                             } };

    // The lambda reads options when a sample asks for a microphone, not when the provider is made,
    // so a test can change options in its body. Each new fake is also kept in captures, which lets
    // a test push into it and inspect it after the sample ends.
    std::shared_ptr<CustomAIMicrophoneTestAudioProvider> makeAudio(qsizetype maximum)
    {
        return std::make_shared<CustomAIMicrophoneTestAudioProvider>(
            [this] {
                captures.push_back(std::make_shared<FakeDictationAudioCapture>(log, options));
                return captures.back();
            },
            clock, 3s, maximum);
    }

    // Runs `task` while the fake microphone records, 100 ms at a time.
    template <typename T> T recordThrough(QCoro::Task<T> task)
    {
        // The test must move the clock while the task is waiting on it, so the task runs as a
        // spawned coroutine instead of being awaited directly.
        auto handle = spawn([&task](std::stop_token) -> QCoro::Task<T> { co_return co_await task; });
        // Fifty steps are 5 s of fake time, enough for the 3 s sample, and the bound keeps a task
        // that never finishes from looping here forever.
        for (int step = 0; step < 50 && !handle.isFinished(); ++step) {
            clock->advance(100ms);
            // Draining after each step lets coroutines woken at this instant run before time moves
            // again, so frames are handled one by one.
            test::drain();
        }
        // A failed task throws from here, which the failure tests rely on.
        return runUntilFinished(handle);
    }

    // Both services are filled in, so one configuration suits every scope. Their providers differ,
    // so a selection handed to the wrong service shows up in the providerID checks.
    static CustomAIRuntimeConfiguration configuration()
    {
        return { { "alibaba-bailian", "fun-asr-flash-2026-06-15",
                     { { CustomAIFieldID::apiKey, SecretString("sk-a") } } },
            { "deepseek", "deepseek-v4-flash", { { CustomAIFieldID::apiKey, SecretString("sk-o") } } } };
    }
};

// The blocks share one fixture, so the recorded texts, the log and promptLoads add up from block
// to block.
TEST_F(CustomAIProductionSettingsTesterTest, EachScopeRunsItsSteps)
{
    {
        SCOPED_TRACE("asr: three seconds of audio, uploaded as WAV, stopped before the upload");
        recordThrough(tester.test(Scope::asr, configuration(), {}));
        ASSERT_EQ(asr->wavs.size(), 1u);
        // Frames every 100 ms; the stop at 3 s ends the stream (the frame due at that instant
        // comes after it), and every frame recorded before is uploaded.
        ASSERT_EQ(captures.size(), 1u);
        EXPECT_EQ(captures[0]->recordedFrames().size(), 29u);
        // 29 frames of 3,200 bytes are 92,800 bytes of audio behind the header.
        EXPECT_EQ(asr->wavs[0].size(), CustomAIWAVBuilder::headerBytes + 29 * 3200);
        EXPECT_EQ(asr->wavs[0].mid(CustomAIWAVBuilder::headerBytes, 3200), captures[0]->recordedFrames()[0]);
        EXPECT_EQ(asr->selections[0].providerID, "alibaba-bailian");
        EXPECT_TRUE(optimizer->rawTexts.empty());
        // The timed stop leaves two capture.stop entries; a stream that ends by itself, as in
        // SampleFailuresReleaseTheMicrophone, leaves one.
        EXPECT_EQ(log->entries(),
            std::vector<std::string>(
                { "capture.preflight", "capture.start", "capture.stop", "capture.stop" }));
    }
    {
        SCOPED_TRACE("optimization: the fixed sentence, no microphone");
        const std::size_t before = log->size();
        // No clock steps are needed, because this scope finishes without waiting for audio.
        runUntilFinished(tester.test(Scope::optimization, configuration(), {}));
        ASSERT_EQ(optimizer->rawTexts.size(), 1u);
        EXPECT_EQ(optimizer->rawTexts[0], QStringLiteral("这是一段用于测试智能整理服务的固定文字。"));
        // Twenty characters of three UTF-8 bytes each; a source file read in the wrong encoding
        // would change this number.
        EXPECT_EQ(optimizer->rawTexts[0].toUtf8().size(), 60);
        EXPECT_EQ(optimizer->selections[0].providerID, "deepseek");
        EXPECT_EQ(log->size(), before);
        // The count is cumulative, so 1 also shows that the speech run above loaded no prompt.
        EXPECT_EQ(promptLoads, 1);
    }
    {
        SCOPED_TRACE("all: the trimmed transcript is optimised");
        asr->transcript = "  spoken words\n";
        recordThrough(tester.test(Scope::all, configuration(), {}));
        ASSERT_EQ(optimizer->rawTexts.size(), 2u);
        EXPECT_EQ(optimizer->rawTexts[1], "spoken words");
    }
}

TEST_F(CustomAIProductionSettingsTesterTest, EmptyAnswersAndProviderFailuresEndTheTest)
{
    using Pipeline = CustomAIPipelineError;
    // Whitespace alone counts as empty, because the transcript is trimmed before it is judged.
    asr->transcript = " \n ";
    try {
        recordThrough(tester.test(Scope::all, configuration(), {}));
        ADD_FAILURE() << "an empty transcript passed";
    } catch (const Pipeline& failure) {
        EXPECT_EQ(failure.code(), Pipeline::Code::emptyASRResult);
    }
    EXPECT_TRUE(optimizer->rawTexts.empty()) << "no optimisation after a failed transcription";

    optimizer->refined = "  ";
    try {
        runUntilFinished(tester.test(Scope::optimization, configuration(), {}));
        ADD_FAILURE() << "an empty reply passed";
    } catch (const Pipeline& failure) {
        // A blank reply from the optimiser carries the same code as a blank transcript, so the
        // code alone doesn't tell which service answered with nothing.
        EXPECT_EQ(failure.code(), Pipeline::Code::emptyASRResult);
    }

    // The provider's error reaches the caller with its own type, not turned into a pipeline error.
    // The transcript is still blank here, so the type also shows which of the two ended the run.
    asr->error = std::make_exception_ptr(CustomAIProviderError::withHTTPStatus(401));
    EXPECT_THROW(recordThrough(tester.test(Scope::asr, configuration(), {})), CustomAIProviderError);
}

TEST_F(CustomAIProductionSettingsTesterTest, SampleFailuresReleaseTheMicrophone)
{
    {
        SCOPED_TRACE("no input device: nothing starts");
        options.preflightError
            = std::make_exception_ptr(AudioCaptureError(AudioCaptureError::Code::microphoneUnavailable));
        EXPECT_THROW(runUntilFinished(audio->captureSample({})), AudioCaptureError);
        // Preflight failed before the start, so there is nothing to stop or cancel.
        EXPECT_EQ(log->entries(), std::vector<std::string>({ "capture.preflight" }));
        // The fixture's options are shared, so the error must be cleared or the samples below
        // would fail in preflight too.
        options.preflightError = nullptr;
    }
    struct Case {
        const char* name;
        QByteArray chunk; // pushed after one valid chunk
    };
    // Audio comes in byte pairs, so 3 bytes can't be whole samples. Both chunks must end the
    // sample, not be skipped.
    const Case cases[] = {
        { "empty chunk", QByteArray() },
        { "odd chunk", QByteArray(3, 'x') },
    };
    options.clock = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = log->size();
        auto sample = spawn([&](std::stop_token token) { return audio->captureSample(token); });
        // captures already holds the microphone of the previous sample, so a non-empty list isn't
        // enough: isRecording tells that the new one has started and will take the chunks.
        ASSERT_TRUE(runUntil([&] { return !captures.empty() && captures.back()->isRecording(); }));
        // A valid chunk goes first, so the failure can only come from the one after it.
        captures.back()->stream().push(QByteArray(3200, 'a'));
        captures.back()->stream().push(c.chunk);
        try {
            runUntilFinished(sample);
            ADD_FAILURE() << "the sample passed";
        } catch (const CustomAIPipelineError& failure) {
            EXPECT_EQ(failure.code(), CustomAIPipelineError::Code::invalidAudio);
        }
        // Bad audio cancels the recording, while a stream that ends normally is stopped, as the
        // next block expects.
        EXPECT_EQ(log->since(before),
            std::vector<std::string>({ "capture.preflight", "capture.start", "capture.cancel" }));
    }
    {
        SCOPED_TRACE("a stream that ends without audio");
        const std::size_t before = log->size();
        auto sample = spawn([&](std::stop_token token) { return audio->captureSample(token); });
        ASSERT_TRUE(runUntil([&] { return !captures.empty() && captures.back()->isRecording(); }));
        captures.back()->stream().finish();
        EXPECT_THROW(runUntilFinished(sample), CustomAIPipelineError);
        EXPECT_EQ(log->since(before),
            std::vector<std::string>({ "capture.preflight", "capture.start", "capture.stop" }));
    }
}

// The ceiling is inclusive: two chunks of 3,200 bytes make 6,400 and pass, and two bytes more
// fail.
TEST_F(CustomAIProductionSettingsTesterTest, TheSampleHasACeiling)
{
    options.clock = nullptr;
    for (const bool over : { false, true }) {
        SCOPED_TRACE(over ? "one byte pair over" : "exactly the ceiling");
        auto limited = makeAudio(6400);
        auto sample = spawn([&](std::stop_token token) { return limited->captureSample(token); });
        ASSERT_TRUE(runUntil([&] { return !captures.empty() && captures.back()->isRecording(); }));
        captures.back()->stream().push(QByteArray(3200, 'a'));
        captures.back()->stream().push(QByteArray(3200, 'b'));
        // Two bytes are a valid chunk by themselves, so only the total of 6,402 can be refused.
        if (over)
            captures.back()->stream().push(QByteArray(2, 'c'));
        // The clock stands still in this test, so the sample's 3 s never run out and the stream
        // has to be ended by hand.
        captures.back()->stream().finish();
        if (over) {
            EXPECT_THROW(runUntilFinished(sample), CustomAIPipelineError);
        } else {
            // The size equals the pushed bytes exactly: captureSample returns bare audio, and the
            // WAV header is added later.
            EXPECT_EQ(runUntilFinished(sample).size(), 6400);
        }
    }
}

} // namespace
} // namespace vantro
