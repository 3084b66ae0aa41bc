#pragma once

#include "CustomAI/CustomAIASRServing.h"
#include "CustomAI/CustomAIOptimizationServing.h"
#include "CustomAI/CustomAIRuntimeConfiguration.h"
#include "Domain/DictationStreamingServing.h"
#include "Support/Task.h"
#include "TextOptimization/BuiltInTextOptimizationPrompt.h"

#include <QByteArray>

#include <memory>

namespace vantro {

// The streaming session of one dictation on the user's own providers. Nothing is connected
// while the user speaks: the utterance is kept in memory (never on disk), and finishing turns
// it into one WAV file, has the speech-recognition provider transcribe it and, in smart mode,
// has the chat provider refine the transcript with the built-in prompt. No partial transcript
// is ever delivered.
//
//   idle --start--> started --finishResult--> finishing --> finished
//   any state --cancel--> cancelled (the utterance is dropped, a running finish is stopped)
//
// Speech-recognition failures of the configuration, request or response kind become a
// CustomAIDiagnosticError; HTTP statuses, network errors and cancellation pass through; an
// empty transcript is a protocol violation of the provider. Refinement never fails the
// dictation: a failed or empty refinement gives the transcript with a fallback reason.
// Out-of-order calls and unusable audio are CustomAIPipelineError. Main thread only; one
// client serves one dictation.
class CustomAIStreamingClient final : public DictationStreamingServing,
                                      public std::enable_shared_from_this<CustomAIStreamingClient> {
public:
    // 300 s of 16 kHz mono 16-bit audio.
    static constexpr qint64 maximumPCMBytes = 9'600'000;
    static constexpr qsizetype maximumChunkBytes = 6400;
    static constexpr qsizetype reservedPCMBytes = 1'048'576;

    enum class State { idle, started, finishing, finished, cancelled };

    CustomAIStreamingClient(CustomAIRuntimeConfiguration configuration,
        std::shared_ptr<CustomAIASRServing> asr, std::shared_ptr<CustomAIOptimizationServing> optimizer,
        TextOptimizationPromptLoader promptLoader);
    ~CustomAIStreamingClient() override;

    CustomAIStreamingClient(const CustomAIStreamingClient&) = delete;
    CustomAIStreamingClient& operator=(const CustomAIStreamingClient&) = delete;

    // The token and the partial handler are not used.
    QCoro::Task<> start(QString accessToken, RealtimeSessionMode mode, DictationPartialHandler onPartial,
        DictationOrganizingHandler onOrganizing) override;
    QCoro::Task<> send(QByteArray audio) override;
    QCoro::Task<DictationStreamingResult> finishResult() override;
    QCoro::Task<> cancel() override;

    State state() const { return m_state; }
    RealtimeSessionMode mode() const { return m_mode; }
    qint64 bufferedBytes() const { return m_pcm.size(); }
    qint64 bufferCapacity() const { return m_pcm.capacity(); }
    const CustomAIRuntimeConfiguration& configuration() const { return m_configuration; }

private:
    const CustomAIRuntimeConfiguration m_configuration;
    const std::shared_ptr<CustomAIASRServing> m_asr;
    const std::shared_ptr<CustomAIOptimizationServing> m_optimizer;
    const TextOptimizationPromptLoader m_promptLoader;
    State m_state = State::idle;
    RealtimeSessionMode m_mode = RealtimeSessionMode::smart;
    DictationOrganizingHandler m_onOrganizing;
    QByteArray m_pcm;
    Task<DictationStreamingResult> m_operation;
};

} // namespace vantro
