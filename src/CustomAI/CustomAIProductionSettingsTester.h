#pragma once

#include "CustomAI/CustomAIASRServing.h"
#include "CustomAI/CustomAIConfigurationTesting.h"
#include "CustomAI/CustomAIOptimizationServing.h"
#include "CustomAI/CustomAITestAudioProviding.h"
#include "TextOptimization/BuiltInTextOptimizationPrompt.h"

#include <memory>

namespace vantro {

// Runs a settings test against the live providers: a microphone sample transcribed, a fixed
// sentence optimised, or both in a row. Nothing of a test is kept: the sample, the transcript
// and the optimised text are dropped (the audio overwritten) when it ends.
class CustomAIProductionSettingsTester final : public CustomAIConfigurationTesting {
public:
    // The optimisation test's input, the same in both interface languages.
    static const QString fixedSentence;

    CustomAIProductionSettingsTester(std::shared_ptr<CustomAITestAudioProviding> audio,
        std::shared_ptr<CustomAIASRServing> asr, std::shared_ptr<CustomAIOptimizationServing> optimizer,
        TextOptimizationPromptLoader promptLoader = BuiltInTextOptimizationPrompt::resourceLoader());

    QCoro::Task<> test(
        CustomAITestScope scope, CustomAIRuntimeConfiguration configuration, std::stop_token token) override;

private:
    QCoro::Task<QString> transcribe(CustomAIRuntimeConfiguration configuration, std::stop_token token);
    // Builds the WAV of `sample` into `wav`, zeroes the sample and transcribes the WAV; the
    // caller zeroes both whatever happens.
    QCoro::Task<QString> transcribeRecording(QByteArray& sample, QByteArray& wav,
        CustomAIRuntimeConfiguration configuration, std::stop_token token);
    QCoro::Task<QString> optimize(
        QString text, CustomAIRuntimeConfiguration configuration, std::stop_token token);

    const std::shared_ptr<CustomAITestAudioProviding> m_audio;
    const std::shared_ptr<CustomAIASRServing> m_asr;
    const std::shared_ptr<CustomAIOptimizationServing> m_optimizer;
    const TextOptimizationPromptLoader m_promptLoader;
};

} // namespace vantro
