/*
 * Runs a settings test by sending real input through the recogniser, the optimiser or both, and
 * signals failure by throwing. The audio path captures a sample, wraps it as WAV, transcribes it
 * and overwrites both buffers before the outcome is examined. In a full test the trimmed
 * transcript becomes the optimiser's input, so a failed transcription keeps the optimisation from
 * starting.
 */
#include "CustomAI/CustomAIProductionSettingsTester.h"

#include "CustomAI/CustomAIPipelineError.h"
#include "CustomAI/CustomAIWAVBuilder.h"
#include "Support/Attempt.h"
#include "Support/SecureZero.h"

namespace vantro {

const QString CustomAIProductionSettingsTester::fixedSentence
    = QStringLiteral("这是一段用于测试智能整理服务的固定文字。");

CustomAIProductionSettingsTester::CustomAIProductionSettingsTester(
    std::shared_ptr<CustomAITestAudioProviding> audio, std::shared_ptr<CustomAIASRServing> asr,
    std::shared_ptr<CustomAIOptimizationServing> optimizer, TextOptimizationPromptLoader promptLoader)
    : m_audio(std::move(audio))
    , m_asr(std::move(asr))
    , m_optimizer(std::move(optimizer))
    , m_promptLoader(std::move(promptLoader))
{
}

QCoro::Task<> CustomAIProductionSettingsTester::test(
    CustomAITestScope scope, CustomAIRuntimeConfiguration configuration, std::stop_token token)
{
    switch (scope) {
    case CustomAITestScope::asr:
        (void)co_await transcribe(configuration, token);
        break;
    case CustomAITestScope::optimization:
        (void)co_await optimize(fixedSentence, configuration, token);
        break;
    case CustomAITestScope::all: {
        const QString transcript = co_await transcribe(configuration, token);
        (void)co_await optimize(transcript, configuration, token);
        break;
    }
    }
}

QCoro::Task<QString> CustomAIProductionSettingsTester::transcribe(
    CustomAIRuntimeConfiguration configuration, std::stop_token token)
{
    QByteArray sample = co_await m_audio->captureSample(token);
    QByteArray wav;
    // Both buffers go in by reference, which holds because this coroutine's frame outlives the
    // await. Keeping the outcome as an Attempt lets the zeroing below run after a failure as well
    // as a success.
    QCoro::Task<Attempt<QString>> transcribing
        = attempt(transcribeRecording(sample, wav, std::move(configuration), token));
    const Attempt<QString> attempted = co_await std::move(transcribing);
    // The recording is the user's voice: it does not outlive the test.
    secureZero(sample);
    secureZero(wav);
    // Read only after the zeroing, so that an exception leaving here cannot skip it.
    const QString transcript = attempted.value();
    // A transcript of whitespace alone was already trimmed to nothing by transcribeRecording, so
    // it fails here too.
    if (transcript.isEmpty())
        throw CustomAIPipelineError(CustomAIPipelineError::Code::emptyASRResult);
    co_return transcript;
}

QCoro::Task<QString> CustomAIProductionSettingsTester::transcribeRecording(
    QByteArray& sample, QByteArray& wav, CustomAIRuntimeConfiguration configuration, std::stop_token token)
{
    wav = CustomAIWAVBuilder::build(sample);
    // The WAV now carries the audio, so the raw sample need not stay in memory during the request.
    secureZero(sample);
    QCoro::Task<QString> transcribing = m_asr->transcribe(wav, configuration.asr, token);
    const QString transcript = co_await std::move(transcribing);
    co_return transcript.trimmed();
}

QCoro::Task<QString> CustomAIProductionSettingsTester::optimize(
    QString text, CustomAIRuntimeConfiguration configuration, std::stop_token token)
{
    const TextOptimizationPrompt prompt = m_promptLoader();
    const QString optimized
        = (co_await m_optimizer->optimize(text, prompt, configuration.optimization, token)).trimmed();
    // A blank answer fails the test under the same code as an empty transcript.
    if (optimized.isEmpty())
        throw CustomAIPipelineError(CustomAIPipelineError::Code::emptyASRResult);
    co_return optimized;
}

} // namespace vantro
