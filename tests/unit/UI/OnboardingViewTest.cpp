/*
 * Shows the real onboarding screen in a window, presses its buttons and checks texts, geometry and
 * recorded actions. Screen builds the presentation from a step, a language and a shortcut, hands
 * it to the view and replaces the host's callbacks with recorders. Later changes go through
 * setInputs(), mostly starting from the inputs the view already holds, which keeps the fields a
 * test does not mean to change. Expected texts come partly from the same ProductPresentation call
 * and partly from literals, so the tests cover both the view's wiring and the wording it chooses
 * itself.
 */
#include "UI/OnboardingView.h"
#include "Product/ProductPresentation.h"
#include "UI/Appearance.h"
#include "UI/FittedLabel.h"
#include "UI/LanguageScope.h"
#include "UI/OnboardingActionCard.h"
#include "UI/OnboardingStatusSpineView.h"
#include "UI/TextLabel.h"
#include "UI/VantroCompactPrimaryButton.h"
#include "UI/VantroLargeKeycap.h"
#include "UI/VantroPermissionCard.h"
#include "UI/VantroTheme.h"
#include "support/WidgetScreenshot.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QPointer>
#include <QTest>

namespace vantro {
namespace {

using Step = ProductOnboardingStep;
constexpr auto zh = VantroLanguage::simplifiedChinese;
constexpr auto en = VantroLanguage::english;

// The snapshot behind the presentations that Screen builds. A test that works out its expected
// texts separately must pass the same one, or the two would differ for reasons unrelated to the
// view.
const ProductPermissionSnapshot nothingGranted { ProductSetupState::needsSetup, ProductSetupState::needsSetup,
    ProductSetupState::needsSetup, ProductSetupState::needsSetup, true };

ProductShortcut controlAltSpace()
{
    // make() is dereferenced without a check, so the key and modifiers given here must form a
    // valid shortcut. The keycap test expects the option modifier to be written as Alt.
    return *ProductShortcut::make(ProductShortcut::Key::standard(49, QStringLiteral("Space")),
        { ProductShortcut::Modifier::control, ProductShortcut::Modifier::option });
}

// Serves the failure traces; the screenshot names use rawValue() instead.
const char* languageName(VantroLanguage language)
{
    return language == en ? "en" : "zh-Hans";
}

// One onboarding screen under a language scope, with its actions recorded.
struct Screen {
    // The presentation in base is overwritten, so callers fill in just the other inputs, such as a
    // message or a voice test state. A test that needs altered presentation texts sets them
    // afterwards through setInputs().
    explicit Screen(Step step, VantroLanguage language, OnboardingView::Inputs base = {},
        const ProductShortcut& shortcut = ProductShortcut::defaultFn())
        : shortcut(shortcut)
    {
        // Applied before the view exists, so the view finds its language from the start.
        scope = LanguageScope::apply(&root, language);
        base.presentation = ProductPresentation::onboarding(step, shortcut, nothingGranted, language);
        // A label given by the caller is kept. The default is the one the account badge is checked
        // against.
        if (base.accountLabel.isEmpty())
            base.accountLabel = QStringLiteral("138****5678");
        OnboardingView::Actions actions;
        // As the callbacks capture this, a Screen must not change its address while the view
        // lives.
        actions.performAction = [this](OnboardingActionKind kind) { performed.push_back(kind); };
        actions.skipVoiceTest = [this] { calls << QStringLiteral("skip"); };
        actions.completeVoiceTest = [this] { calls << QStringLiteral("complete"); };
        actions.logout = [this] { calls << QStringLiteral("logout"); };
        actions.toggleLanguage = [this] { calls << QStringLiteral("language"); };
        actions.showShortcutEditor = [this] { calls << QStringLiteral("shortcut"); };
        view = new OnboardingView(std::move(base), std::move(actions), &root);
        root.resize(view->size());
        root.show();
        // Without an exposed window, isVisible() would be false for each child and the link and
        // message checks would mean nothing.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&root));
    }

