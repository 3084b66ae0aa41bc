/*
 * Checks how small product value types compare, print and answer readiness questions, using values
 * built in place and no shared fixture. The first test pairs values that differ in the case alone
 * or in the payload alone, so an equality that looked at only one of the two would fail, then
 * streams three values to fix their printed form. The second reads permission snapshots and a
 * default-built login presentation.
 */
#include "Product/LoginFeedback.h"
#include "Product/LoginPresentation.h"
#include "Product/OnboardingActionKind.h"
#include "Permissions/ProductPermissionSnapshot.h"
#include "Product/ProductPhase.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vantro {
namespace {

TEST(ProductModelsTest, EqualityComparesCaseAndPayload)
{
    using Step = ProductOnboardingStep;
    EXPECT_NE(ProductPhase::onboarding(Step::microphone), ProductPhase::onboarding(Step::accessibility));
    EXPECT_EQ(ProductPhase::onboarding(Step::voiceTest), ProductPhase::onboarding(Step::voiceTest));
    EXPECT_NE(ProductPhase::sessionInterruption(ProductSessionInterruption::expired),
        ProductPhase::sessionInterruption(ProductSessionInterruption::replaced));
    // A payload-free case never equals a case with a payload that happens to hold the
    // default value.
    EXPECT_NE(ProductPhase::ready(), ProductPhase::onboarding(Step::cloudDisclosure));
    EXPECT_NE(
        ProductPhase::signedOut(), ProductPhase::sessionInterruption(ProductSessionInterruption::expired));
    // The answer depends on the case as well as the step, so a phase without a payload must say no
    // even when asked about the default step.
    EXPECT_TRUE(ProductPhase::onboarding(Step::getStarted).isOnboarding(Step::getStarted));
    EXPECT_FALSE(ProductPhase::ready().isOnboarding(Step::cloudDisclosure));

    EXPECT_NE(LoginFeedback::sendCooldown(30), LoginFeedback::sendCooldown(31));
    EXPECT_NE(LoginFeedback::verificationIncorrect(1), LoginFeedback::verificationIncorrect(2));
    // Both carry 30, so only the case can tell them apart.
    EXPECT_NE(LoginFeedback::sendCooldown(30), LoginFeedback::sendQuotaLimited(30));
    EXPECT_EQ(LoginFeedback(), LoginFeedback::none());

    EXPECT_NE(OnboardingActionKind::request(ProductPermissionKind::microphone),
        OnboardingActionKind::request(ProductPermissionKind::accessibility));
    EXPECT_NE(OnboardingActionKind::request(ProductPermissionKind::microphone),
        OnboardingActionKind::openSettings(ProductPermissionKind::microphone));

    // GoogleTest prints a value through its stream operator when an expectation fails, so this
    // text is what a failing comparison shows.
    std::ostringstream text;
    text << ProductPhase::onboarding(Step::voiceTest) << ' '
         << ProductPhase::sessionInterruption(ProductSessionInterruption::accountDisabled) << ' '
         << LoginFeedback::verificationLocked(90);
    EXPECT_EQ(
        text.str(), "onboarding(voiceTest) sessionInterruption(accountDisabled) verificationLocked(90)");
}

TEST(ProductModelsTest, SnapshotReadinessAndEmptyLoginPresentation)
{
    constexpr auto ready = ProductSetupState::ready;
    constexpr auto missing = ProductSetupState::needsSetup;
    // The snapshot is filled by position: a missing fourth entry blocks full readiness but not
    // dictation, while a missing third entry, below, does block dictation.
    const ProductPermissionSnapshot voiceTestMissing { ready, ready, ready, missing, true };
    EXPECT_FALSE(voiceTestMissing.isFullyReady());
    EXPECT_TRUE(voiceTestMissing.allowsDictation());
    EXPECT_TRUE((ProductPermissionSnapshot { ready, ready, ready, ready, true }).isFullyReady());
    EXPECT_FALSE((ProductPermissionSnapshot { ready, ready, missing, ready, true }).allowsDictation());

    const LoginPresentation empty;
    EXPECT_FALSE(empty.toastMessage);
    EXPECT_FALSE(empty.toastPlacement);
    EXPECT_FALSE(empty.smsPillWidth);
}

} // namespace
} // namespace vantro
