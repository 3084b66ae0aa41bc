/*
 * Gives each provider error code a fixed text that names the code. The HTTP status is not part of
 * it; that number is available only through httpStatus().
 */
#include "CustomAI/CustomAIProviderError.h"

namespace vantro {

const char* CustomAIProviderError::describe(Code code) noexcept
{
    switch (code) {
    case Code::httpStatus:
        return "CustomAIProviderError.httpStatus";
    case Code::invalidConfiguration:
        return "CustomAIProviderError.invalidConfiguration";
    case Code::unsupportedProvider:
        return "CustomAIProviderError.unsupportedProvider";
    case Code::invalidRequest:
        return "CustomAIProviderError.invalidRequest";
    case Code::unusableAudio:
        return "CustomAIProviderError.unusableAudio";
    case Code::invalidResponse:
        return "CustomAIProviderError.invalidResponse";
    case Code::responseTooLarge:
        return "CustomAIProviderError.responseTooLarge";
    case Code::unapprovedEndpoint:
        return "CustomAIProviderError.unapprovedEndpoint";
    }
    // No default case stands above, so compilers that check enum switches can warn when a new code
    // lacks a text.
    return "CustomAIProviderError";
}

} // namespace vantro
