#pragma once

#include "CustomAI/CustomAIASRServing.h"
#include "CustomAI/CustomAIHTTPTransporting.h"
#include "CustomAI/CustomAIOptimizationServing.h"

#include <memory>

namespace vantro {

// Speech recognition and text optimisation by the user's providers over the one transport:
// builds the provider's request, sends it with a 2 MiB answer cap and reads the text back.
// Only Alibaba Bailian and Volcengine transcribe; Alibaba Bailian, Volcengine, DeepSeek,
// Kimi and GLM refine; any other provider fails with unsupportedProvider. Errors of the
// builder, the transport and the parser pass through unchanged. A transcription's request body
// holds the recording; its bytes are zeroed once the exchange ends, however it ends.
class CustomAIProviderService final : public CustomAIASRServing, public CustomAIOptimizationServing {
public:
    static constexpr qsizetype maximumWAVBytes = 10000000;

    explicit CustomAIProviderService(std::shared_ptr<CustomAIHTTPTransporting> http);

    QCoro::Task<QString> transcribe(
        QByteArray wavAudio, CustomAIRuntimeSelection selection, std::stop_token token) override;
    QCoro::Task<QString> optimize(QString rawText, TextOptimizationPrompt prompt,
        CustomAIRuntimeSelection selection, std::stop_token token) override;

private:
    const std::shared_ptr<CustomAIHTTPTransporting> m_http;
};

} // namespace vantro
