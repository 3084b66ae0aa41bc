/*
 * Collects a recording in memory and, at the finish, sends it as one WAV through transcription
 * and, in smart mode, through refinement. The calls must come in the order start, send,
 * finishResult, which the state enforces, and a client serves one recording only. The finish runs
 * as a spawned task on copies of what it needs, while the client waits for it and compares state
 * and task handle afterwards to notice a cancel.
 */
#include "CustomAI/CustomAIStreamingClient.h"

#include "CustomAI/CustomAIDiagnosticFailures.h"
#include "CustomAI/CustomAIPipelineError.h"
#include "CustomAI/CustomAIWAVBuilder.h"
#include "Support/Attempt.h"
#include "Support/CancellationError.h"
#include "Support/Spawn.h"
#include "Support/Unicode.h"

namespace vantro {

namespace {

using Code = CustomAIPipelineError::Code;

// The finish itself, outside the client: it holds copies of what it needs, never the client.
QCoro::Task<DictationStreamingResult> runOperation(CustomAIRuntimeConfiguration configuration,
    std::shared_ptr<CustomAIASRServing> asr, std::shared_ptr<CustomAIOptimizationServing> optimizer,
    TextOptimizationPromptLoader promptLoader, QByteArray wav, RealtimeSessionMode mode,
    DictationOrganizingHandler onOrganizing, std::stop_token token)
{
    // attempt turns a thrown error into a value, so that it can be mapped to a reportable failure
    // before it is thrown on.
    QCoro::Task<Attempt<QString>> transcribing
        = attempt(asr->transcribe(std::move(wav), configuration.asr, token));
    const Attempt<QString> transcript = co_await std::move(transcribing);
    if (transcript.failed())
        std::rethrow_exception(CustomAIDiagnosticFailures::reportableASRFailure(transcript.error()));
    const QString trimmed = Unicode::trimmedWhitespaceAndNewlines(transcript.value());
    throwIfCancelled(token);
    // Without a transcript there is nothing to fall back to, so an empty one is an error, unlike
    // an empty refinement below.
    if (trimmed.isEmpty())
        throw CustomAIDiagnosticError(DiagnosticCategory::customASR, DiagnosticStage::providerResponse,
            DiagnosticCode::providerProtocolViolation);
    if (mode != RealtimeSessionMode::smart)
        co_return DictationStreamingResult { trimmed, RealtimeFinalResultMode::verbatim, std::nullopt };

    // Stands outside the try block, so an exception from the handler fails the finish instead of
    // leading to the verbatim fallback.
    if (onOrganizing) {
        auto organizing = onOrganizing();
        co_await organizing;
    }
    try {
        // Loaded inside the try block, so a prompt that cannot be loaded also ends in the fallback
        // with the transcript.
        const TextOptimizationPrompt prompt = promptLoader();
        auto refining = optimizer->optimize(trimmed, prompt, configuration.optimization, token);
        const QString refined = Unicode::trimmedWhitespaceAndNewlines(co_await refining);
        throwIfCancelled(token);
        if (refined.isEmpty())
            co_return DictationStreamingResult { trimmed, RealtimeFinalResultMode::verbatimFallback,
                RealtimeFallbackReason::textOptimizationEmptyResult };
        co_return DictationStreamingResult { refined, RealtimeFinalResultMode::smart, std::nullopt };
    } catch (const CancellationError&) {
        // Needs its own handler, since the one below would turn a cancellation into a verbatim
        // result.
        throw;
    } catch (...) {
        // A failed refinement is no failure of the dictation, and raises no diagnostic.
    }
    co_return DictationStreamingResult { trimmed, RealtimeFinalResultMode::verbatimFallback,
        RealtimeFallbackReason::textOptimizationProviderFailed };
}

} // namespace

CustomAIStreamingClient::CustomAIStreamingClient(CustomAIRuntimeConfiguration configuration,
    std::shared_ptr<CustomAIASRServing> asr, std::shared_ptr<CustomAIOptimizationServing> optimizer,
    TextOptimizationPromptLoader promptLoader)
    : m_configuration(std::move(configuration))
    , m_asr(std::move(asr))
    , m_optimizer(std::move(optimizer))
    , m_promptLoader(std::move(promptLoader))
{
    // Reserving up front spares repeated reallocation and copying while chunks are appended.
    m_pcm.reserve(reservedPCMBytes);
}

CustomAIStreamingClient::~CustomAIStreamingClient()
{
    m_operation.cancel();
}

QCoro::Task<> CustomAIStreamingClient::start(QString accessToken, RealtimeSessionMode mode,
    DictationPartialHandler onPartial, DictationOrganizingHandler onOrganizing)
{
    Q_UNUSED(accessToken);
    Q_UNUSED(onPartial);
    // No path leads back to idle, so a second start throws, also after a finish or a cancel.
    if (m_state != State::idle)
        throw CustomAIPipelineError(Code::invalidState);
    m_mode = mode;
    m_onOrganizing = std::move(onOrganizing);
    m_state = State::started;
    co_return;
}

QCoro::Task<> CustomAIStreamingClient::send(QByteArray audio)
{
    // A chunk must have an even number of bytes: 640 pass, 641 do not. Sending before the start or
    // after the finish is reported as invalidAudio too.
    if (m_state != State::started || audio.isEmpty() || audio.size() % 2 != 0
        || audio.size() > maximumChunkBytes)
        throw CustomAIPipelineError(Code::invalidAudio);
    // Checked before appending, so a refused chunk leaves the recording as it was. Reaching the
    // limit exactly is allowed.
    if (m_pcm.size() + audio.size() > maximumPCMBytes)
        throw CustomAIPipelineError(Code::audioLimitExceeded);
    m_pcm.append(audio);
    co_return;
}

QCoro::Task<DictationStreamingResult> CustomAIStreamingClient::finishResult()
{
    // With no audio the state stays started, so chunks can still be sent and the finish tried
    // again.
    if (m_state != State::started || m_pcm.isEmpty())
        throw CustomAIPipelineError(Code::invalidState);
    // Set before anything is awaited, so that a second finish or a late chunk is refused
    // meanwhile.
    m_state = State::finishing;
    QByteArray wav = CustomAIWAVBuilder::build(m_pcm);
    // The audio is released; from here on only the operation holds the recording, as WAV.
    m_pcm = QByteArray();

    // The lambda is mutable so that its captures can be moved on into the operation instead of
    // being copied again.
    m_operation = spawn([configuration = m_configuration, asr = m_asr, optimizer = m_optimizer,
                            promptLoader = m_promptLoader, wav = std::move(wav), mode = m_mode,
                            onOrganizing = m_onOrganizing](std::stop_token token) mutable {
        return runOperation(std::move(configuration), std::move(asr), std::move(optimizer),
            std::move(promptLoader), std::move(wav), mode, std::move(onOrganizing), std::move(token));
    });
    // A handle of its own, because cancel() may clear m_operation during the wait. Comparing the
    // two afterwards shows whether the member still refers to this task.
    const Task<DictationStreamingResult> operation = m_operation;
    // Whoever owns the client may let go of it while this waits.
    const auto keepAlive = weak_from_this().lock();

    std::optional<DictationStreamingResult> result;
    try {
        auto waiting = operation.result();
        result = co_await waiting;
    } catch (...) {
        if (m_operation == operation)
            m_operation = {};
        // Only a finish still in progress becomes finished; a cancelled state set during the wait
        // is kept.
        if (m_state == State::finishing)
            m_state = State::finished;
        throw;
    }
    if (m_operation == operation)
        m_operation = {};
    // If cancel() came during the wait, even a completed result is discarded and the caller gets a
    // CancellationError.
    if (m_state != State::finishing)
        throw CancellationError();
    m_state = State::finished;
    co_return *result;
}

QCoro::Task<> CustomAIStreamingClient::cancel()
{
    // Only requests the stop and lets go of the handle; it does not wait for the operation to end.
    // A finishResult in progress learns of it from the state set below.
    if (m_operation.isValid()) {
        m_operation.cancel();
        m_operation = {};
    }
    m_pcm = QByteArray();
    m_state = State::cancelled;
    co_return;
}

} // namespace vantro
