#pragma once

#include <array>

namespace vantro {

// One onboarding step, in the order onboarding walks them.
enum class ProductOnboardingStep {
    cloudDisclosure, // dictation is processed by the cloud service; the user accepts it
    microphone, // microphone permission
    microphoneCalibration, // the microphone calibration step
    accessibility, // accessibility permission, which also covers the shortcut
    voiceTest, // a trial dictation
    getStarted, // the closing step that shows the shortcut
};

inline constexpr std::array<ProductOnboardingStep, 6> allProductOnboardingSteps = {
    ProductOnboardingStep::cloudDisclosure,
    ProductOnboardingStep::microphone,
    ProductOnboardingStep::microphoneCalibration,
    ProductOnboardingStep::accessibility,
    ProductOnboardingStep::voiceTest,
    ProductOnboardingStep::getStarted,
};

const char* debugName(ProductOnboardingStep step);

} // namespace vantro