    // Switches the scope's language and hands the view the presentation the product flow
    // builds in that language, as the host does on a language change.
    void switchTo(VantroLanguage language)
    {
        // The scope changes first and the presentation follows. LanguageSwitchRetextsTheLiveScreen
        // looks at the state between these two steps.
        scope->setLanguage(language);
        OnboardingView::Inputs inputs = view->inputs();
        // Step and shortcut stay as they were, so just the language of the texts differs. Message,
        // voice test state and the shortcut offer are carried over in the copied inputs.
        inputs.presentation
            = ProductPresentation::onboarding(inputs.presentation.step, shortcut, nothingGranted, language);
        view->setInputs(std::move(inputs));
    }

    // Searches all descendants by object name and type, hidden ones included, and gives null when
    // there is none. A null result therefore means that the widget is gone, not merely invisible.
    template <typename T = QWidget> T* find(const QString& name) const { return view->findChild<T*>(name); }

    QWidget root;
    LanguageScope* scope = nullptr;
    // Held by value, because the constructor's argument may be a temporary and switchTo() needs
    // the shortcut later.
    ProductShortcut shortcut;
    OnboardingView* view = nullptr;
    std::vector<OnboardingActionKind> performed;
    QStringList calls;
};

TEST(OnboardingView, EveryStepShowsItsCardTextsAndIdentifiersInBothLanguages)
{
    struct Case {
        Step step;
        const char* identifier;
        // The card's button: the permission card's own, or the action card's identifier.
        const char* button;
        // Not compared for the voice test: its button goes through the skipVoiceTest callback, so
        // the press is looked for in calls.
        OnboardingActionKind sends;
    };
    // The cloud disclosure, microphone and calibration steps share one identifier and one request,
    // so they differ on screen by their texts and not by their names.
    const Case cases[] = {
        { Step::cloudDisclosure, "onboarding.microphone", "action",
            OnboardingActionKind::request(ProductPermissionKind::microphone) },
        { Step::microphone, "onboarding.microphone", "action",
            OnboardingActionKind::request(ProductPermissionKind::microphone) },
        { Step::microphoneCalibration, "onboarding.microphone", "action",
            OnboardingActionKind::request(ProductPermissionKind::microphone) },
        { Step::accessibility, "onboarding.accessibility", "action",
            OnboardingActionKind::request(ProductPermissionKind::accessibility) },
        { Step::voiceTest, "onboarding.voice-test", "onboarding.voice-test-action",
            OnboardingActionKind::skipVoiceTest() },
        { Step::getStarted, "onboarding.get-started", "onboarding.get-started",
            OnboardingActionKind::completeOnboarding() },
    };
    for (const Case& c : cases) {
        for (VantroLanguage language : allVantroLanguages) {
            SCOPED_TRACE(std::string(debugName(c.step)) + " " + languageName(language));
            Screen screen(c.step, language);
            OnboardingView* view = screen.view;
            const OnboardingPresentation expected = ProductPresentation::onboarding(
                c.step, ProductShortcut::defaultFn(), nothingGranted, language);
            EXPECT_EQ(view->objectName(), QLatin1StringView(c.identifier));
            EXPECT_EQ(view->size(), QSize(720, 560));

            EXPECT_EQ(view->statusLabel()->text(), expected.status);
            EXPECT_EQ(view->statusLabel()->geometry().topLeft(), QPoint(229, 153));
            EXPECT_EQ(view->statusLabel()->height(), 20);
            // displayedText() is what is painted after fitting, while text() is what was set.
            // Comparing both shows that the status has not been shortened.
            EXPECT_EQ(view->statusLabel()->displayedText(), expected.status)
                << "at its natural width, not cut";
            EXPECT_EQ(view->titleLabel()->text(), expected.title);
            // The title is wider than the card below it: it ends at 229 + 442 = 671, the card at
            // 229 + 430 = 659.
            EXPECT_EQ(view->titleLabel()->geometry(), QRect(229, 185, 442, 52));
            EXPECT_EQ(view->titleLabel()->baseFont(), VantroTheme::headline());
            EXPECT_EQ(view->detailLabel()->text(), expected.detail);
            EXPECT_EQ(view->footnoteLabel()->text(), expected.footnote);
            EXPECT_EQ(view->footnoteLabel()->geometry(), QRect(229, 447, 430, 18));
            EXPECT_EQ(view->spine()->items(), expected.spine);
            EXPECT_EQ(view->spine()->pos(), QPoint(74, 153));
            EXPECT_EQ(view->languageToggle()->text(), language == en ? u"中文" : u"English");
            EXPECT_EQ(view->languageToggle()->geometry(), QRect(634, 17, 64, 20));
            EXPECT_EQ(view->accountBadge()->text(), u"138****5678");
            EXPECT_EQ(view->accountBadge()->geometry(), QRect(501, 80, 180, 18));
            // Without a message there is no label at all, not a hidden or empty one. The accessor
            // and the search by name must agree on that.
            EXPECT_EQ(view->messageLabel(), nullptr);
            EXPECT_EQ(screen.find(QStringLiteral("onboarding.message")), nullptr);

            QWidget* card = view->stepCard();
            ASSERT_NE(card, nullptr);
            EXPECT_EQ(card->geometry(), QRect(229, 315, 430, 94));
            // The remaining four steps use the permission card; the voice test and the last step
            // use the action card with its keycap.
            const bool permissionStep = c.step != Step::voiceTest && c.step != Step::getStarted;
            if (permissionStep) {
                auto* permission = qobject_cast<VantroPermissionCard*>(card);
                ASSERT_NE(permission, nullptr);
                EXPECT_EQ(card->objectName(), QLatin1StringView(c.identifier)) << "screen and card share it";
                EXPECT_EQ(permission->titleLabel()->text(), expected.cardTitle);
                EXPECT_EQ(permission->detailLabel()->text(), expected.cardDetail);
                ASSERT_NE(permission->actionButton(), nullptr);
                EXPECT_EQ(permission->actionButton()->text(), expected.primaryAction);
            } else {
                auto* action = qobject_cast<OnboardingActionCard*>(card);
                ASSERT_NE(action, nullptr);
                EXPECT_EQ(action->titleLabel()->text(), expected.cardTitle);
                EXPECT_EQ(action->detailLabel()->text(), expected.cardDetail);
                EXPECT_EQ(action->button()->text(), expected.primaryAction);
                // Positions inside the card, not on the screen: the button ends at 293 + 116 = 409
                // of the card's 430.
                EXPECT_EQ(action->button()->geometry(), QRect(293, 26, 116, 40));
                EXPECT_EQ(action->keycap()->pos(), QPoint(17, 20));
                EXPECT_EQ(action->keycap()->size(), QSize(52, 52));
            }
            // Searched inside the card and by button type, because on the last step the view and
            // the button both carry the name "onboarding.get-started".
            auto* button = card->findChild<QAbstractButton*>(QLatin1StringView(c.button));
            ASSERT_NE(button, nullptr);
            EXPECT_TRUE(button->isEnabled());
            QTest::mouseClick(button, Qt::LeftButton);
            if (c.step == Step::voiceTest) {
                EXPECT_EQ(screen.calls, QStringList { QStringLiteral("skip") });
                EXPECT_TRUE(screen.performed.empty());
            } else {
                // The whole vector is compared, so a press that sends its action twice fails as
                // well.
                EXPECT_EQ(screen.performed, std::vector { c.sends });
            }

            test::saveWidgetScreenshot(view,
                QStringLiteral("onboarding-%1-%2")
                    .arg(QLatin1StringView(debugName(c.step)), rawValue(language)));
        }
    }
}

TEST(OnboardingView, DetailWidthAndLinesFollowTheStepAndLanguage)
{
    struct Case {
        Step step;
        VantroLanguage language;
        int width;
        int lines;
    };
    // Of the cases listed, only the Chinese microphone step gets the full 442, the width of the
    // title; the others have 430 or 410.
    const Case cases[] = {
        // Two lines in either language: a Chinese detail naming a key combination needs them.
        { Step::microphone, zh, 442, 2 },
        { Step::microphone, en, 430, 2 },
        { Step::accessibility, zh, 410, 2 },
        { Step::accessibility, en, 410, 2 },
        { Step::voiceTest, en, 410, 2 },
        { Step::getStarted, zh, 410, 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(debugName(c.step)) + " " + languageName(c.language));
        Screen screen(c.step, c.language);
        FittedLabel* detail = screen.view->detailLabel();
        // Origin and height are the same in all cases; step and language change the width alone.
        EXPECT_EQ(detail->geometry(), QRect(229, 249, c.width, 46));
        EXPECT_EQ(detail->lineLimit(), c.lines);
        EXPECT_EQ(detail->baseFont(), VantroTheme::body());
        // The fitted lines may be fewer than the limit, since a short text can need one line where
        // two are allowed.
        EXPECT_LE(detail->fitted().lines.size(), c.lines);
    }
    // A detail longer than its room is cut after two lines.
    const QString longDetail = QStringLiteral(
        "Vantro needs microphone access to listen to your voice, and it listens only while you dictate. "
        "Please click Allow in the system dialog, then come back here to continue the setup.");
    for (VantroLanguage language : allVantroLanguages) {
        SCOPED_TRACE(languageName(language));
        Screen screen(Step::accessibility, language);
        OnboardingView::Inputs inputs = screen.view->inputs();
        // Replaced directly in the inputs, as the product's own texts are not long enough to be
        // sure of a cut.
        inputs.presentation.detail = longDetail;
        screen.view->setInputs(inputs);
        const FittedText cut = screen.view->detailLabel()->fitted();
        // Must stop here on failure, because last() on an empty list is not allowed.
        ASSERT_EQ(cut.lines.size(), 2);
        // U+2026 is the ellipsis. It belongs to the fitted lines only; text() below still returns
        // the full sentence.
        EXPECT_TRUE(cut.lines.last().endsWith(QChar(0x2026)));
        EXPECT_EQ(screen.view->detailLabel()->text(), longDetail);
    }
}

TEST(OnboardingView, HeaderButtonsToggleTheLanguageAndSignOut)
{
    Screen screen(Step::accessibility, zh);
    QTest::mouseClick(screen.view->languageToggle(), Qt::LeftButton);
    QTest::mouseClick(screen.view->accountBadge(), Qt::LeftButton);
    // The list keeps the order of the presses, so this also shows that neither button runs the
    // other's callback.
    EXPECT_EQ(screen.calls, (QStringList { QStringLiteral("language"), QStringLiteral("logout") }));
    EXPECT_TRUE(screen.performed.empty());
}

// Only the accessibility step offers the shortcut editor, and only while the product flow says
// the shortcut is what is missing there; the link opens the editor and nothing else.
TEST(OnboardingView, TheShortcutLinkShowsOnTheAccessibilityStepWhenTheShortcutIsMissing)
{
    struct Case {
        const char* name;
        Step step;
        // What the host says in its inputs. The view shows the link when this is true and the step
        // is accessibility, so the last two cases offer it and still expect it hidden.
        bool offered;
        bool shown;
    };
    const Case cases[] = {
        { "accessibility, shortcut missing", Step::accessibility, true, true },
        { "accessibility, shortcut usable", Step::accessibility, false, false },
        { "microphone", Step::microphone, true, false },
        { "voice test", Step::voiceTest, true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnboardingView::Inputs inputs;
        inputs.offersShortcutEditor = c.offered;
        Screen screen(c.step, en, inputs);
        // The link exists on the other steps too and is just hidden there, which is why the lookup
        // must succeed in all cases.
        QAbstractButton* link = screen.find<QAbstractButton>(QStringLiteral("onboarding.change-shortcut"));
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->isVisible(), c.shown);
        if (!c.shown)
            continue;
        EXPECT_EQ(link->text(), QStringLiteral("Change Shortcut"));
        EXPECT_EQ(link->pos(), OnboardingView::shortcutLinkOrigin);
        // Between the card and the footnote, clear of both.
        EXPECT_GE(link->geometry().top(), OnboardingView::stepCardFrame.bottom());
        // QRect::bottom() is the last row inside the rectangle. With the card at 315 and 94 high
        // that is 408, and the footnote label starts at 447, so the link has to fit between them.
        EXPECT_LE(link->geometry().bottom(), OnboardingView::footnoteFrame.top());
        QTest::mouseClick(link, Qt::LeftButton);
        EXPECT_EQ(screen.calls, QStringList { QStringLiteral("shortcut") });
        EXPECT_TRUE(screen.performed.empty());
        // The pointer found earlier is used again after the switch: the link takes its new text in
        // place and is not replaced by another.
        screen.switchTo(zh);
        EXPECT_EQ(link->text(), QStringLiteral("更换快捷键"));
        test::saveWidgetScreenshot(
            &screen.root, QStringLiteral("OnboardingView-accessibility-change-shortcut"));
    }
}

TEST(OnboardingView, LanguageSwitchRetextsTheLiveScreen)
{
    Screen screen(Step::microphone, zh);
    EXPECT_EQ(screen.view->languageToggle()->text(), u"English");
    // Only the scope changes here; the presentation in the view is still the Chinese one.
    screen.scope->setLanguage(en);
    // Before the host hands over the English presentation the view's own texts are English.
    EXPECT_EQ(screen.view->languageToggle()->text(), u"中文");
    // The width also follows the scope at once. It has gone from the Chinese 442 to 430 before any
    // English detail has arrived.
    EXPECT_EQ(screen.view->detailLabel()->width(), 430);
    // The scope is English already, so what this adds is the English presentation, and the title
    // changes only now.
    screen.switchTo(en);
    EXPECT_EQ(screen.view->titleLabel()->text(), u"Allow Microphone Access");
    EXPECT_EQ(screen.view->detailLabel()->lineLimit(), 2);
    screen.switchTo(zh);
    EXPECT_EQ(screen.view->languageToggle()->text(), u"English");
    EXPECT_EQ(screen.view->titleLabel()->text(), u"允许使用麦克风");
    // Back at the first width, which shows that the switch works in both directions on one live
    // view.
    EXPECT_EQ(screen.view->detailLabel()->width(), 442);
}

TEST(OnboardingView, VoiceTestButtonAndStatusFollowTheEngineState)
{
    // An empty and a filled transcript, because listening shows "Listening…" until there are words
    // and then the words themselves.
    const TranscriptSnapshot empty {};
    const TranscriptSnapshot partial { QStringLiteral("你好 Vantro") };
    struct Case {
        const char* name;
        DictationState state;
        // The recognised text the host passes beside the state. It takes the place of "Test
        // succeeded" when the test has completed.
        std::optional<QString> result;
        const char16_t* chinese;
        const char16_t* english;
    };
    // nullptr texts stand for the card detail.
    const Case cases[] = {
        { "idle", DictationState::idle(), std::nullopt, nullptr, nullptr },
        { "starting", DictationState::starting(), std::nullopt, u"正在准备语音测试…",
            u"Preparing voice test…" },
        { "listening", DictationState::listening(empty), std::nullopt, u"正在聆听…", u"Listening…" },
        { "listening with text", DictationState::listening(partial), std::nullopt, u"你好 Vantro",
            u"你好 Vantro" },
        { "finalizing", DictationState::finalizing(partial), std::nullopt, u"正在完成最后一段…",
            u"Finishing the last segment…" },
        { "organizing", DictationState::organizing(), std::nullopt, u"正在整理表达…",
            u"Refining your words…" },
        { "inserting", DictationState::inserting(QStringLiteral("写入中的文字")), std::nullopt,
            u"写入中的文字", u"写入中的文字" },
        { "result fallback", DictationState::resultFallback(QStringLiteral("kept")), std::nullopt, u"kept",
            u"kept" },
        { "completed", DictationState::completed(), std::nullopt, u"测试成功", u"Test succeeded" },
        { "completed with result", DictationState::completed(), QStringLiteral("测试一下"), u"测试一下",
            u"测试一下" },
        { "failed", DictationState::failed(DictationFailure::serviceUnavailable), std::nullopt,
            u"可以重新测试", u"You can try again" },
        { "unavailable", DictationState::unavailable(DictationAvailability::sessionExpired), std::nullopt,
            u"语音服务暂不可用", u"Voice service is unavailable" },
    };
    for (const Case& c : cases) {
        for (VantroLanguage language : allVantroLanguages) {
            SCOPED_TRACE(std::string(c.name) + " " + languageName(language));
            OnboardingView::Inputs inputs;
            inputs.voiceTestState = c.state;
            inputs.voiceTestResultText = c.result;
            Screen screen(Step::voiceTest, language, inputs);
            const OnboardingPresentation& presentation = screen.view->inputs().presentation;
            QWidget* card = screen.find(QStringLiteral("onboarding.voice-test-result"));
            ASSERT_NE(card, nullptr);
            // A null Chinese text selects the card detail for both languages. Otherwise the
            // literal of the screen's language is expected; for recognised words the two literals
            // are equal.
            const QString expected = c.chinese == nullptr
                ? presentation.cardDetail
                : QString::fromUtf16(language == en ? c.english : c.chinese);
            // The description must equal the visible detail line checked below, so a screen reader
            // hears the same progress as the eye sees.
            EXPECT_EQ(card->accessibleDescription(), expected);
            // The title stays; the detail line shows the test's progress and its result, since
            // the test writes into no application.
            auto* actionCard = qobject_cast<OnboardingActionCard*>(card);
            ASSERT_NE(actionCard, nullptr);
            EXPECT_EQ(actionCard->titleLabel()->text(), presentation.cardTitle);
            EXPECT_EQ(actionCard->detailLabel()->text(), expected);

            // Completion is the one state that changes the button. In a failed or unavailable
            // state it keeps the presentation's wording and still skips the test.
            const bool completed = c.state.kind() == DictationState::Kind::completed;
            auto* button = screen.find<QAbstractButton>(QStringLiteral("onboarding.voice-test-action"));
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->text(),
                completed ? (language == en ? QStringLiteral("Next") : QStringLiteral("下一步"))
                          : presentation.primaryAction);
            // The callbacks only record, so the state stays the same between the two presses. Two
            // entries in the list show that a press runs once and that the button still works
            // after it.
            QTest::mouseClick(button, Qt::LeftButton);
            QTest::mouseClick(button, Qt::LeftButton);
            const QString expectedCall = completed ? QStringLiteral("complete") : QStringLiteral("skip");
            EXPECT_EQ(screen.calls, (QStringList { expectedCall, expectedCall })) << "each press runs once";
            EXPECT_TRUE(screen.performed.empty());
        }
    }
}

TEST(OnboardingView, AnUpdateThatChangesNothingOnTheCardKeepsItAndItsPress)
{
    Screen screen(Step::voiceTest, en);
    QWidget* card = screen.view->stepCard();
    auto* button = screen.find<QAbstractButton>(QStringLiteral("onboarding.voice-test-action"));
    // Pressed but not released. Qt reports a click on release and on the button that took the
    // press, so a card rebuilt in between would lose it.
    QTest::mousePress(button, Qt::LeftButton);
    OnboardingView::Inputs listening = screen.view->inputs();
    // Changes just the detail text, which the view must update on the card that is there.
    listening.voiceTestState = DictationState::listening({ QStringLiteral("hello") });
    screen.view->setInputs(listening);
    // Compares the widget's address: the same card, not an equal one.
    EXPECT_EQ(screen.view->stepCard(), card);
    EXPECT_EQ(card->accessibleDescription(), u"hello");
    QTest::mouseRelease(button, Qt::LeftButton);
    // The click arrives although the inputs changed while the button was held down.
    EXPECT_EQ(screen.calls, QStringList { QStringLiteral("skip") });

    // A completed test changes the button: the card is rebuilt with "Next", and the old one
    // leaves the screen at once.
    OnboardingView::Inputs completed = screen.view->inputs();
    completed.voiceTestState = DictationState::completed();
    screen.view->setInputs(completed);
    // From here on the old card serves only for this comparison of addresses; it must not be
    // dereferenced after the update.
    EXPECT_NE(screen.view->stepCard(), card);
    const QList<QAbstractButton*> buttons
        = screen.view->findChildren<QAbstractButton*>(QStringLiteral("onboarding.voice-test-action"));
    // The old card must have left the view's children by the time setInputs() returns. If it
    // waited there for a later deletion, two buttons with this name would be found.
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons[0]->text(), u"Next");
    QTest::mouseClick(buttons[0], Qt::LeftButton);
    // The earlier "skip" is still in the list, so only the last entry is looked at.
    EXPECT_EQ(screen.calls.last(), u"complete");
}

