// The onboarding screen where a step cannot go on by itself: accessibility that could not be
// turned on, a shortcut this keyboard cannot give, and the voice test's result, which lands in
// no application and so shows on the card.
#include "Product/ProductPresentation.h"
#include "UI/Appearance.h"
#include "UI/FittedLabel.h"
#include "UI/LanguageScope.h"
#include "UI/OnboardingActionCard.h"
#include "UI/OnboardingView.h"
#include "UI/TextLabel.h"
#include "UI/VantroCompactPrimaryButton.h"
#include "UI/VantroPermissionCard.h"
#include "support/WidgetScreenshot.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>

namespace vantro {
namespace {

using Step = ProductOnboardingStep;
constexpr auto ready = ProductSetupState::ready;
constexpr auto missing = ProductSetupState::needsSetup;

// One onboarding screen for a presentation the test chose, under a language scope and an
// appearance, with its actions recorded.
struct GuidanceScreen {
    // Takes finished inputs and not just a step, since these tests choose the permissions and the
    // flags themselves. Scope and appearance are set on the root before the view is created, so
    // the view is built under both.
    GuidanceScreen(OnboardingView::Inputs inputs, VantroLanguage language, ColorScheme scheme)
    {
        scope = LanguageScope::apply(&root, language);
        Appearance::force(&root, scheme);
        inputs.accountLabel = QStringLiteral("138****5678");
        OnboardingView::Actions actions;
        // The callbacks capture this, so the object must stay where it was constructed. The
        // QWidget member already rules out copying and moving.
        actions.performAction = [this](OnboardingActionKind kind) { performed.push_back(kind); };
        actions.skipVoiceTest = [this] { calls << QStringLiteral("skip"); };
        actions.completeVoiceTest = [this] { calls << QStringLiteral("complete"); };
        actions.showShortcutEditor = [this] { calls << QStringLiteral("shortcut"); };
        // The root owns the view as its parent and deletes it; the member is a plain pointer for
        // access.
        view = new OnboardingView(std::move(inputs), std::move(actions), &root);
        root.resize(view->size());
        root.show();
        // The window has to be on screen, because the tests read isVisible() and send mouse
        // clicks. It is an EXPECT because ASSERT returns from the function, which a constructor
        // does not allow.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&root));
    }

    // Gives for example "-en-dark", used both in the failure trace and in the screenshot name, so
    // that a failure can be matched to its picture.
    QString suffix(VantroLanguage language, ColorScheme scheme) const
    {
        return QStringLiteral("-%1-%2").arg(language == VantroLanguage::english ? u"en" : u"zh-Hans",
            scheme == ColorScheme::dark ? u"dark" : u"light");
    }

