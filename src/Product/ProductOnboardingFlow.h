#pragma once

#include "Product/OnboardingActionKind.h"

#include <QCoro/QCoroTask>

namespace vantro {

class MicrophoneCalibrationFlow;
class ProductDictationFlow;
class ProductFlowState;
class ProductPermissionFlow;
class ProductSessionFlow;
class SMSSignInForm;
struct ProductDependencies;

// The onboarding steps after a sign-in: the cloud disclosure, the permissions, the
// calibration, the voice test and the final step that records the onboarding as completed
// for the account. Each action is taken only in the step that offers it; the step after it
// is the next-phase rule's. Main thread.
class ProductOnboardingFlow final {
public:
    struct Parts {
        ProductSessionFlow& session;
        ProductPermissionFlow& permissions;
        MicrophoneCalibrationFlow& calibration;
        ProductDictationFlow& dictation;
    };

    ProductOnboardingFlow(
        const ProductDependencies& dependencies, ProductFlowState& state, SMSSignInForm& form, Parts parts);
    ProductOnboardingFlow(const ProductOnboardingFlow&) = delete;
    ProductOnboardingFlow& operator=(const ProductOnboardingFlow&) = delete;

    QCoro::Task<> performOnboardingAction(OnboardingActionKind kind);
    // Installs the session the sign-in verified; on failure the step stays for another try.
    QCoro::Task<> acceptCloudDisclosure();
    // Skipping and completing the voice test: a test under way stops and the step is stored.
    QCoro::Task<> finishVoiceTest();
    QCoro::Task<> completeOnboarding();

private:
    QCoro::Task<> requestPermission(ProductPermissionKind kind);

    const ProductDependencies& m_d;
    ProductFlowState& m_state;
    SMSSignInForm& m_form;
    Parts m_parts;
};

} // namespace vantro