// Fault mended: the keycap names the configured shortcut, in Linux key names, instead of
// always reading "Fn".
TEST(OnboardingView, KeycapNamesTheConfiguredShortcut)
{
    // These are the two steps whose card is an action card with a keycap.
    for (Step step : { Step::voiceTest, Step::getStarted }) {
        for (VantroLanguage language : allVantroLanguages) {
            SCOPED_TRACE(std::string(debugName(step)) + " " + languageName(language));
            Screen fn(step, language);
            auto* fnCard = qobject_cast<OnboardingActionCard*>(fn.view->stepCard());
            ASSERT_NE(fnCard, nullptr);
            EXPECT_EQ(fnCard->keycap()->label(), u"Fn");
            EXPECT_EQ(fnCard->keycap()->caption().font.pixelSize(), 28) << "a lone key keeps its size";

            Screen combination(step, language, {}, controlAltSpace());
            auto* card = qobject_cast<OnboardingActionCard*>(combination.view->stepCard());
            ASSERT_NE(card, nullptr);
            EXPECT_EQ(card->keycap()->label(), u"Ctrl + Alt + Space");
            // One line, on a key that widens to hold it; the texts move right of it.
            const VantroLargeKeycap* keycap = card->keycap();
            EXPECT_EQ(keycap->height(), 52);
            EXPECT_GT(keycap->width(), 52);
            // Wider than the square key of 52, but limited, so that title and detail keep room
            // before the button.
            EXPECT_LE(keycap->width(), OnboardingActionCard::keycapMaximumWidth);
            EXPECT_LT(keycap->geometry().right(), card->titleLabel()->geometry().left());
            EXPECT_LT(keycap->geometry().right(), card->detailLabel()->geometry().left());
            // QRect::right() is the last column inside, so adding 1 gives the edge. The title must
            // reach exactly to the gap before the button: the wider key takes its room from the
            // texts and the button does not move.
            EXPECT_EQ(card->titleLabel()->geometry().right() + 1 + OnboardingActionCard::keycapGap,
                OnboardingActionCard::buttonFrame.left());
            const FittedText caption = keycap->caption();
            ASSERT_EQ(caption.lines.size(), 1) << caption.lines.join(u'|').toStdString();
            // The caption drops the spaces around the plus signs to save width, while label() and
            // the accessible name keep them.
            EXPECT_EQ(caption.lines[0], u"Ctrl+Alt+Space");
            // The font is measured on the unscaled key, so its size on screen is the product. For
            // example, 14 pixels at a scale of 0.7 would be 9.8 and pass.
            EXPECT_GE(caption.font.pixelSize() * keycap->options().scale, 9.5) << "legible once scaled";
            EXPECT_EQ(keycap->accessibleName(), VantroLargeKeycap::accessibilityLabel(language, QStringLiteral("Ctrl + Alt + Space")));
            // The caption inside the key's face (8 from either side of the unscaled key).
            const qreal face = keycap->width() / keycap->options().scale - 16;
            EXPECT_LE(QFontMetricsF(caption.font).horizontalAdvance(caption.lines[0]), face);
            // The card's texts are shown whole beside the wider key.
            for (const FittedLabel* text : { card->titleLabel(), card->detailLabel() })
                EXPECT_FALSE(text->fitted().lines.join(u' ').contains(QChar(0x2026))) << text->text().toStdString();
            // Just the voice test is checked for a screen detail that names the shortcut.
            if (step == Step::voiceTest)
                EXPECT_TRUE(combination.view->detailLabel()->text().contains(u"Ctrl + Alt + Space"));
            for (const ColorScheme scheme : { ColorScheme::light, ColorScheme::dark }) {
                // Forced on the view that is photographed, so one live screen gives both pictures
                // without being built again.
                Appearance::force(combination.view, scheme);
                test::saveWidgetScreenshot(combination.view,
                    QStringLiteral("onboarding-%1-ctrl-alt-space-%2-%3")
                        .arg(QLatin1StringView(debugName(step)), rawValue(language),
                            scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light")));
            }
        }
    }
}

TEST(OnboardingView, MessagesAppearBelowTheFootnoteInTheScreensLanguage)
{
    struct Case {
        const char* name;
        VantroLanguage language;
        // Input and expected text are kept as separate fields, though in the cases below they are
        // equal: the view passes a message through without translating it.
        QString message;
        QString shown;
    };
    const Case cases[] = {
        // The product flow's messages arrive in the screen's language and are shown as given.
        { "english message", en, QStringLiteral("We couldn't save onboarding completion. Please try again."),
            QStringLiteral("We couldn't save onboarding completion. Please try again.") },
        { "chinese on chinese", zh, QStringLiteral("无法保存引导完成状态，请稍后重试"),
            QStringLiteral("无法保存引导完成状态，请稍后重试") },
        { "other chinese on chinese", zh, QStringLiteral("服务暂时不可用，请稍后重试"),
            QStringLiteral("服务暂时不可用，请稍后重试") },
        // The view guesses at no message's meaning from its words.
        { "chinese on english", en, QStringLiteral("无法保存引导完成状态，请稍后重试"),
            QStringLiteral("无法保存引导完成状态，请稍后重试") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnboardingView::Inputs inputs;
        inputs.message = c.message;
        Screen screen(Step::getStarted, c.language, inputs);
        auto* message = screen.find<TextLabel>(QStringLiteral("onboarding.message"));
        ASSERT_NE(message, nullptr);
        // The search by name and the accessor must lead to the same label.
        EXPECT_EQ(message, screen.view->messageLabel());
        EXPECT_EQ(message->text(), c.shown);
        EXPECT_EQ(message->font(), VantroTheme::compactCaption());
        EXPECT_EQ(message->color(), VantroTheme::Palette::warning());
        // 12 below the footnote, which ends at 447 + 18 = 465, and aligned with it at x 229.
        EXPECT_EQ(message->geometry().topLeft(), QPoint(229, 477));
        EXPECT_EQ(message->width(), 430);
        // The height is only required to be positive, while the width is fixed at that of the
        // card.
        EXPECT_GT(message->height(), 0);
        EXPECT_TRUE(message->isVisible());
    }

    // The message goes when the flow clears it.
    OnboardingView::Inputs inputs;
    inputs.message = QStringLiteral("We couldn't save the voice test. Please try again.");
    Screen screen(Step::voiceTest, en, inputs);
    test::saveWidgetScreenshot(screen.view, QStringLiteral("onboarding-voiceTest-message-en"));
    // Read back from the view, because the local inputs hold no presentation; setting those would
    // blank the whole screen along with the message.
    inputs = screen.view->inputs();
    inputs.message.reset();
    screen.view->setInputs(inputs);
    // Null means that the label has left the view by the time setInputs() returns, matching the
    // screens that start without a message.
    EXPECT_EQ(screen.find(QStringLiteral("onboarding.message")), nullptr);
}

TEST(OnboardingView, DarkAppearanceScreenshots)
{
    // One step with the permission card and both steps with the action card, so each kind of card
    // is seen in dark colours.
    for (Step step : { Step::microphone, Step::voiceTest, Step::getStarted }) {
        for (VantroLanguage language : allVantroLanguages) {
            Screen screen(step, language);
            // Forced after the screen has been built and shown, so the live widgets have to take
            // on the new scheme. Setting it on the root reaches the view below it.
            Appearance::force(&screen.root, ColorScheme::dark);
            EXPECT_FALSE(test::saveWidgetScreenshot(screen.view,
                QStringLiteral("onboarding-%1-%2-dark")
                    .arg(QLatin1StringView(debugName(step)), rawValue(language)))
                             .isEmpty());
        }
    }
}

} // namespace
} // namespace vantro
