#pragma once

#include "CustomAI/CustomAIHTTPRequest.h"
#include "CustomAI/CustomAIRuntimeSelection.h"
#include "TextOptimization/TextOptimizationPrompt.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

namespace vantro {

// Writes the providers' requests, each format in one place. Every request is a POST with a
// 60 s time-out and a JSON body written with sorted keys, no white space and "/" escaped as
// "\/", so identical inputs give identical bytes. Failures are CustomAIProviderError
// (invalidConfiguration for an unusable key, model or text; unsupportedProvider for a
// provider without a format); a text the JSON writer refuses throws JsonEncodingError.
class CustomAIProviderRequestBuilder {
public:
    CustomAIProviderRequestBuilder() = delete;

    static constexpr qsizetype maximumAPIKeyBytes = 16384;
    static constexpr qsizetype maximumRawTextBytes = 1048576;
    static constexpr qsizetype maximumPromptBytes = 4096;

    // The chat-completions request of "alibaba-bailian", "volcengine", "deepseek", "kimi" and
    // "glm"; the model is the Volcengine endpoint identifier when one is set. The prompt is
    // sent trimmed of white space and newlines at its ends.
    static CustomAIHTTPRequest optimizationRequest(const QString& rawText,
        const TextOptimizationPrompt& prompt, const CustomAIRuntimeSelection& selection);

    // Alibaba Bailian speech recognition of the "fun-asr-flash" and "qwen3-asr-flash" models,
    // the audio as a data URL.
    static CustomAIHTTPRequest alibabaASR(const QByteArray& wav, const CustomAIRuntimeSelection& selection);
    // Volcengine speech recognition; `requestID` identifies the request in a header and the body.
    static CustomAIHTTPRequest volcengineASR(
        const QByteArray& wav, const CustomAIRuntimeSelection& selection, const QUuid& requestID);

    // Non-empty, at most `maximumBytes` in UTF-8, trimmed, no control or format character but
    // the line feed.
    static bool isValidText(QStringView text, qsizetype maximumBytes);
};

} // namespace vantro
