#pragma once

#include <array>

namespace vantro {

// What a settings test exercises: the speech-recognition provider, the text-optimisation
// provider, or recognition followed by optimisation of its transcript.
enum class CustomAITestScope {
    asr,
    optimization,
    all,
};

inline constexpr std::array<CustomAITestScope, 3> allCustomAITestScopes { CustomAITestScope::asr,
    CustomAITestScope::optimization, CustomAITestScope::all };

// The outcome of the last test of one scope.
enum class CustomAITestStatus {
    idle,
    running,
    passed,
    failed,
};

// Why a test failed, as the settings tell the user.
enum class CustomAITestFailureCategory {
    microphone,
    audioSample,
    network,
    authentication,
    permissionOrModel,
    rateLimit,
    invalidRequest,
    incompatibleResponse,
};

inline constexpr std::array<CustomAITestFailureCategory, 8> allCustomAITestFailureCategories {
    CustomAITestFailureCategory::microphone, CustomAITestFailureCategory::audioSample,
    CustomAITestFailureCategory::network, CustomAITestFailureCategory::authentication,
    CustomAITestFailureCategory::permissionOrModel, CustomAITestFailureCategory::rateLimit,
    CustomAITestFailureCategory::invalidRequest, CustomAITestFailureCategory::incompatibleResponse
};

} // namespace vantro
