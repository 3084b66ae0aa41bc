#pragma once

#include "Support/CodedError.h"

#include <optional>

namespace vantro {

enum class CustomAIProviderErrorCode {
    // The provider answered with a status outside 200 to 299, or its status header reported
    // a server fault (503). The status is in httpStatus().
    httpStatus,
    // A credential or the model cannot be used to build a request.
    invalidConfiguration,
    // The provider has no request or response format.
    unsupportedProvider,
    // The request body cannot be formed, the audio is empty or too large, or the provider
    // reports a fault of the request.
    invalidRequest,
    // The provider found no speech in the audio.
    unusableAudio,
    // Not an HTTP response, an empty or oversized body, malformed JSON, a missing or empty
    // text, or an unexpected provider status.
    invalidResponse,
    // The body passed the requested maximum.
    responseTooLarge,
    // The address is not HTTPS to an approved host, or the maximum is out of range; nothing
    // was sent.
    unapprovedEndpoint,
};

// A failure of a custom provider's request or answer. Carries no server text.
class CustomAIProviderError
    : public CodedError<CustomAIProviderError, CustomAIProviderErrorCode, std::optional<int>> {
public:
    explicit CustomAIProviderError(Code code) noexcept
        : CodedError(code)
    {
    }
    static const char* describe(Code code) noexcept;

    static CustomAIProviderError withHTTPStatus(int status) noexcept
    {
        return CustomAIProviderError(Code::httpStatus, status);
    }

    // Set for httpStatus only.
    std::optional<int> httpStatus() const noexcept { return detail(); }

private:
    CustomAIProviderError(Code code, int status) noexcept
        : CodedError(code, status)
    {
    }
};

} // namespace vantro
