// The custom dictation client: its state machine, the audio limits, the WAV it sends, the
// verbatim, dictation and smart paths with their fallbacks, speech-recognition failures and
// cancellation while it finishes.
#include "CustomAI/CustomAIStreamingClient.h"
#include "API/NetworkTransportError.h"
#include "CustomAI/CustomAIDiagnosticError.h"
#include "CustomAI/CustomAIPipelineError.h"
#include "CustomAI/CustomAIProviderError.h"
#include "CustomAI/CustomAIWAVBuilder.h"
#include "Support/CancellationError.h"
#include "TextOptimization/BuiltInTextOptimizationPromptError.h"

#include "FakeCustomAIServices.h"
#include "support/EventLoop.h"
#include "support/Gate.h"

#include <gtest/gtest.h>

namespace vantro {
namespace {

using test::runUntilFinished;
using PipelineCode = CustomAIPipelineError::Code;
using State = CustomAIStreamingClient::State;

// The two halves differ in provider, model and key, so a client that passed the wrong half to a
// service would fail the comparisons with this value.
CustomAIRuntimeConfiguration configuration()
{
    CustomAIRuntimeConfiguration result { { "alibaba-bailian", "fun-asr-flash-2026-06-15", {} },
        { "kimi", "kimi-k3", {} } };
    result.asr.values.emplace(CustomAIFieldID::apiKey, SecretString(QStringLiteral("sk-asr")));
    result.optimization.values.emplace(CustomAIFieldID::apiKey, SecretString(QStringLiteral("sk-chat")));
    return result;
}

// What the prompt loader returns; the tests compare it with the prompt the optimizer received.
const TextOptimizationPrompt builtInPrompt { "v5", "digest", 6, "prompt" };

// Builds clients around shared fakes and counts what they call back. The members are public
// because the table rows reach them through a reference to this base class, which C++ does not
// allow for protected members from within a derived test.
class CustomAIStreamingClientTest : public ::testing::Test {
public:
    std::shared_ptr<test::FakeCustomAIASR> asr = std::make_shared<test::FakeCustomAIASR>();
    std::shared_ptr<test::FakeCustomAIOptimizer> optimizer = std::make_shared<test::FakeCustomAIOptimizer>();
    int promptLoads = 0;
    int organizingCalls = 0;
    // When set, the prompt loader throws it instead of returning the prompt.
    std::exception_ptr promptFailure;

    // The loader counts before it may throw, so a failed load counts as well. It captures the
    // fixture, so a client must not outlive the test that made it.
    std::shared_ptr<CustomAIStreamingClient> makeClient()
    {
        return std::make_shared<CustomAIStreamingClient>(configuration(), asr, optimizer, [this] {
            ++promptLoads;
            if (promptFailure)
                std::rethrow_exception(promptFailure);
            return builtInPrompt;
        });
    }

    // Passes a callback that only counts. The client calls it on the smart path, so the count
    // tells whether the organizing step was announced.
    void start(CustomAIStreamingClient& client, RealtimeSessionMode mode)
    {
        runUntilFinished(client.start({}, mode, nullptr, [this]() -> QCoro::Task<> {
            ++organizingCalls;
            co_return;
        }));
    }

