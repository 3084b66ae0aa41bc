#pragma once

#include "CustomAI/CustomAIHTTPResponse.h"

#include <QString>

namespace vantro {

// Reads the text out of the providers' answers. Only the paths each format documents are
// read; other members are ignored. Failures are CustomAIProviderError: httpStatus for a
// status outside 200 to 299 (or a Volcengine server fault), invalidResponse for an empty or
// oversized body, malformed JSON or a missing, empty or oversized text, and the Volcengine
// status header's own outcomes.
class CustomAIProviderResponseParser {
public:
    CustomAIProviderResponseParser() = delete;

    static constexpr qsizetype maximumBodyBytes = 2 * 1024 * 1024;
    static constexpr qsizetype maximumTextBytes = 1048576;

    // The transcript, trimmed of white space and newlines.
    static QString asrText(
        const QString& providerID, const QString& modelID, const CustomAIHTTPResponse& response);
    // The refined text of a chat-completions answer, trimmed.
    static QString optimizedText(const CustomAIHTTPResponse& response);
};

} // namespace vantro
