/*
 * Drives a DictationOverlayController through sequences of engine states and checks what ends up
 * on a fake panel: visibility, card contents, position and timed dismissal. Each test feeds states
 * through update(), moves a fake clock by hand and opens a gate to let the asynchronous cancel
 * handler finish, so real time plays no part in the 1.5 s display duration. Results are read back
 * from the panel's counters and from the controller's HUD model, which is null while nothing is
 * shown. The order of steps matters: a cancel request has to be made before the gate opens if the
 * test wants to see the controller while the request is running.
 */
#include "UI/DictationOverlayController.h"
#include "Dictation/ContinuousDictationClock.h"
#include "FakeOverlayPanel.h"
#include "Platform/Appearance/FakeReduceMotionSource.h"
#include "Platform/Display/FakeFocusedScreenLocator.h"
#include "Product/ProductPresentation.h"
#include "Support/FakeClock.h"
#include "UI/DictationOverlayView.h"
#include "UI/VantroHUDContainerView.h"
#include "UI/VantroHUDIndicator.h"
#include "UI/VantroHUDModel.h"
#include "support/EventLoop.h"
#include "support/Gate.h"
#include "support/WidgetScreenshot.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>

using namespace std::chrono_literals;

namespace vantro {
namespace {

// A default transcript is enough for the states that carry one, because these tests compare
// presentations built from the same snapshot.
const TranscriptSnapshot snapshot {};

// Member order is part of the setup. The controller takes the panel, clock, screens and motion
// source and its handler captures this, so it is declared last: it is built after everything it
// uses and destroyed before it.
struct Fixture {
    test::FakeOverlayPanel panel;
    FakeContinuousClock clock;
    ContinuousDictationClock dictationClock { clock };
    // With a 360 x 80 panel this screen gives x = (1440 - 360) / 2 = 540 and y = 900 - 52 - 80 =
    // 768, the origin expected at the end of the position test.
    FakeFocusedScreenLocator screens { QRect(0, 0, 1440, 900) };
    FakeReduceMotionSource motion;
    // Holds the cancel handler between its call and its result, so a test can send further states
    // while the request is in flight.
    test::Gate handlerGate;
    // Read after the gate opens, so a test may set it at any moment before that.
    bool handlerResult = true;
    int handlerCalls = 0;
    DictationOverlayController controller { panel, dictationClock, 1500ms, screens, motion,
        [this]() -> QCoro::Task<bool> {
            // Counted before the coroutine suspends, so a test can check the number of calls while
            // the gate is still closed.
            ++handlerCalls;
            co_await handlerGate.wait();
            co_return handlerResult;
        } };