    // A started client holding one chunk of audio.
    std::shared_ptr<CustomAIStreamingClient> recording(RealtimeSessionMode mode)
    {
        auto client = makeClient();
        start(*client, mode);
        // 3200 bytes is an even size within the limit for one chunk, so the client accepts it and
        // has something to finish with.
        runUntilFinished(client->send(QByteArray(3200, 'p')));
        return client;
    }
};

// Gives the code of the expected error type, or nothing if the call succeeded. An exception of
// another type is not caught and fails the test, so an unexpected error cannot pass for a success.
template <typename Error, typename Call> std::optional<typename Error::Code> failureOf(Call call)
{
    try {
        call();
    } catch (const Error& error) {
        return error.code();
    }
    return std::nullopt;
}

// Runs scripted calls on a new client for each case and checks the state after every step. A
// refused call must leave the state as it was. A refused send reports invalid audio, while a
// refused start or finish reports an invalid state.
TEST_F(CustomAIStreamingClientTest, StateMachine)
{
    enum class Call { start, send, finish, cancel };
    struct Step {
        Call call;
        // Empty when the call has to succeed.
        std::optional<PipelineCode> refused;
        State after;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // Cancel is accepted in each state tried here, even after a finished dictation or a previous
    // cancel, and it ends in cancelled. A start is accepted from idle alone, so a client serves
    // one dictation.
    const std::vector<Case> cases {
        { "send before start", { { Call::send, PipelineCode::invalidAudio, State::idle } } },
        { "finish before start", { { Call::finish, PipelineCode::invalidState, State::idle } } },
        { "start twice",
            { { Call::start, {}, State::started },
                { Call::start, PipelineCode::invalidState, State::started } } },
        { "finish with nothing recorded",
            { { Call::start, {}, State::started },
                { Call::finish, PipelineCode::invalidState, State::started } } },
        { "a whole dictation, then nothing more",
            { { Call::start, {}, State::started }, { Call::send, {}, State::started },
                { Call::finish, {}, State::finished },
                { Call::start, PipelineCode::invalidState, State::finished },
                { Call::send, PipelineCode::invalidAudio, State::finished },
                { Call::finish, PipelineCode::invalidState, State::finished },
                { Call::cancel, {}, State::cancelled } } },
        { "cancelled when idle",
            { { Call::cancel, {}, State::cancelled },
                { Call::start, PipelineCode::invalidState, State::cancelled } } },
        { "cancelled while recording",
            { { Call::start, {}, State::started }, { Call::send, {}, State::started },
                { Call::cancel, {}, State::cancelled },
                { Call::send, PipelineCode::invalidAudio, State::cancelled },
                { Call::finish, PipelineCode::invalidState, State::cancelled },
                { Call::cancel, {}, State::cancelled } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = makeClient();
        for (std::size_t index = 0; index < c.steps.size(); ++index) {
            SCOPED_TRACE(index);
            const Step& step = c.steps[index];
            const auto refused = failureOf<CustomAIPipelineError>([&] {
                switch (step.call) {
                case Call::start:
                    // The callback may be null here because verbatim mode does not use it.
                    runUntilFinished(client->start({}, RealtimeSessionMode::verbatim, nullptr, nullptr));
                    break;
                case Call::send:
                    runUntilFinished(client->send(QByteArray(640, 'a')));
                    break;
                case Call::finish:
                    runUntilFinished(client->finishResult());
                    break;
                case Call::cancel:
                    runUntilFinished(client->cancel());
                    break;
                }
            });
            EXPECT_EQ(refused, step.refused);
            EXPECT_EQ(client->state(), step.after);
        }
    }
}

// A chunk must be non-empty, of even length and at most 6400 bytes. Odd lengths would split a
// two-byte sample.
TEST_F(CustomAIStreamingClientTest, ChunkLimits)
{
    auto client = makeClient();
    EXPECT_EQ(client->bufferedBytes(), 0);
    // The buffer is reserved when the client is made, at least 1 MiB, before any audio arrives.
    EXPECT_GE(client->bufferCapacity(), 1048576);
    start(*client, RealtimeSessionMode::verbatim);
    // 0 is empty, 1 and 3 are odd, and 6401 is both odd and too long. 6402 is even, so it tests
    // the upper limit by itself.
    for (const qsizetype size : { 0, 1, 3, 6401, 6402 }) {
        SCOPED_TRACE(size);
        EXPECT_EQ(
            failureOf<CustomAIPipelineError>([&] { runUntilFinished(client->send(QByteArray(size, 'a'))); }),
            PipelineCode::invalidAudio);
    }
    EXPECT_EQ(client->bufferedBytes(), 0);
    runUntilFinished(client->send(QByteArray(6400, 'a')));
    runUntilFinished(client->send(QByteArray(2, 'b')));
    // The largest and the smallest valid chunk together: 6400 + 2. None of the refused ones left
    // anything behind.
    EXPECT_EQ(client->bufferedBytes(), 6402);
}

// The limit is 9,600,000 bytes, which over 300 seconds makes 32,000 bytes a second, so a full
// chunk of 6400 bytes lasts a fifth of a second. The test approaches the limit to within one
// sample and then fills it exactly.
TEST_F(CustomAIStreamingClientTest, ThreeHundredSecondsOfAudioAndNotOneSampleMore)
{
    auto client = makeClient();
    start(*client, RealtimeSessionMode::verbatim);
    const QByteArray chunk(6400, 'a');
    // 1499 chunks of 6400 bytes make 9,593,600. The 6398 bytes that follow bring it to 9,599,998,
    // two short of the limit.
    for (int index = 0; index < 1499; ++index)
        runUntilFinished(client->send(chunk));
    runUntilFinished(client->send(QByteArray(6398, 'b')));
    EXPECT_EQ(client->bufferedBytes(), 9599998);
    // A chunk that would cross the limit is refused whole; the earlier audio stays.
    EXPECT_EQ(failureOf<CustomAIPipelineError>([&] { runUntilFinished(client->send(chunk)); }),
        PipelineCode::audioLimitExceeded);
    EXPECT_EQ(client->bufferedBytes(), 9599998);
    // A refusal for size does not close the buffer: a chunk that exactly fits the remaining two
    // bytes is still taken.
    runUntilFinished(client->send(QByteArray(2, 'c')));
    EXPECT_EQ(client->bufferedBytes(), 9600000);
    // Full: no chunk of any size fits.
    EXPECT_EQ(failureOf<CustomAIPipelineError>([&] { runUntilFinished(client->send(QByteArray(2, 'd'))); }),
        PipelineCode::audioLimitExceeded);
    // Reaching the limit does not end the dictation. The client stays started, and what was
    // recorded can still be transcribed.
    EXPECT_EQ(client->state(), State::started);

    const DictationStreamingResult result = runUntilFinished(client->finishResult());
    EXPECT_EQ(result.text, "raw transcript");
    ASSERT_EQ(asr->wavs.size(), 1u);
    // The 9,600,000 bytes of audio plus the 44 bytes of the WAV header.
    EXPECT_EQ(asr->wavs.front().size(), 9600044);
}

// Checks that the chunks are joined into one request, unchanged and in order, and that the audio
// does not stay in memory afterwards.
TEST_F(CustomAIStreamingClientTest, SendsTheUtteranceAsOneWAVAndReleasesIt)
{
    auto client = makeClient();
    start(*client, RealtimeSessionMode::verbatim);
    QByteArray pcm;
    for (int index = 0; index < 5; ++index) {
        // Each chunk has its own letter, from a to e, so a lost, repeated or reordered chunk would
        // change the bytes.
        const QByteArray chunk(640, static_cast<char>('a' + index));
        pcm += chunk;
        runUntilFinished(client->send(chunk));
    }
    runUntilFinished(client->finishResult());
    ASSERT_EQ(asr->wavs.size(), 1u);
    EXPECT_EQ(asr->wavs.front(), CustomAIWAVBuilder::build(pcm));
    EXPECT_EQ(asr->selections.front(), configuration().asr);
    EXPECT_EQ(client->bufferedBytes(), 0);
    // Zero capacity, not just zero length: the memory itself has been given back.
    EXPECT_EQ(client->bufferCapacity(), 0);
}

// Covers the successful result of every mode and the ways in which refinement can fail. In smart
// mode a failed refinement is not an error for the caller: the transcript is returned as it is,
// with a reason for the fallback.
TEST_F(CustomAIStreamingClientTest, ResultOfEachPath)
{
    struct Case {
        const char* name;
        RealtimeSessionMode mode;
        // Changes the fakes from their defaults; rows that leave the transcript alone get the
        // fake's own "raw transcript".
        std::function<void(CustomAIStreamingClientTest&)> arrange;
        DictationStreamingResult expected;
        // Whether the optimizer should be reached at all, which is not the same as being in smart
        // mode.
        bool refines;
    };
    using Mode = RealtimeFinalResultMode;
    using Reason = RealtimeFallbackReason;
    // Texts are trimmed on every path, so a refinement of blanks and line breaks counts as empty.
    // The missing prompt gives the same reason as a provider failure, but it happens earlier, so
    // the optimizer is not asked.
    const std::vector<Case> cases {
        { "verbatim", RealtimeSessionMode::verbatim, [](auto& t) { t.asr->transcript = " 你好\n"; },
            { QStringLiteral("你好"), Mode::verbatim, std::nullopt }, false },
        { "dictation", RealtimeSessionMode::dictation, [](auto& t) { t.asr->transcript = "\n hello "; },
            { "hello", Mode::verbatim, std::nullopt }, false },
        { "smart, refined", RealtimeSessionMode::smart,
            [](auto& t) {
                t.asr->transcript = " raw ";
                t.optimizer->refined = "\n整理好的。 ";
            },
            { QStringLiteral("整理好的。"), Mode::smart, std::nullopt }, true },
        { "smart, refined text empty", RealtimeSessionMode::smart,
            [](auto& t) { t.optimizer->refined = " \n "; },
            { "raw transcript", Mode::verbatimFallback, Reason::textOptimizationEmptyResult }, true },
        { "smart, chat provider answers 401", RealtimeSessionMode::smart,
            [](auto& t) {
                t.optimizer->error = std::make_exception_ptr(CustomAIProviderError::withHTTPStatus(401));
            },
            { "raw transcript", Mode::verbatimFallback, Reason::textOptimizationProviderFailed }, true },
        { "smart, network failure", RealtimeSessionMode::smart,
            [](auto& t) {
                t.optimizer->error = std::make_exception_ptr(NetworkTransportError(
                    NetworkTransportError::Code::connectionFailed, QNetworkReply::HostNotFoundError));
            },
            { "raw transcript", Mode::verbatimFallback, Reason::textOptimizationProviderFailed }, true },
        { "smart, prompt resource missing", RealtimeSessionMode::smart,
            [](auto& t) {
                t.promptFailure = std::make_exception_ptr(BuiltInTextOptimizationPromptError(
                    BuiltInTextOptimizationPromptError::Code::missingResource));
            },
            { "raw transcript", Mode::verbatimFallback, Reason::textOptimizationProviderFailed }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        *asr = test::FakeCustomAIASR();
        *optimizer = test::FakeCustomAIOptimizer();
        // The rows share one fixture, so the counters and the prompt failure are cleared by hand
        // before the row arranges its own conditions.
        promptLoads = 0;
        organizingCalls = 0;
        promptFailure = nullptr;
        c.arrange(*this);
        auto client = recording(c.mode);
        EXPECT_EQ(runUntilFinished(client->finishResult()), c.expected);
        EXPECT_EQ(client->state(), State::finished);
        const bool smart = c.mode == RealtimeSessionMode::smart;
        EXPECT_EQ(organizingCalls, smart ? 1 : 0);
        // Exactly one load for each smart row, including the one whose load throws: the client
        // does not try again.
        EXPECT_EQ(promptLoads, smart ? 1 : 0);
        EXPECT_EQ(optimizer->rawTexts.size(), c.refines ? 1u : 0u);
        if (c.refines) {
            // The optimizer gets the trimmed transcript, so " raw " is sent as "raw".
            EXPECT_EQ(optimizer->rawTexts.front(), asr->transcript.trimmed());
            EXPECT_EQ(optimizer->prompts.front(), builtInPrompt);
            EXPECT_EQ(optimizer->selections.front(), configuration().optimization);
        }
    }
}

// Without a transcript there is nothing to fall back to, so a speech failure is thrown in every
// mode, smart included, unlike the refinement failures above.
TEST_F(CustomAIStreamingClientTest, SpeechRecognitionFailures)
{
    using Category = DiagnosticCategory;
    using Stage = DiagnosticStage;
    using DCode = DiagnosticCode;
    for (const auto mode :
        { RealtimeSessionMode::smart, RealtimeSessionMode::verbatim, RealtimeSessionMode::dictation }) {
        SCOPED_TRACE(rawValue(mode).toStdString());
        // Only blanks and line breaks, which leave an empty transcript once trimmed.
        asr->transcript = " \n\n ";
        auto client = recording(mode);
        try {
            runUntilFinished(client->finishResult());
            ADD_FAILURE() << "an empty transcript was accepted";
        } catch (const CustomAIDiagnosticError& error) {
            EXPECT_EQ(error,
                CustomAIDiagnosticError(
                    Category::customASR, Stage::providerResponse, DCode::providerProtocolViolation));
        }
        // A failed finish still ends in finished, so the same client cannot be asked again; the
        // state machine test shows that a second finish is refused.
        EXPECT_EQ(client->state(), State::finished);
    }
    // The smart client failed before refinement began, so it must not have announced the
    // organizing step.
    EXPECT_EQ(organizingCalls, 0);

    // Mapped errors become triples (the full table is in the diagnostic failures suite);
    // statuses and network errors pass through.
    asr->error = std::make_exception_ptr(CustomAIProviderError(CustomAIProviderError::Code::unusableAudio));
    auto unusable = recording(RealtimeSessionMode::verbatim);
    EXPECT_THROW(runUntilFinished(unusable->finishResult()), CustomAIDiagnosticError);

    asr->error = std::make_exception_ptr(CustomAIProviderError::withHTTPStatus(429));
    auto limited = recording(RealtimeSessionMode::smart);
    // Catching the provider type shows that the error was not wrapped, and reading the status
    // shows that 429 is still available to the caller.
    try {
        runUntilFinished(limited->finishResult());
        ADD_FAILURE() << "succeeded";
    } catch (const CustomAIProviderError& error) {
        EXPECT_EQ(error.httpStatus(), 429);
    }
    EXPECT_EQ(limited->state(), State::finished);

    asr->error = std::make_exception_ptr(
        NetworkTransportError(NetworkTransportError::Code::timedOut, QNetworkReply::TimeoutError));
    auto offline = recording(RealtimeSessionMode::verbatim);
    EXPECT_THROW(runUntilFinished(offline->finishResult()), NetworkTransportError);
    EXPECT_TRUE(optimizer->rawTexts.empty());
}

// Cancels at each of the two requests that finishing makes in smart mode, using a gate to stop
// there. Whichever is held, the pending finish must end in a cancellation error and the client
// must stay cancelled.
TEST_F(CustomAIStreamingClientTest, CancelDuringFinish)
{
    struct Case {
        const char* name;
        bool holdSpeech; // else hold the chat request
        // When set, the optimizer keeps waiting through the cancel and answers later, so the
        // client itself has to discard the answer.
        bool chatIgnoresCancellation;
    };
    for (const Case& c :
        { Case { "while transcribing", true, false }, Case { "while refining", false, false },
            Case { "while a refinement that ignores it answers anyway", false, true } }) {
        SCOPED_TRACE(c.name);
        test::Gate gate;
        *asr = test::FakeCustomAIASR();
        *optimizer = test::FakeCustomAIOptimizer();
        (c.holdSpeech ? asr->gate : optimizer->gate) = &gate;
        optimizer->ignoresCancellation = c.chatIgnoresCancellation;
        auto client = recording(RealtimeSessionMode::smart);
        auto finishing = client->finishResult();
        // Without this wait the cancel could arrive before the chosen request had begun, and the
        // row would not test what it names.
        ASSERT_TRUE(test::runUntil([&] { return gate.waitingCount() == 1; }));
        EXPECT_EQ(client->state(), State::finishing);
        // Audio is refused as soon as finishing starts, as the utterance has already been handed
        // over.
        EXPECT_EQ(
            failureOf<CustomAIPipelineError>([&] { runUntilFinished(client->send(QByteArray(2, 'a'))); }),
            PipelineCode::invalidAudio);
        runUntilFinished(client->cancel());
        EXPECT_EQ(client->state(), State::cancelled);
        // Only the request that ignores cancellation needs the gate opened. The others must end
        // while it is still closed, which shows that the cancel reached them.
        if (c.chatIgnoresCancellation)
            gate.open();
        EXPECT_THROW(runUntilFinished(std::move(finishing)), CancellationError);
        // Checked again after the finish has ended, since its last steps must not turn cancelled
        // into finished.
        EXPECT_EQ(client->state(), State::cancelled);
        EXPECT_EQ(failureOf<CustomAIPipelineError>([&] { runUntilFinished(client->finishResult()); }),
            PipelineCode::invalidState);
    }
}

// The caller may let go of the client while a finish is pending. The test follows it through a
// weak pointer, which does not keep it alive.
TEST_F(CustomAIStreamingClientTest, DroppingTheClientWhileItFinishesEndsTheOperation)
{
    test::Gate gate;
    asr->gate = &gate;
    auto client = recording(RealtimeSessionMode::verbatim);
    auto finishing = client->finishResult();
    ASSERT_TRUE(test::runUntil([&] { return gate.waitingCount() == 1; }));
    // The finish keeps the client alive; cancelling ends the wait.
    std::weak_ptr<CustomAIStreamingClient> watched = client;
    client.reset();
    EXPECT_FALSE(watched.expired());
    // The temporary from lock() lives until the end of this statement, so it holds the client for
    // the whole cancel and lets go right after.
    runUntilFinished(watched.lock()->cancel());
    EXPECT_THROW(runUntilFinished(std::move(finishing)), CancellationError);
    // Lets the event loop complete the remaining cleanup, so that the last reference is gone
    // before the check.
    test::drain();
    EXPECT_TRUE(watched.expired());
}

} // namespace
} // namespace vantro
