#include "Platform/Appearance/FakeReduceMotionSource.h"
#include "Platform/Display/FakeFocusedScreenLocator.h"
#include "Product/ProductPresentation.h"
#include "ProductRuntimeFixture.h"
#include "UI/DictationOverlayController.h"
#include "UI/VantroHUDModel.h"
#include "unit/UI/FakeOverlayPanel.h"

namespace vantro {
namespace {

using test::runUntil;
using test::runUntilFinished;

class ProductRuntimeSurfacesTest : public test::ProductRuntimeFixture { };

TEST_F(ProductRuntimeSurfacesTest, TheHUDIsUpdatedOnlyWhenOneOfItsFiveValuesChanged)
{
    makeRuntime();
    launchSignedIn();
    ASSERT_FALSE(overlay->updates.empty());
    const std::size_t settled = overlay->updates.size();
    EXPECT_EQ(overlay->updates.back().state, DictationState::idle());

    // Announcements that change none of the values: no update.
    runtime->dictation().clearVoiceTestResult();
    coordinator().setTermsAccepted(true);
    drain();
    EXPECT_EQ(overlay->updates.size(), settled);

    // A new state, then a new audio level alone, each update it once.
    runUntilFinished(runtime->dictation().toggle());
    drain();
    ASSERT_EQ(overlay->updates.back().state.kind(), DictationState::Kind::listening);
    const std::size_t listening = overlay->updates.size();
    runUntilFinished(captures.back()->reportLevel(1.0));
    drain();
    ASSERT_EQ(overlay->updates.size(), listening + 1);
    EXPECT_TRUE(overlay->updates.back().audioLevel.has_value());
    runtime->dictation().clearVoiceTestResult();
    drain();
    EXPECT_EQ(overlay->updates.size(), listening + 1);

    // The language too.
    coordinator().toggleLanguage();
    drain();
    ASSERT_EQ(overlay->updates.size(), listening + 2);
    EXPECT_EQ(overlay->updates.back().language, VantroLanguage::english);
}

// The onboarding's voice test writes into no application: the HUD is told it is one, with the
// text it recognised, and the target is never asked for anything.
TEST_F(ProductRuntimeSurfacesTest, TheHUDOfAVoiceTestCarriesItsRecognisedText)
{
    makeRuntime();
    launchSignedIn({ ProductSetupState::ready, ProductSetupState::ready, ProductSetupState::ready,
                       ProductSetupState::needsSetup, true },
        false);
    ASSERT_EQ(coordinator().phase(), ProductPhase::onboarding(ProductOnboardingStep::voiceTest));
    runUntilFinished(coordinator().toggleDictation());
    drain();
    ASSERT_EQ(engineState().kind(), DictationState::Kind::listening);
    EXPECT_EQ(overlay->updates.back().voiceTestText, QString()) << "a voice test, nothing recognised yet";
    runUntilFinished(coordinator().toggleDictation());
    drain();
    ASSERT_EQ(engineState().kind(), DictationState::Kind::completed);
    const std::optional<QString> recognised = runtime->dictation().voiceTestResultText();
    ASSERT_TRUE(recognised.has_value());
    EXPECT_FALSE(recognised->isEmpty());
    EXPECT_EQ(overlay->updates.back().state.kind(), DictationState::Kind::completed);
    EXPECT_EQ(overlay->updates.back().voiceTestText, recognised);
    EXPECT_TRUE(target->insertions.empty());
    EXPECT_EQ(target->captureCount, 0);

    // Past the voice test an ordinary dictation is no voice test any more.
    runUntilFinished(coordinator().finishVoiceTest());
    drain();
    runUntilFinished(runtime->dictation().toggle());
    drain();
    EXPECT_EQ(overlay->updates.back().state.kind(), DictationState::Kind::listening);
    EXPECT_EQ(overlay->updates.back().voiceTestText, std::nullopt);
}

// The runtime driving the real HUD controller over a recording panel, on the engine's clock.
class ProductRuntimeHUDTest : public test::ProductRuntimeFixture {
protected:
    void SetUp() override
    {
        controller = std::make_shared<DictationOverlayController>(
            panel, hudClock, std::chrono::milliseconds(1500), screens, motion);
        hud = controller;
    }

    OverlayPresentation expected(const DictationState& state) const
    {
        return ProductPresentation::overlay(
            state, ProductShortcut::defaultFn(), false, runtime->coordinator().language());
    }