    // Stands for an ordinary dictation: the shortcut and the fourth argument are fixed, and the
    // last argument, which the voice test passes, is left out.
    void update(const DictationState& state, VantroLanguage language = VantroLanguage::simplifiedChinese,
        std::optional<double> level = std::nullopt)
    {
        controller.update(state, ProductShortcut::defaultFn(), level, false, language);
    }
    // Without a model this returns a default presentation, so a test that expects a card gets a
    // failed comparison instead of a null dereference.
    OverlayPresentation shown() const
    {
        return controller.hudModel() ? controller.hudModel()->presentation() : OverlayPresentation {};
    }
    // Uses the same shortcut and the same false flag as update(). Change both together, or every
    // comparison between shown() and expected() drifts apart.
    OverlayPresentation expected(
        const DictationState& state, VantroLanguage language = VantroLanguage::simplifiedChinese) const
    {
        return ProductPresentation::overlay(state, ProductShortcut::defaultFn(), false, language);
    }
};

// One engine state with what the panel should do. Being visible and having a dismissal pending are
// separate: the running phases stay up without a timer, while completed and failed are shown and
// also time out.
struct VisibilityCase {
    const char* name;
    DictationState state;
    bool visible;
    bool dismissalPending;
};

TEST(DictationOverlayController, ShowsKeepsOrHidesByEngineState)
{
    const VisibilityCase cases[] = {
        { "starting", DictationState::starting(), true, false },
        { "listening", DictationState::listening(snapshot), true, false },
        { "finalizing", DictationState::finalizing(snapshot), true, false },
        { "organizing", DictationState::organizing(), true, false },
        { "inserting", DictationState::inserting(QStringLiteral("你好")), true, false },
        { "completed", DictationState::completed(), true, true },
        { "failed", DictationState::failed(DictationFailure::serviceUnavailable), true, true },
        { "idle", DictationState::idle(), false, false },
        { "unavailable", DictationState::unavailable(DictationAvailability::authenticationRequired), false,
            false },
        { "resultFallback", DictationState::resultFallback(QStringLiteral("text")), false, false },
    };
    for (const VisibilityCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (VantroLanguage language : allVantroLanguages) {
            // A new fixture for each language starts the panel's counters at zero, which the exact
            // counts below depend on.
            Fixture f;
            // From a visible listening card, so hiding is observable too.
            f.update(DictationState::listening(snapshot), language, 0.3);
            // The level differs from the 0.3 sent before, so reading 0.5 back proves that the
            // second update reached the model and not merely the first.
            f.update(c.state, language, 0.5);
            EXPECT_EQ(f.panel.isPanelVisible(), c.visible);
            EXPECT_EQ(f.panel.content() != nullptr, c.visible);
            EXPECT_EQ(f.controller.hudModel() != nullptr, c.visible);
            EXPECT_EQ(f.controller.hasPendingDismissal(), c.dismissalPending);
            if (c.visible) {
                EXPECT_EQ(f.shown(), f.expected(c.state, language));
                EXPECT_EQ(f.controller.hudModel()->audioLevel(), 0.5);
                // A visible panel is not re-ordered and its content is not rebuilt.
                EXPECT_EQ(f.panel.orderFrontCount, 1);
                EXPECT_EQ(f.panel.contentChanges, 1);
                EXPECT_EQ(f.panel.contentSize(), QSize(360, 80));
            } else {
                EXPECT_EQ(f.panel.orderOutCount, 1);
            }
        }
    }
}

TEST(DictationOverlayController, NewAudioLevelReachesTheModelWithoutRebuildingThePanel)
{
    Fixture f;
    f.update(DictationState::listening(snapshot), VantroLanguage::english, 0.1);
    // Kept across the next update on purpose: an equal pointer afterwards shows that the model was
    // changed in place, so whatever observes it stays attached.
    VantroHUDModel* model = f.controller.hudModel();
    f.update(DictationState::listening(snapshot), VantroLanguage::english, 0.9);
    EXPECT_EQ(f.controller.hudModel(), model);
    EXPECT_EQ(model->audioLevel(), 0.9);
    EXPECT_EQ(f.panel.contentChanges, 1);
    EXPECT_EQ(f.panel.orderFrontCount, 1);
}

TEST(DictationOverlayController, CompletedDisappearsAfterTheDisplayDurationRestartedByARepeatedUpdate)
{
    Fixture f;
    f.update(DictationState::completed());
    // Uses up 1000 of the 1500 ms. Without a restart the card would go 500 ms into the next
    // advance; with one, the deadline moves from 1500 to 2500.
    f.clock.advance(1000ms);
    EXPECT_TRUE(f.panel.isPanelVisible());
    // A language switch in the same state restarts the 1.5 s.
    f.update(DictationState::completed(), VantroLanguage::english);
    f.clock.advance(1000ms);
    EXPECT_TRUE(f.panel.isPanelVisible());
    EXPECT_EQ(f.shown(), f.expected(DictationState::completed(), VantroLanguage::english));
    // Total time is now 1000 + 1000 + 499 = 2499 ms, one short of the restarted deadline.
    f.clock.advance(499ms);
    EXPECT_TRUE(f.panel.isPanelVisible());
    f.clock.advance(1ms);
    EXPECT_FALSE(f.panel.isPanelVisible());
    EXPECT_EQ(f.panel.content(), nullptr);
    EXPECT_FALSE(f.controller.hasPendingDismissal());
    // Zero alarms shows that the restart did not leave the first timer behind next to the second.
    EXPECT_EQ(f.clock.pendingAlarmCount(), 0U);
}

TEST(DictationOverlayController, AFinishedStateAnnouncedAgainAfterItsDismissalShowsNothing)
{
    const DictationState finished[]
        = { DictationState::completed(), DictationState::failed(DictationFailure::serviceUnavailable) };
    for (const DictationState& state : finished) {
        SCOPED_TRACE(::testing::PrintToString(state));
        Fixture f;
        f.update(state);
        // Exactly the display duration, so the card has been dismissed by its own timer and not by
        // another state.
        f.clock.advance(1500ms);
        ASSERT_FALSE(f.panel.isPanelVisible());

        // Language switches and a new shortcut or level announce the same state again.
        for (VantroLanguage language : allVantroLanguages)
            f.update(state, language);
        f.update(state, VantroLanguage::english, 0.4);
        EXPECT_FALSE(f.panel.isPanelVisible());
        EXPECT_EQ(f.panel.content(), nullptr);
        // Still the one call from the first update: none of the repeats brought the panel forward,
        // even for a moment.
        EXPECT_EQ(f.panel.orderFrontCount, 1);
        EXPECT_FALSE(f.controller.hasPendingDismissal());
        // A repeat must not arm a timer either, since there is no card left for it to dismiss.
        EXPECT_EQ(f.clock.pendingAlarmCount(), 0U);

        // The next dictation is shown, in the language of the moment.
        f.update(DictationState::starting(), VantroLanguage::english);
        EXPECT_TRUE(f.panel.isPanelVisible());
        EXPECT_EQ(f.shown(), f.expected(DictationState::starting(), VantroLanguage::english));
        // And its end is shown too, though it equals the one dismissed before.
        f.update(state, VantroLanguage::english);
        // The starting update in between is what makes an equal state count as a new ending;
        // without it the repeats above stay hidden.
        EXPECT_TRUE(f.panel.isPanelVisible());
        EXPECT_EQ(f.shown(), f.expected(state, VantroLanguage::english));
    }
}

TEST(DictationOverlayController, TheCancellationNoticeFollowsTheLanguageWhileShownAndStaysGoneAfter)
{
    Fixture f;
    f.update(DictationState::listening(snapshot), VantroLanguage::english, 0.4);
    ASSERT_TRUE(f.controller.requestCancellation());
    // Idle arrives while the handler is still waiting at the gate, so the notice appears when the
    // controller's last engine state is already idle.
    f.update(DictationState::idle(), VantroLanguage::english);
    f.handlerGate.open();
    ASSERT_EQ(f.shown(), ProductPresentation::cancellation(VantroLanguage::english));
    // The notice has used 1000 of its 1500 ms when the language changes. Unlike a completed card,
    // it must not start over: the 500 ms advanced further down has to be enough, where a restart
    // would keep it up until 2500 ms.
    f.clock.advance(1000ms);

    f.update(DictationState::idle(), VantroLanguage::simplifiedChinese);
    EXPECT_EQ(f.shown(), ProductPresentation::cancellation(VantroLanguage::simplifiedChinese));
    EXPECT_TRUE(f.controller.isCancellationFeedbackVisible());
    // The notice keeps its own display duration.
    f.clock.advance(500ms);
    EXPECT_FALSE(f.panel.isPanelVisible());

    f.update(DictationState::idle(), VantroLanguage::english);
    EXPECT_FALSE(f.panel.isPanelVisible());
    // The single call belongs to the listening card. The notice took over the visible panel, and
    // the last idle update did not bring it back.
    EXPECT_EQ(f.panel.orderFrontCount, 1);
}

TEST(DictationOverlayController, StartingAfterFailedCancelsTheDismissal)
{
    Fixture f;
    f.update(DictationState::failed(DictationFailure::targetUnavailable));
    // This failure reason is drawn with the unavailable look, while serviceUnavailable is drawn as
    // failed; both time out in the same way.
    EXPECT_EQ(f.shown().visualState, OverlayVisualState::unavailable);
    // Leaves 800 ms on the timer, so the dismissal is still pending when the new dictation starts.
    f.clock.advance(700ms);
    f.update(DictationState::starting());
    // Lets queued work run before time moves, so that a cancelled timer has settled and a late
    // dismissal would show up below.
    test::drain();
    // Far beyond the remaining 800 ms: a timer that had survived would hide the starting card
    // here.
    f.clock.advance(5s);
    EXPECT_TRUE(f.panel.isPanelVisible());
    EXPECT_EQ(f.shown(), f.expected(DictationState::starting()));
    EXPECT_FALSE(f.controller.hasPendingDismissal());
}

TEST(DictationOverlayController, CancelInListeningKeepsTheCardThroughIdleThenShowsCancellationFor1_5Seconds)
{
    Fixture f;
    f.update(DictationState::listening(snapshot), VantroLanguage::english, 0.4);
    ASSERT_TRUE(f.controller.requestCancellation());
    // The handler has run as far as the gate by the time requestCancellation() returns, so no
    // event loop turn is needed.
    EXPECT_EQ(f.handlerCalls, 1);
    // The engine announces idle while it cancels: the listening card stays.
    f.update(DictationState::idle(), VantroLanguage::english);
    EXPECT_TRUE(f.panel.isPanelVisible());
    EXPECT_EQ(f.shown(), f.expected(DictationState::listening(snapshot), VantroLanguage::english));
    // A second press while the request runs is refused.
    EXPECT_FALSE(f.controller.requestCancellation());
    f.handlerGate.open();
    EXPECT_EQ(f.shown(), ProductPresentation::cancellation(VantroLanguage::english));
    // The 0.4 from the listening card must not carry over, because the notice has no waveform to
    // feed.
    EXPECT_EQ(f.controller.hudModel()->audioLevel(), std::nullopt);
    EXPECT_TRUE(f.controller.isCancellationFeedbackVisible());
    // Nor while the cancellation feedback is shown.
    EXPECT_FALSE(f.controller.requestCancellation());
    // Covers both refusals at once: neither the press during the request nor the one during the
    // notice reached the handler.
    EXPECT_EQ(f.handlerCalls, 1);
    // The duration counts from when the notice appeared. It is still up at 1499 ms and gone at
    // 1500.
    f.clock.advance(1499ms);
    EXPECT_TRUE(f.panel.isPanelVisible());
    f.clock.advance(1ms);
    EXPECT_FALSE(f.panel.isPanelVisible());
    EXPECT_FALSE(f.controller.isCancellationFeedbackVisible());
}

TEST(DictationOverlayController, CancellationInvalidatedByANewDictationChangesNothing)
{
    // A cancel requested in one state, followed by another before the handler answers. Going back
    // to an earlier phase, such as finalizing to listening, means that a new dictation has begun
    // and the request no longer applies. Going forward, or repeating the same phase, belongs to
    // the same dictation and keeps the request alive.
    struct Case {
        const char* name;
        DictationState requestedIn;
        DictationState next;
        bool invalidated;
    };
    const Case cases[] = {
        { "finalizing then listening", DictationState::finalizing(snapshot),
            DictationState::listening(snapshot), true },
        { "listening then starting", DictationState::listening(snapshot), DictationState::starting(), true },
        { "organizing then finalizing", DictationState::organizing(), DictationState::finalizing(snapshot),
            true },
        { "listening then finalizing", DictationState::listening(snapshot),
            DictationState::finalizing(snapshot), false },
        { "starting then starting", DictationState::starting(), DictationState::starting(), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.update(c.requestedIn);
        ASSERT_TRUE(f.controller.requestCancellation());
        f.update(c.next);
        // Checked before the gate opens: the request is dropped by the state change itself, not by
        // the handler's later answer.
        EXPECT_EQ(f.controller.isCancellationRequestInFlight(), !c.invalidated);
        f.handlerGate.open();
        // The handler answers true in every case here. Draining gives an outdated answer the
        // chance to show a notice, so its absence means something.
        test::drain();
        EXPECT_EQ(f.controller.isCancellationFeedbackVisible(), !c.invalidated);
        // An invalidated request leaves the new dictation's card alone; a valid one replaces the
        // card with the notice, even though the engine moved on in the meantime.
        EXPECT_EQ(f.shown(),
            c.invalidated ? f.expected(c.next)
                          : ProductPresentation::cancellation(VantroLanguage::simplifiedChinese));
    }
}

TEST(DictationOverlayController, HiddenStatesAbandonAPendingRequestAndHandlerFalseLeavesTheHud)
{
    {
        Fixture f;
        f.update(DictationState::listening(snapshot));
        ASSERT_TRUE(f.controller.requestCancellation());
        // Unlike idle, which keeps the card up while a request runs, this state hides the panel at
        // once and gives up the request.
        f.update(DictationState::resultFallback(QStringLiteral("kept")));
        EXPECT_FALSE(f.panel.isPanelVisible());
        EXPECT_FALSE(f.controller.isCancellationRequestInFlight());
        // The answer is true but arrives after the request was abandoned, so it must not bring the
        // panel back with a notice.
        f.handlerGate.open();
        test::drain();
        EXPECT_FALSE(f.panel.isPanelVisible());
        EXPECT_FALSE(f.controller.isCancellationFeedbackVisible());
    }
    {
        Fixture f;
        // The handler reports that nothing was cancelled, so the organizing card has to stay as it
        // was.
        f.handlerResult = false;
        f.update(DictationState::organizing(), VantroLanguage::english);
        ASSERT_TRUE(f.controller.requestCancellation());
        f.handlerGate.open();
        EXPECT_FALSE(f.controller.isCancellationRequestInFlight());
        EXPECT_FALSE(f.controller.isCancellationFeedbackVisible());
        EXPECT_EQ(f.shown(), f.expected(DictationState::organizing(), VantroLanguage::english));
        // The HUD follows the engine again, and a later press is accepted.
        EXPECT_TRUE(f.controller.requestCancellation());
    }
}

TEST(DictationOverlayController, CancelIsRefusedOutsideCancellableStates)
{
    for (const DictationState& state :
        { DictationState::inserting(QStringLiteral("x")), DictationState::completed(),
            DictationState::failed(DictationFailure::finalTimeout), DictationState::idle() }) {
        Fixture f;
        f.update(state);
        EXPECT_FALSE(f.controller.requestCancellation());
        // The refusal comes from the controller's own check on the state, before the handler is
        // involved.
        EXPECT_EQ(f.handlerCalls, 0);
    }
}

TEST(DictationOverlayController, PanelSitsAboveTheBottomOfTheFocusedScreen)
{
    // The panel is centred in the available area and its lower edge sits 52 above the bottom. For
    // the second case x = 1920 + (1280 - 360) / 2 = 2380 and y = 800 - 52 - 80 = 668. The third
    // starts at y = 28, which has to be added: 28 + 740 - 132 = 636.
    struct Case {
        QRect available;
        QPoint origin;
    };
    const Case cases[] = {
        { QRect(0, 0, 1440, 900), QPoint(540, 900 - 52 - 80) },
        { QRect(1920, 0, 1280, 800), QPoint(1920 + 460, 800 - 132) },
        { QRect(0, 28, 1280, 740), QPoint(460, 28 + 740 - 132) },
    };
    for (const Case& c : cases) {
        Fixture f;
        f.screens.setAvailableGeometry(c.available);
        f.update(DictationState::starting());
        EXPECT_EQ(f.panel.frameOrigin(), c.origin);
    }
    // Without a screen the panel is still shown, at its previous origin.
    Fixture f;
    f.update(DictationState::starting());
    // The screen disappears after the first placement, so there is a previous origin to keep.
    f.screens.setAvailableGeometry(std::nullopt);
    f.update(DictationState::listening(snapshot));
    EXPECT_EQ(f.panel.frameOrigin(), QPoint(540, 768));
    EXPECT_TRUE(f.panel.isPanelVisible());
}

TEST(DictationOverlayController, TheHostedCancelButtonReachesTheController)
{
    Fixture f;
    // Opened in advance, so nothing after the click has to release the handler.
    f.handlerGate.open();
    f.update(DictationState::listening(snapshot), VantroLanguage::english, 0.2);
    // The cast gives null for any other widget, so the assertion below stops the test before the
    // pointer is used.
    auto* container = qobject_cast<VantroHUDContainerView*>(f.panel.content());
    ASSERT_NE(container, nullptr);
    QAbstractButton* cancel = container->overlay()->cancelButton();
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->accessibleName(), u"Cancel this dictation");
    // The click is delivered synchronously, which is why the handler count can be checked on the
    // next line; the notice itself is checked after draining.
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_EQ(f.handlerCalls, 1);
    test::drain();
    EXPECT_EQ(f.shown(), ProductPresentation::cancellation(VantroLanguage::english));
    // The cancellation card has no cancel button.
    EXPECT_EQ(container->overlay()->cancelButton(), nullptr);
    EXPECT_EQ(container->overlay()->indicator()->kind(), VantroHUDIndicator::Kind::none);
}

TEST(DictationOverlayController, ReduceMotionIsReadFromTheDesktopSetting)
{
    Fixture f;
    // Set before the first update, so the card is built with motion already reduced.
    f.motion.setReducesMotion(true);
    f.update(DictationState::listening(snapshot), VantroLanguage::english, 1.0);
    auto* container = qobject_cast<VantroHUDContainerView*>(f.panel.content());
    ASSERT_NE(container, nullptr);
    // The listening card has a cancel button and so uses compact bars. The resting heights are
    // therefore thinned in the same way before they are compared.
    const QList<double> resting = VantroHUDIndicator::displayedHeights(
        VantroHUDIndicator::heights(OverlayVisualState::listening, std::nullopt, false), true);
    EXPECT_EQ(container->overlay()->indicator()->targetHeights(), resting);
    // A changed level is what would start an animation; with reduced motion it must not.
    f.update(DictationState::listening(snapshot), VantroLanguage::english, 0.6);
    EXPECT_FALSE(container->overlay()->indicator()->isAnimating());
}

// The voice test writes into no application: its HUD shows what was recognised and never
// claims a text was written.
TEST(DictationOverlayController, AVoiceTestShowsTheRecognisedTextInsteadOfWritten)
{
    const QString said = QStringLiteral("今天下午三点开会");
    // The two-element arrays are indexed by language: 0 is Simplified Chinese, 1 is English.
    struct Case {
        const char* name;
        DictationState state;
        QString recognised;
        const char16_t* title[2];
        QString detail[2];
    };
    // The text comes from the recognised argument once completed, but from the state itself while
    // inserting, which is why that case passes an empty string. A line break and the space after
    // it become one space, and an empty result is replaced by a message.
    const Case cases[] = {
        { "completed", DictationState::completed(), said, { u"测试成功", u"Test Succeeded" },
            { said, said } },
        { "inserting", DictationState::inserting(said), QString(), { u"测试成功", u"Test Succeeded" },
            { said, said } },
        { "several lines", DictationState::completed(), QStringLiteral("第一行\n 第二行"),
            { u"测试成功", u"Test Succeeded" },
            { QStringLiteral("第一行 第二行"), QStringLiteral("第一行 第二行") } },
        { "nothing heard", DictationState::completed(), QString(), { u"测试成功", u"Test Succeeded" },
            { QStringLiteral("没有识别到文字"), QStringLiteral("No words were recognized") } },
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 2; ++i) {
            const VantroLanguage language
                = i == 0 ? VantroLanguage::simplifiedChinese : VantroLanguage::english;
            SCOPED_TRACE(std::string(c.name) + (i == 0 ? " zh" : " en"));
            Fixture f;
            // Called directly, because the fixture's helper cannot pass the last argument. An
            // empty string there still marks a voice test; leaving the argument out means an
            // ordinary dictation.
            f.controller.update(DictationState::listening(snapshot), ProductShortcut::defaultFn(), 0.2, false,
                language, QString());
            EXPECT_EQ(f.shown(), f.expected(DictationState::listening(snapshot), language))
                << "while it listens, the HUD is the usual one";
            f.controller.update(
                c.state, ProductShortcut::defaultFn(), std::nullopt, false, language, c.recognised);
            const OverlayPresentation shown = f.shown();
            EXPECT_EQ(shown.title, QString::fromUtf16(c.title[i]));
            EXPECT_EQ(shown.detail, c.detail[i]);
            EXPECT_FALSE(shown.claimsInsertionCompleted);
            EXPECT_FALSE(shown.detail.contains(QStringLiteral("写入"))
                || shown.detail.contains(QStringLiteral("Written")));
            // The inserting card already announces success but gets no timer; the dismissal
            // belongs to the completed state that follows.
            EXPECT_EQ(f.controller.hasPendingDismissal(), c.state.kind() == DictationState::Kind::completed);
            // Limits the pictures to one for each language: the other completed cases carry a
            // different recognised text and would write to the same file name.
            if (c.state.kind() == DictationState::Kind::completed && c.recognised == said) {
                ASSERT_NE(f.panel.content(), nullptr);
                f.panel.content()->show();
                EXPECT_FALSE(test::saveWidgetScreenshot(
                    f.panel.content(), QStringLiteral("hud-voice-test-result-") + rawValue(language))
                                 .isEmpty());
            }
        }
    }

    // The same states of an ordinary dictation still say the text was written.
    Fixture ordinary;
    // Goes through the helper without a recognised text, the one difference from the voice test's
    // completed state.
    ordinary.update(DictationState::completed(), VantroLanguage::english);
    EXPECT_TRUE(ordinary.shown().claimsInsertionCompleted);
    EXPECT_EQ(ordinary.shown(), ordinary.expected(DictationState::completed(), VantroLanguage::english));
}

} // namespace
} // namespace vantro
