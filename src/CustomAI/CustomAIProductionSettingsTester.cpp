#include "CustomAI/CustomAIProductionSettingsTester.h"

#include "CustomAI/CustomAIPipelineError.h"
#include "CustomAI/CustomAIWAVBuilder.h"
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
    QString transcript;
    std::exception_ptr failure;
    try {
        wav = CustomAIWAVBuilder::build(sample);
        secureZero(sample);
        transcript = (co_await m_asr->transcribe(wav, configuration.asr, token)).trimmed();
    } catch (...) {
        failure = std::current_exception();
    }
    // The recording is the user's voice: it does not outlive the test.
    secureZero(sample);
    secureZero(wav);
    if (failure)
        std::rethrow_exception(failure);
    if (transcript.isEmpty())
        throw CustomAIPipelineError(CustomAIPipelineError::Code::emptyASRResult);
    co_return transcript;
}

QCoro::Task<QString> CustomAIProductionSettingsTester::optimize(
    QString text, CustomAIRuntimeConfiguration configuration, std::stop_token token)
{
    const TextOptimizationPrompt prompt = m_promptLoader();
    const QString optimized
        = (co_await m_optimizer->optimize(text, prompt, configuration.optimization, token)).trimmed();
    if (optimized.isEmpty())
        throw CustomAIPipelineError(CustomAIPipelineError::Code::emptyASRResult);
    co_return optimized;
}

} // namespace vantro