    test::FakeOverlayPanel panel;
    ContinuousDictationClock hudClock { clock };
    FakeFocusedScreenLocator screens { QRect(0, 0, 1280, 800) };
    FakeReduceMotionSource motion;
    std::shared_ptr<DictationOverlayController> controller;
};

TEST_F(ProductRuntimeHUDTest, ALanguageSwitchRetextsAVisibleHUDAndNeverBringsADismissedOneBack)
{
    makeRuntime();
    launchSignedIn();
    dictate();
    ASSERT_EQ(engineState(), DictationState::completed());
    ASSERT_TRUE(panel.isPanelVisible());

    // While "Done" is on screen, a switch re-texts it.
    coordinator().toggleLanguage();
    drain();
    ASSERT_TRUE(panel.isPanelVisible());
    EXPECT_EQ(controller->hudModel()->presentation(), expected(DictationState::completed()));

    clock.advance(std::chrono::milliseconds(1500));
    drain();
    ASSERT_FALSE(panel.isPanelVisible());
    const int ordered = panel.orderFrontCount;

    // Gone: every later switch leaves it gone.
    for (int language = 0; language < 3; ++language) {
        coordinator().toggleLanguage();
        drain();
        EXPECT_FALSE(panel.isPanelVisible()) << "switch " << language;
        EXPECT_EQ(panel.content(), nullptr);
        EXPECT_FALSE(controller->hasPendingDismissal());
    }
    EXPECT_EQ(panel.orderFrontCount, ordered);

    // The next dictation shows it again.
    runUntilFinished(runtime->dictation().toggle());
    drain();
    EXPECT_TRUE(panel.isPanelVisible());
    EXPECT_EQ(controller->hudModel()->presentation(), expected(engineState()));
}

// A password field refuses every press before anything is recorded; each press shows the
// refusal, the second and third as well as the first, whether the one before was still on
// screen or had gone.
TEST_F(ProductRuntimeHUDTest, EveryRefusedPressShowsTheRefusal)
{
    target->defaultOutcome = DictationTargetCaptureOutcome::blocked();
    makeRuntime();
    launchSignedIn();
    const DictationState refused = DictationState::failed(DictationFailure::targetUnavailable);
    for (const bool waitForTheDismissal : { true, true, false, true }) {
        const int ordered = panel.orderFrontCount;
        const bool onScreen = panel.isPanelVisible();
        runUntilFinished(runtime->dictation().toggle());
        drain();
        ASSERT_EQ(engineState(), refused);
        ASSERT_TRUE(panel.isPanelVisible());
        EXPECT_EQ(controller->hudModel()->presentation(), expected(refused));
        // Brought up anew, or kept up when the press came while the last refusal showed.
        EXPECT_EQ(panel.orderFrontCount, onScreen ? ordered : ordered + 1);
        if (waitForTheDismissal) {
            clock.advance(std::chrono::milliseconds(1500));
            drain();
            EXPECT_FALSE(panel.isPanelVisible());
        }
    }
    EXPECT_TRUE(captures.empty()) << "nothing was recorded";
}

TEST_F(ProductRuntimeSurfacesTest, TheFallbackWindowShowsEachTextAndLanguageOnceAndHidesOtherwise)
{
    makeRuntime();
    launchSignedIn();
    target->defaultInsertResult = false;
    const int hidesBefore = fallback->hides;
    EXPECT_GT(hidesBefore, 0) << "every synchronisation outside the fallback state hides the window";

    dictate();
    ASSERT_EQ(engineState().kind(), DictationState::Kind::resultFallback);
    const QString text = engineState().text();
    ASSERT_EQ(fallback->shown.size(), 1U);
    EXPECT_EQ(fallback->shown[0].text, text);
    EXPECT_EQ(fallback->shown[0].language, VantroLanguage::simplifiedChinese);
    EXPECT_TRUE(overlay->updates.back().state.kind() == DictationState::Kind::resultFallback);

    // The same text and language again: not shown again.
    runtime->dictation().clearVoiceTestResult();
    drain();
    EXPECT_EQ(fallback->shown.size(), 1U);

    // Another language: shown again, in that language.
    coordinator().toggleLanguage();
    drain();
    ASSERT_EQ(fallback->shown.size(), 2U);
    EXPECT_EQ(fallback->shown[1].language, VantroLanguage::english);

    // Closing the window returns the engine to idle; the window is hidden and the text forgotten,
    // so the same text later is shown again.
    const int hidesWhileShown = fallback->hides;
    fallback->onClose();
    ASSERT_TRUE(runUntil([&] { return engineState() == DictationState::idle(); }));
    drain();
    EXPECT_GT(fallback->hides, hidesWhileShown);
    dictate();
    ASSERT_EQ(engineState().kind(), DictationState::Kind::resultFallback);
    EXPECT_EQ(fallback->shown.size(), 3U);

    // The retry reaches the product flow's insertion retry.
    target->defaultInsertResult = true;
    EXPECT_TRUE(runUntilFinished(fallback->onRetry()));
}

TEST_F(ProductRuntimeSurfacesTest, UsageIsRefreshedOncePerFinishedDictationOfAReadySession)
{
    makeRuntime();
    launchSignedIn();
    ASSERT_EQ(billing->usageRefreshes, 0);

    dictate();
    ASSERT_EQ(engineState(), DictationState::completed());
    EXPECT_EQ(billing->usageRefreshes, 1);
    // The same completed state announced again: nothing more.
    runtime->dictation().clearVoiceTestResult();
    drain();
    EXPECT_EQ(billing->usageRefreshes, 1);

    // A dictation whose text stays in the fallback window counts too.
    target->defaultInsertResult = false;
    dictate();
    ASSERT_EQ(engineState().kind(), DictationState::Kind::resultFallback);
    EXPECT_EQ(billing->usageRefreshes, 2);
    fallback->onClose();
    ASSERT_TRUE(runUntil([&] { return engineState() == DictationState::idle(); }));

    // A failed one does not.
    target->defaultInsertResult = true;
    clientOptions.finishError = std::make_exception_ptr(
        AuthenticationServiceError(AuthenticationServiceError::Code::serviceUnavailable));
    dictate();
    ASSERT_EQ(engineState().kind(), DictationState::Kind::failed);
    EXPECT_EQ(billing->usageRefreshes, 2);
}

TEST_F(ProductRuntimeSurfacesTest, OutsideAReadySessionAFinishedDictationRefreshesNothing)
{
    makeRuntime(DictationState::completed());
    runUntilFinished(runtime->launch());
    drain();
    ASSERT_EQ(coordinator().phase().kind(), ProductPhase::Kind::signedOut);
    runtime->dictation().clearVoiceTestResult();
    drain();
    EXPECT_EQ(billing->usageRefreshes, 0);
    EXPECT_EQ(billing->refreshes, 0);
}

TEST_F(ProductRuntimeSurfacesTest, LeavingReadyClearsBillingOnceAndReturnsToTheStatusCentre)
{
    makeRuntime();
    launchSignedIn();
    EXPECT_EQ(billing->refreshes, 1);
    runtime->presentMembership();
    drain();
    EXPECT_EQ(runtime->readySurface(), ProductReadySurface::membership);
    EXPECT_EQ(billing->membershipRefreshes, 1);

    // The session ends on the server's word: the phase leaves ready.
    runUntilFinished(coordinator().sessionInvalidated(
        AuthenticationServiceError(AuthenticationServiceError::Code::sessionReplaced)));
    drain();
    ASSERT_NE(coordinator().phase().kind(), ProductPhase::Kind::ready);
    EXPECT_EQ(billing->clears, 1);
    EXPECT_EQ(runtime->readySurface(), ProductReadySurface::statusCenter);
    // Further changes outside ready clear nothing more.
    coordinator().toggleLanguage();
    drain();
    EXPECT_EQ(billing->clears, 1);
    EXPECT_EQ(billing->refreshes, 1);

    // Surfaces of the ready screen refuse outside ready.
    runtime->presentMembership();
    runtime->presentShortcutEditor();
    EXPECT_EQ(runtime->readySurface(), ProductReadySurface::statusCenter);
    EXPECT_FALSE(runtime->isShortcutEditorPresented());
}

TEST_F(ProductRuntimeSurfacesTest, EveryEngineStateAndTheLanguageReachTheUpdateRuntime)
{
    makeRuntime();
    launchSignedIn();
    ASSERT_FALSE(updates->states.empty());
    runUntilFinished(runtime->dictation().toggle());
    drain();
    EXPECT_EQ(updates->states.back().kind(), DictationState::Kind::listening);
    coordinator().toggleLanguage();
    drain();
    EXPECT_EQ(updates->languages.back(), VantroLanguage::english);
}

} // namespace
} // namespace vantro