    QWidget root;
    LanguageScope* scope = nullptr;
    OnboardingView* view = nullptr;
    // Flow actions and host callbacks are recorded apart. A test can then show that a press took
    // one route by finding the other record empty.
    std::vector<OnboardingActionKind> performed;
    QStringList calls;
};

// The permission steps where the desktop has no settings panel to open: the microphone's (no
// sound panel) and accessibility's (no panel, or no X11 session) say what to do instead.
TEST(OnboardingViewGuidance, ThePermissionStepsLeadOnWithoutASettingsPanel)
{
    // The false at the end is the session flag: guidanceNamed() reads it as
    // accessibilitySessionSupported and then expects X11 to be named.
    ProductPermissionSnapshot noX11 { ready, missing, missing, missing, false };
    struct Case {
        const char* name;
        ProductPermissionKind kind;
        ProductPermissionSnapshot permissions;
        // Passed to the flag that belongs to the case's own step, accessibility or microphone; the
        // other flag stays false.
        bool settingsUnavailable;
        // What the card's button does: the flow's action, or the host's shortcut editor.
        bool opensShortcutEditor;
        // Whether the separate shortcut link is expected. It is false for
        // "accessibility-no-fn-key" although the shortcut is missing there, because the card's
        // button already opens the editor.
        bool linkShown;
    };
    // The cases cover both steps with and without a settings panel, then the two ways
    // accessibility can be blocked otherwise: an unsupported session and a shortcut that is still
    // missing.
    const Case cases[] = {
        { "microphone-off", ProductPermissionKind::microphone, { missing, missing, missing, missing, true },
            false, false, false },
        { "microphone-no-sound-panel", ProductPermissionKind::microphone,
            { missing, missing, missing, missing, true }, true, false, false },
        { "accessibility-off", ProductPermissionKind::accessibility, { ready, missing, missing, missing, true },
            false, false, true },
        { "accessibility-no-panel", ProductPermissionKind::accessibility,
            { ready, missing, ready, missing, true }, true, false, false },
        { "accessibility-no-x11", ProductPermissionKind::accessibility, noX11, true, false, true },
        { "accessibility-no-fn-key", ProductPermissionKind::accessibility,
            { ready, ready, missing, missing, true }, false, true, false },
    };
    // What the guidance names, per language: the desktop's own sound tool, at-spi2-core, X11.
    const auto guidanceNamed = [](const Case& c, VantroLanguage language) -> QString {
        const bool english = language == VantroLanguage::english;
        // An empty name means that no guidance is expected, and the caller then looks for the
        // "Open Settings" wording.
        if (!c.settingsUnavailable)
            return {};
        if (c.kind == ProductPermissionKind::microphone)
            return english ? QStringLiteral("sound tool") : QStringLiteral("声音工具");
        // Both names are the same in either language, so only the microphone's guidance needs a
        // translated string.
        return c.permissions.accessibilitySessionSupported ? QStringLiteral("at-spi2-core") : QStringLiteral("X11");
    };
    for (const Case& c : cases) {
        for (VantroLanguage language : allVantroLanguages) {
            for (ColorScheme scheme : { ColorScheme::light, ColorScheme::dark }) {
                const bool microphone = c.kind == ProductPermissionKind::microphone;
                OnboardingView::Inputs inputs;
                inputs.presentation = ProductPresentation::onboarding(
                    microphone ? Step::microphone : Step::accessibility, ProductShortcut::defaultFn(),
                    c.permissions, language, !microphone && c.settingsUnavailable,
                    microphone && c.settingsUnavailable);
                // Offered when the shortcut is what is missing on the accessibility step. In
                // "accessibility-no-panel" the hotkey is ready, so this is false and the link must
                // stay hidden.
                inputs.offersShortcutEditor = !microphone && c.permissions.hotkey == missing;
                GuidanceScreen screen(inputs, language, scheme);
                SCOPED_TRACE(std::string(c.name) + screen.suffix(language, scheme).toStdString());
                // Most texts are compared with the presentation the view holds, which checks that
                // they reach the right label. Only the guidance names and the button wordings are
                // spelled out as literals.
                const OnboardingPresentation& shown = screen.view->inputs().presentation;

                // The cast gives null for another kind of card, and the ASSERT stops before the
                // pointer is used.
                auto* card = qobject_cast<VantroPermissionCard*>(screen.view->stepCard());
                ASSERT_NE(card, nullptr);
                EXPECT_EQ(card->objectName(),
                    microphone ? QStringLiteral("onboarding.microphone") : QStringLiteral("onboarding.accessibility"));
                if (const QString named = guidanceNamed(c, language); !named.isEmpty()) {
                    EXPECT_TRUE(shown.detail.contains(named)) << shown.detail.toStdString();
                    EXPECT_EQ(shown.primaryAction, language == VantroLanguage::english ? u"Check Again" : u"重新检查");
                } else if (!c.opensShortcutEditor) {
                    // The shortcut-editor case is left out of both branches: its button wording is
                    // not spelled out here and is only compared with the presentation below.
                    EXPECT_EQ(shown.primaryAction, language == VantroLanguage::english ? u"Open Settings" : u"打开系统设置");
                }
                EXPECT_EQ(card->titleLabel()->text(), shown.cardTitle);
                EXPECT_EQ(card->detailLabel()->text(), shown.cardDetail);
                EXPECT_EQ(screen.view->titleLabel()->text(), shown.title);
                EXPECT_EQ(screen.view->detailLabel()->text(), shown.detail);
                ASSERT_NE(card->actionButton(), nullptr);
                EXPECT_EQ(card->actionButton()->text(), shown.primaryAction);
                EXPECT_EQ(screen.view->shortcutLink()->isVisible(), c.linkShown)
                    << "the link only stands beside another main action";

                // One press must take exactly one route.
                QTest::mouseClick(card->actionButton(), Qt::LeftButton);
                if (c.opensShortcutEditor) {
                    EXPECT_EQ(screen.calls, QStringList { QStringLiteral("shortcut") });
                    EXPECT_TRUE(screen.performed.empty());
                } else {
                    EXPECT_TRUE(screen.calls.isEmpty());
                    // "Check Again" sends the same permission request as "Open Settings"; only the
                    // wording differs. Comparing the whole vector also catches an action that is
                    // sent twice.
                    EXPECT_EQ(screen.performed, std::vector { OnboardingActionKind::request(c.kind) });
                }
                // The name joins case and suffix, for example
                // "OnboardingView-microphone-off-en-light", so the combinations do not overwrite
                // one another.
                EXPECT_FALSE(test::saveWidgetScreenshot(&screen.root,
                    QStringLiteral("OnboardingView-%1%2")
                        .arg(QLatin1StringView(c.name), screen.suffix(language, scheme)))
                                 .isEmpty());
            }
        }
    }
}

TEST(OnboardingViewGuidance, TheVoiceTestCardShowsWhatWasRecognised)
{
    const ProductPermissionSnapshot granted { ready, ready, ready, missing, true };
    // Chinese under both languages on purpose: recognised words must be shown as spoken and not
    // follow the screen's language.
    const QString said = QStringLiteral("今天下午三点开会，记得带上季度报告");
    for (VantroLanguage language : allVantroLanguages) {
        for (ColorScheme scheme : { ColorScheme::light, ColorScheme::dark }) {
            OnboardingView::Inputs inputs;
            inputs.presentation = ProductPresentation::onboarding(
                Step::voiceTest, ProductShortcut::defaultFn(), granted, language);
            // While listening, the partial transcript stands in the card's detail line in place of
            // the card's own text.
            inputs.voiceTestState = DictationState::listening({ QStringLiteral("今天下午") });
            GuidanceScreen screen(inputs, language, scheme);
            SCOPED_TRACE(screen.suffix(language, scheme).toStdString());
            auto* card = qobject_cast<OnboardingActionCard*>(screen.view->stepCard());
            ASSERT_NE(card, nullptr);
            EXPECT_EQ(card->detailLabel()->text(), QStringLiteral("今天下午"));

            // The result arrives: the same card (and its button) shows it, whole in its
            // tooltip; "Next" then completes the step.
            inputs = screen.view->inputs();
            // The state and the text are set together, because a completed test without a text
            // shows a general success message instead of the words.
            inputs.voiceTestState = DictationState::completed();
            inputs.voiceTestResultText = said;
            screen.view->setInputs(inputs);
            // Looked up again after setInputs(), because a change of the button's text can make
            // the view build a new card. The earlier pointer must not be used after that.
            card = qobject_cast<OnboardingActionCard*>(screen.view->stepCard());
            ASSERT_NE(card, nullptr);
            EXPECT_EQ(card->detailLabel()->text(), said);
            // The detail line has limited room, so the tooltip carries the whole text.
            EXPECT_EQ(card->detailLabel()->toolTip(), said);
            EXPECT_EQ(card->accessibleDescription(), said);
            EXPECT_EQ(card->button()->text(), language == VantroLanguage::english ? u"Next" : u"下一步");
            QTest::mouseClick(card->button(), Qt::LeftButton);
            EXPECT_EQ(screen.calls, QStringList { QStringLiteral("complete") });
            EXPECT_FALSE(test::saveWidgetScreenshot(&screen.root,
                QStringLiteral("OnboardingView-voice-test-result") + screen.suffix(language, scheme))
                             .isEmpty());

            // Back to idle (a new test, or the result cleared): the card's own detail again.
            inputs.voiceTestState = DictationState::idle();
            // The stored result has to go along with the state, so that nothing of the earlier
            // test is left in the inputs.
            inputs.voiceTestResultText.reset();
            screen.view->setInputs(inputs);
            card = qobject_cast<OnboardingActionCard*>(screen.view->stepCard());
            ASSERT_NE(card, nullptr);
            EXPECT_EQ(card->detailLabel()->text(), inputs.presentation.cardDetail);
            // The tooltip must be emptied too, or the words of the last test would still appear
            // when the pointer rests on the card.
            EXPECT_TRUE(card->detailLabel()->toolTip().isEmpty());
        }
    }
}

} // namespace
} // namespace vantro
