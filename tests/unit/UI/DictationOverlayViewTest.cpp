/*
 * Builds overlay cards directly from presentations, without a controller, and checks their layout,
 * texts, bar heights and colours. A presentation supplies the texts and the visual state, while
 * the callbacks passed to the view decide whether it has a cancel button or an action pill. The
 * indicator is also tested alone, since its bar heights depend on state, level, compactness and
 * reduced motion. The last test saves a picture of each card in each language. Geometry is
 * compared in exact pixels, so a change to the layout has to be made here as well.
 */
#include "UI/DictationOverlayView.h"
#include "Product/ProductPresentation.h"
#include "UI/HUDPalette.h"
#include "UI/VantroHUDIndicator.h"
#include "UI/VantroTheme.h"
#include "support/EventLoop.h"
#include "support/WidgetScreenshot.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

namespace vantro {
namespace {

const TranscriptSnapshot snapshot {};

// Uses one fixed shortcut and flag, so the state and the language are the sole inputs that vary
// between cards.
OverlayPresentation overlayFor(const DictationState& state, VantroLanguage language)
{
    return ProductPresentation::overlay(state, ProductShortcut::defaultFn(), false, language);
}

// The card as the HUD container builds it: a cancel action only with a cancel label.
std::unique_ptr<DictationOverlayView> hudCard(const OverlayPresentation& presentation,
    std::optional<double> level = std::nullopt, bool reduceMotion = false)
{
    const bool cancellable = presentation.cancellationAccessibilityLabel.has_value();
    // An empty std::function means that the action does not exist: the empty third argument leaves
    // out the pill, and an empty fourth one leaves out the cancel button. The no-op lambda is
    // there just to be non-empty.
    return std::make_unique<DictationOverlayView>(presentation, level, std::function<void()>(),
        cancellable ? std::function<void()>([] {}) : std::function<void()>(), reduceMotion);
}

// The cancel field has two effects: it tells whether the button exists and whether the bars are
// drawn compact.
struct RightHandCase {
    const char* name;
    DictationState state;
    bool cancel;
    VantroHUDIndicator::Kind kind;
    QRect indicatorFrame;
    OverlayVisualState visual;
};

TEST(DictationOverlayView, RightHandElementAndTextsPerEngineStateInBothLanguages)
{
    // The frames share edges. Full bars end at 281 + 58 = 339, as do the badges at 317 + 22. A
    // cancel button starts at 317, so the compact bars are moved to end at 273 + 32 = 305, which
    // leaves a gap of 12.
    const RightHandCase cases[] = {
        { "starting", DictationState::starting(), true, VantroHUDIndicator::Kind::bars,
            QRect(273, 24, 32, 32), OverlayVisualState::starting },
        { "listening", DictationState::listening(snapshot), true, VantroHUDIndicator::Kind::bars,
            QRect(273, 24, 32, 32), OverlayVisualState::listening },
        { "finalizing", DictationState::finalizing(snapshot), true, VantroHUDIndicator::Kind::bars,
            QRect(273, 24, 32, 32), OverlayVisualState::finalizing },
        { "organizing", DictationState::organizing(), true, VantroHUDIndicator::Kind::bars,
            QRect(273, 24, 32, 32), OverlayVisualState::organizing },
        { "inserting", DictationState::inserting(QStringLiteral("x")), false, VantroHUDIndicator::Kind::bars,
            QRect(281, 23, 58, 32), OverlayVisualState::inserting },
        { "completed", DictationState::completed(), false, VantroHUDIndicator::Kind::completedBadge,
            QRect(317, 28, 22, 22), OverlayVisualState::completed },
        { "failed", DictationState::failed(DictationFailure::serviceUnavailable), false,
            VantroHUDIndicator::Kind::failedBadge, QRect(317, 28, 22, 22), OverlayVisualState::failed },
        { "unavailable", DictationState::failed(DictationFailure::inputDeviceChanged), false,
            VantroHUDIndicator::Kind::failedBadge, QRect(317, 28, 22, 22), OverlayVisualState::unavailable },
    };
    for (const RightHandCase& c : cases) {
        for (VantroLanguage language : allVantroLanguages) {
            SCOPED_TRACE(std::string(c.name) + " " + rawValue(language).toStdString());
            const OverlayPresentation presentation = overlayFor(c.state, language);
            // Checked first, so that a wrong mapping from failure reason to look is not mistaken
            // for a fault in the card. The last two cases share a badge and differ in this value.
            ASSERT_EQ(presentation.visualState, c.visual);
            auto card = hudCard(presentation, 0.5);
            EXPECT_EQ(card->objectName(), u"dictation.overlay");
            EXPECT_EQ(card->size(), QSize(360, 80));
            EXPECT_EQ(card->titleLabel()->text(), presentation.title);
            EXPECT_EQ(card->titleLabel()->font(), VantroTheme::hudLabel());
            EXPECT_EQ(card->detailLabel()->font(), VantroTheme::hudCaption());
            EXPECT_EQ(card->titleLabel()->x(), 90);
            EXPECT_EQ(card->statusDotRect(), QRectF(77, 28, 6, 6));
            EXPECT_EQ(card->cancelButton() != nullptr, c.cancel);
            // Follows from hudCard(), which passes no action callback.
            EXPECT_EQ(card->actionPill(), nullptr);
            ASSERT_NE(card->indicator(), nullptr);
            EXPECT_EQ(card->indicator()->kind(), c.kind);
            EXPECT_EQ(card->indicator()->geometry(), c.indicatorFrame);
            // Bars shrink exactly when the cancel button needs the room beside them.
            EXPECT_EQ(card->indicator()->isCompact(), c.cancel);
            if (c.cancel) {
                EXPECT_EQ(card->cancelButton()->objectName(), u"dictation.overlay.cancel");
                EXPECT_EQ(card->cancelButton()->geometry(), QRect(317, 23, 32, 32));
                EXPECT_EQ(card->cancelButton()->accessibleName(),
                    vantroText(
                        language, QStringLiteral("取消本次听写"), QStringLiteral("Cancel this dictation")));
                // With this policy a click does not move keyboard focus to the button.
                EXPECT_EQ(card->cancelButton()->focusPolicy(), Qt::NoFocus);
            }
        }
    }
}

TEST(DictationOverlayView, CompactBarsKeepSixOfNinePositionsAtSpacingFour)
{
    // The nine heights of a full indicator and its opacity. These states are built without a
    // level, so the numbers depend on the state alone.
    struct Case {
        OverlayVisualState state;
        QList<double> full;
        double opacity;
    };
    const Case cases[] = {
        { OverlayVisualState::starting, { 4, 8, 6, 10, 7, 9, 5, 8, 4 }, 0.58 },
        { OverlayVisualState::finalizing, { 6, 10, 8, 14, 10, 12, 8, 10, 6 }, 0.68 },
        { OverlayVisualState::organizing, { 6, 10, 8, 14, 10, 12, 8, 10, 6 }, 0.68 },
        { OverlayVisualState::inserting, { 4, 7, 5, 9, 6, 8, 5, 7, 4 }, 0.55 },
        { OverlayVisualState::resultFallback, { 4, 7, 5, 9, 6, 8, 5, 7, 4 }, 0.55 },
    };
    for (const Case& c : cases) {
        VantroHUDIndicator full(c.state, std::nullopt, false, false);
        EXPECT_EQ(full.targetHeights(), c.full);
        EXPECT_EQ(full.barSpacing(), 5);
        EXPECT_EQ(full.barOpacity(), c.opacity);
        VantroHUDIndicator compact(c.state, std::nullopt, false, true);
        // Positions 1, 4 and 7 are dropped and both ends stay. For starting, 4 8 6 10 7 9 5 8 4
        // becomes 4 6 10 9 5 4.
        const QList<double> kept { c.full[0], c.full[2], c.full[3], c.full[5], c.full[6], c.full[8] };
        EXPECT_EQ(compact.targetHeights(), kept);
        EXPECT_EQ(compact.barSpacing(), 4);
    }
    // Eight heights or fewer are kept whole even when compact.
    const QList<double> eight { 1, 2, 3, 4, 5, 6, 7, 8 };
    EXPECT_EQ(VantroHUDIndicator::displayedHeights(eight, true), eight);
}

TEST(DictationOverlayView, ListeningWaveformFollowsTheLevelUnlessMotionIsReduced)
{
    // The heights for listening without a level, used as the baseline for both indicators below.
    const QList<double> resting
        = VantroHUDIndicator::heights(OverlayVisualState::listening, std::nullopt, false);
    VantroHUDIndicator live(OverlayVisualState::listening, std::nullopt, false, false);
    EXPECT_EQ(live.targetHeights(), resting);
    EXPECT_EQ(live.barOpacity(), 1.0);
    live.setAudioLevel(0.8);
    // The target changes as soon as the level is set, while the drawn bars are still on their way
    // to it.
    EXPECT_NE(live.targetHeights(), resting);
    EXPECT_TRUE(live.isAnimating());
    // The bars settle when the animation ends, not after so many milliseconds.
    EXPECT_TRUE(test::runUntil([&] { return !live.isAnimating(); }));
    EXPECT_FALSE(live.isAnimating());

    // Built with a level of 0.8 and motion reduced: the level is ignored from the start, not just
    // on later changes.
    VantroHUDIndicator reduced(OverlayVisualState::listening, 0.8, true, false);
    EXPECT_EQ(reduced.targetHeights(), resting);
    reduced.setAudioLevel(0.2);
    EXPECT_FALSE(reduced.isAnimating());
    EXPECT_EQ(reduced.targetHeights(), resting);
}

TEST(DictationOverlayView, CancelledMovesTheDotAndTextLeftAndShowsNoIndicator)
{
    for (VantroLanguage language : allVantroLanguages) {
        // Dot and title sit one pixel further left than on the other HUD cards, 76 instead of 77
        // and 89 instead of 90, and the dot is also one pixel higher.
        auto card = hudCard(ProductPresentation::cancellation(language));
        EXPECT_EQ(card->statusDotRect(), QRectF(76, 27, 6, 6));
        EXPECT_EQ(card->titleLabel()->x(), 89);
        EXPECT_EQ(card->titleLabel()->text(),
            vantroText(language, QStringLiteral("已取消"), QStringLiteral("Canceled")));
        EXPECT_EQ(card->cancelButton(), nullptr);
        // The indicator object still exists here with kind none, so it can be asked for its kind.
        // A card with an action pill has no indicator at all.
        EXPECT_EQ(card->indicator()->kind(), VantroHUDIndicator::Kind::none);
    }
    EXPECT_EQ(HUDPalette::status(OverlayVisualState::cancelled), QColor(214, 148, 80));
    EXPECT_EQ(HUDPalette::status(OverlayVisualState::completed), QColor(101, 185, 121));
    EXPECT_EQ(HUDPalette::status(OverlayVisualState::unavailable), QColor(225, 115, 110));
    EXPECT_EQ(HUDPalette::status(OverlayVisualState::resultFallback), QColor(201, 149, 121));
}

TEST(DictationOverlayView, ActionPillAndCancelLabelFallback)
{
    // Has an action label but, as its last field, no cancel label, so the same prompt serves for
    // both the pill and the fallback text.
    OverlayPresentation prompt { QStringLiteral("Reinsert · 1/2"), QStringLiteral("Click in a text field"),
        QStringLiteral("Write"), OverlayVisualState::inserting, false, std::nullopt };
    int actions = 0;
    // The lambda counts through a reference, so actions is declared before the view and outlives
    // it.
    DictationOverlayView withAction(
        prompt, std::nullopt, [&] { ++actions; }, {}, false);
    ASSERT_NE(withAction.actionPill(), nullptr);
    // The pill ends at 293 + 46 = 339, the same right edge as the full bars and badges it
    // replaces.
    EXPECT_EQ(withAction.actionPill()->geometry(), QRect(293, 28, 46, 28));
    EXPECT_EQ(withAction.actionPill()->text(), u"Write");
    EXPECT_EQ(withAction.indicator(), nullptr);
    EXPECT_EQ(withAction.titleLabel()->x(), 89);
    QTest::mouseClick(withAction.actionPill(), Qt::LeftButton);
    EXPECT_EQ(actions, 1);

    // A cancel action without a label: the button says "Cancel dictation".
    DictationOverlayView unlabelled(
        prompt, std::nullopt, {}, [] {}, false);
    ASSERT_NE(unlabelled.cancelButton(), nullptr);
    EXPECT_EQ(unlabelled.cancelButton()->accessibleName(), u"Cancel dictation");
    // A long detail stays on one line and ends in an ellipsis.
    prompt.detail = QString(80, QChar(u'写'));
    DictationOverlayView longDetail(prompt, std::nullopt, {}, {}, false);
    EXPECT_TRUE(longDetail.detailLabel()->text().endsWith(QChar(0x2026)));
    // Measures the text the label really holds, ellipsis included, in the label's own font. The
    // limit is therefore on the drawn width and not on a number of characters.
    EXPECT_LE(
        QFontMetrics(longDetail.detailLabel()->font()).horizontalAdvance(longDetail.detailLabel()->text()),
        188);
}

TEST(DictationOverlayView, Screenshots)
{
    // The presentation is a plain function pointer, so the lambdas below cannot capture anything.
    // They can still use snapshot because it lives at namespace scope.
    struct Shot {
        const char* name;
        OverlayPresentation (*presentation)(VantroLanguage);
        std::optional<double> level;
    };
    const Shot shots[] = {
        { "starting", [](VantroLanguage l) { return overlayFor(DictationState::starting(), l); },
            std::nullopt },
        { "listening", [](VantroLanguage l) { return overlayFor(DictationState::listening(snapshot), l); },
            0.7 },
        { "finalizing", [](VantroLanguage l) { return overlayFor(DictationState::finalizing(snapshot), l); },
            std::nullopt },
        { "organizing", [](VantroLanguage l) { return overlayFor(DictationState::organizing(), l); },
            std::nullopt },
        { "inserting",
            [](VantroLanguage l) { return overlayFor(DictationState::inserting(QStringLiteral("x")), l); },
            std::nullopt },
        { "completed", [](VantroLanguage l) { return overlayFor(DictationState::completed(), l); },
            std::nullopt },
        { "failed",
            [](VantroLanguage l) {
                return overlayFor(DictationState::failed(DictationFailure::serviceUnavailable), l);
            },
            std::nullopt },
        { "unavailable",
            [](VantroLanguage l) {
                return overlayFor(DictationState::failed(DictationFailure::microphoneCalibrationRequired), l);
            },
            std::nullopt },
        { "cancelled", [](VantroLanguage l) { return ProductPresentation::cancellation(l); }, std::nullopt },
    };
    for (const Shot& shot : shots) {
        for (VantroLanguage language : allVantroLanguages) {
            // Motion is reduced so that no bar is caught halfway through an animation. Listening
            // therefore shows its resting bars even though a level of 0.7 is passed.
            auto card = hudCard(shot.presentation(language), shot.level, true);
            card->show();
            // Waits until the window system has exposed the card, so the picture is not taken
            // before it can be painted.
            ASSERT_TRUE(QTest::qWaitForWindowExposed(card.get()));
            // State and language are both part of the name, so no picture overwrites another.
            const QString name
                = QStringLiteral("hud-%1-%2").arg(QLatin1String(shot.name), rawValue(language));
            // An empty result counts as a failed save; the name is printed to tell which card it
            // was.
            EXPECT_FALSE(test::saveWidgetScreenshot(card.get(), name).isEmpty()) << name.toStdString();
        }
    }
}

} // namespace
} // namespace vantro
