/*
 * Checks the status centre: where its parts stand, which of them show for a given setup state,
 * what its texts read in both languages, and which closure a click reaches. HomeFixture puts a
 * real ProductHomeView in a shown window with a LanguageScope and records what the view's closures
 * are asked. Tests push a HomePresentation in with setPresentation() and read the widgets back, or
 * click a widget and read the recorded calls. The closures change nothing themselves, so a new
 * state reaches the view only when a test passes a new presentation or switches the scope.
 */
#include "UI/ProductHomeView.h"
#include "Product/ProductPresentation.h"
#include "ScreenScreenshots.h"
#include "UI/LanguageScope.h"
#include "UI/SymbolTextButton.h"
#include "UI/TextLabel.h"
#include "UI/VantroLargeKeycap.h"
#include "UI/VantroModePicker.h"
#include "UI/VantroStatusLabel.h"
#include "UI/VantroStatusSettingsMenu.h"
#include "UI/VantroTheme.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>

namespace vantro {
namespace {

// Short names keep the state tables below readable as rows of ready and missing.
constexpr auto ready = ProductSetupState::ready;
constexpr auto missing = ProductSetupState::needsSetup;

// Goes through ProductPresentation::home(), so the headline, instruction and item states under
// test are the ones the product itself derives. The dictation state is a default-built one, and
// the keycap label is fixed to Fn.
HomePresentation homeFor(ProductPermissionSnapshot snapshot,
    VantroLanguage language = VantroLanguage::simplifiedChinese, DictationMode mode = DictationMode::smart)
{
    return ProductPresentation::home(
        snapshot, DictationState(), mode, QStringLiteral("Fn"), QString(), language);
}

// Replaces only the item list of an otherwise ready presentation, so a difference on screen comes
// from the items alone. The list may have any length, even none, which a permission snapshot with
// its fixed fields cannot express.
HomePresentation withItems(QList<ProductSetupState> states)
{
    HomePresentation presentation = homeFor({ ready, ready, ready, ready, true });
    presentation.items.clear();
    for (ProductSetupState state : states)
        presentation.items << StatusSpineItem { QStringLiteral("item"), state };
    return presentation;
}

// A status centre in a window with a language scope, recording what its actions were asked.
struct HomeFixture {
    // The closures capture this, so a fixture has to stay where it was built; each test keeps it
    // as a local variable.
    explicit HomeFixture(HomePresentation presentation = homeFor({ ready, ready, ready, ready, true }))
    {
        // The scope is on the window before the view is created under it, so the view is built
        // inside the scope and later setLanguage() calls act on a living view.
        scope = LanguageScope::apply(&window, VantroLanguage::simplifiedChinese);
        ProductHomeView::Actions actions;
        actions.setMode = [this](DictationMode mode) { modes.push_back(mode); };
        actions.showCustomAISettings = [this] { calls << QStringLiteral("customAI"); };
        actions.showDictionary = [this] { calls << QStringLiteral("dictionary"); };
        actions.showMembership = [this] { calls << QStringLiteral("membership"); };
        actions.showShortcutEditor = [this] { calls << QStringLiteral("shortcut"); };
        actions.repairPermissions = [this] { calls << QStringLiteral("repair"); };
        // A QCoro task starts at once and this body never suspends, so the call is recorded before
        // the click that caused it returns.
        actions.logout = [this]() -> QCoro::Task<> {
            calls << QStringLiteral("logout");
            co_return;
        };
        actions.toggleLanguage = [this] { calls << QStringLiteral("language"); };
        actions.showDocument
            = [this](VantroTextDocumentKind kind) { calls << QStringLiteral("document:") + rawValue(kind); };
        // The window owns the view as its Qt parent. The plain pointer kept here is valid as long
        // as the fixture and must not be deleted.
        home = new ProductHomeView(
            std::move(presentation), QStringLiteral("138****5678"), std::move(actions), {}, &window);
        window.resize(home->size());
        window.show();
        // ASSERT macros return from the enclosing function and cannot be used in a constructor, so
        // a window that is not exposed is reported here and the test goes on.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Searches the whole tree below the view and gives null when the name is absent or belongs to
    // another type. Callers that only ask about presence have to handle the null.
    template <typename T = QWidget> T* named(const QString& name) const { return home->findChild<T*>(name); }

    QWidget window;
    LanguageScope* scope = nullptr;
    ProductHomeView* home = nullptr;
    std::vector<DictationMode> modes;
    QStringList calls;
};

// Positions are in the view's own 720 by 560 coordinates. The last part repeats the headline check
// in English, where the same 400 points have to hold a longer text.
TEST(ProductHomeView, PlacesEveryElementAtItsPoint)
{
    HomeFixture f;
    ProductHomeView* home = f.home;
    EXPECT_EQ(home->objectName(), u"home.screen");
    EXPECT_EQ(home->size(), QSize(720, 560));
    EXPECT_EQ(home->languageToggle()->objectName(), u"home.language");
    EXPECT_EQ(home->languageToggle()->geometry(), QRect(634, 16, 63, 20));
    EXPECT_EQ(home->accountControl()->objectName(), u"home.logout");
    EXPECT_EQ(home->accountControl()->geometry(), QRect(509, 79, 150, 20));
    EXPECT_EQ(home->accountControl()->text(), u"138****5678");
    EXPECT_EQ(home->statusLabel()->pos(), QPoint(59, 138));
    EXPECT_EQ(home->headline()->geometry().topLeft(), QPoint(59, 169));
    EXPECT_EQ(home->headline()->width(), 400);
    EXPECT_TRUE(home->headline()->isHeading());
    EXPECT_EQ(home->instruction()->geometry().topLeft(), QPoint(59, 222));
    EXPECT_EQ(home->keycap()->pos(), QPoint(59, 302));
    EXPECT_EQ(home->keycap()->label(), u"Fn");
    EXPECT_EQ(home->keycap()->width(), home->keycap()->sizeHint().width()) << "held at its ideal width";
    EXPECT_EQ(home->modePicker()->objectName(), u"home.mode-picker");
    EXPECT_EQ(home->modePicker()->geometry(), QRect(QPoint(59, 436), VantroModePicker::pickerSize));
    EXPECT_EQ(home->modeNote()->geometry(), QRect(59, 498, 400, 16));
    EXPECT_TRUE(home->modeNote()->isSingleLine());
    EXPECT_EQ(home->settingsMenu()->pos(), QPoint(509, 189));
    EXPECT_EQ(home->usageSummary()->pos(), QPoint(509, 382));
    EXPECT_EQ(home->usageSummary()->objectName(), u"billing.usage-summary.placeholder");
    EXPECT_EQ(home->headline()->font().pixelSize(), VantroTheme::headline().pixelSize());
    EXPECT_EQ(home->headline()->text(), u"随时说 直接写");
    EXPECT_EQ(home->instruction()->text(), u"在任意输入框按下快捷键开始说话");

    // The English headline is wider in the interface font: it shrinks until it fits whole.
    f.scope->setLanguage(VantroLanguage::english);
    // The headline text arrives with the presentation, not from the scope, so switching the scope
    // alone would leave it in Chinese. Both have to change together.
    home->setPresentation(homeFor({ ready, ready, ready, ready, true }, VantroLanguage::english));
    EXPECT_EQ(home->headline()->text(), u"Speak Anytime, Write Directly");
    // Equal displayed and full texts mean that nothing was elided, so the fit has to come from the
    // smaller font checked next.
    EXPECT_EQ(home->headline()->displayedText(), home->headline()->text());
    EXPECT_LT(home->headline()->font().pixelSize(), VantroTheme::headline().pixelSize());
    EXPECT_LE(QFontMetricsF(home->headline()->font()).horizontalAdvance(home->headline()->text()), 400);
}

// The items go by position: microphone, accessibility, hot key, voice test. Readiness looks at the
// items that are present, while the two rows look at the first three positions.
struct ReadinessCase {
    const char* name;
    QList<ProductSetupState> items;
    bool ready;
    bool microphoneRow;
    bool accessibilityRow;
};

TEST(ProductHomeView, ReadinessAndRowRules)
{
    // Take { missing }: the first item asks for the microphone row, and the absent second and
    // third count as missing, which brings the accessibility row. With { ready, ready } the third
    // is absent too, but the list counts as ready and the container of the rows is hidden, so no
    // row shows.
    const ReadinessCase cases[] = {
        { "all ready", { ready, ready, ready, ready }, true, false, false },
        { "empty list counts as ready", {}, true, false, false },
        { "only the voice test: no rows", { ready, ready, ready, missing }, false, false, false },
        { "microphone alone", { missing, ready, ready, ready }, false, true, false },
        { "hot key alone is the accessibility row", { ready, ready, missing, ready }, false, false, true },
        { "accessibility alone", { ready, missing, ready, ready }, false, false, true },
        { "both", { missing, missing, missing, ready }, false, true, true },
        // Absent items count as needing setup for the rows (not for readiness).
        { "one item", { missing }, false, true, true },
        { "two items", { ready, missing }, false, false, true },
        { "short list all ready", { ready, ready }, true, false, false },
    };
    // One view runs through all cases in turn, so a widget left visible or hidden by the case
    // before would fail here.
    HomeFixture f;
    for (const ReadinessCase& c : cases) {
        SCOPED_TRACE(c.name);
        f.home->setPresentation(withItems(c.items));
        EXPECT_EQ(ProductHomeView::isReady(f.home->presentation()), c.ready);
        // The keycap, picker and note stand against the footer and setup rows: one group shows
        // exactly when the other does not.
        EXPECT_EQ(f.home->keycap()->isVisible(), c.ready);
        EXPECT_EQ(f.home->modePicker()->isVisible(), c.ready);
        EXPECT_EQ(f.home->modeNote()->isVisible(), c.ready);
        EXPECT_EQ(f.home->setupFooter()->isVisible(), !c.ready);
        EXPECT_EQ(f.home->setupRows()->isVisible(), !c.ready);
        EXPECT_EQ(f.home->setupRows()->objectName(), u"home.setup-rows");
        EXPECT_EQ(f.home->setupRows()->pos(), QPoint(59, 280));
        const auto shown = [&](const char* name) {
            QWidget* row = f.named(QString::fromUtf8(name));
            // isVisibleTo() counts every hidden parent up to the view, so a row inside a hidden
            // container is not shown even if it was never hidden itself. A row that does not exist
            // counts as not shown.
            return row != nullptr && row->isVisibleTo(f.home);
        };
        EXPECT_EQ(shown("home.setup.microphone"), c.microphoneRow);
        EXPECT_EQ(shown("home.setup.accessibility"), c.accessibilityRow);
        // The dot has just two colours here: a missing voice test alone turns it to the error
        // colour although no row appears for it.
        EXPECT_EQ(f.home->statusLabel()->dotColor(),
            c.ready ? VantroTheme::Palette::success() : VantroTheme::Palette::error());
    }
    // Two rows stand 28 apart, microphone first.
    f.home->setPresentation(withItems({ missing, missing, missing, ready }));
    QWidget* microphone = f.named(QStringLiteral("home.setup.microphone"));
    QWidget* accessibility = f.named(QStringLiteral("home.setup.accessibility"));
    ASSERT_TRUE(microphone && accessibility);
    // Row positions are relative to the container at (59, 280), so the first row stands at 0 and
    // not at 280.
    EXPECT_EQ(microphone->y(), 0);
    EXPECT_EQ(accessibility->y(), microphone->height() + 28);
    // The footer starts at the same point as the mode note, (59, 498). They can share it because
    // readiness shows one and hides the other.
    EXPECT_EQ(f.home->setupFooter()->geometry(), QRect(59, 498, 420, 36));
}

// Both row buttons and the footer's check lead to the same closure, which gets no hint of which
// button was pressed. Three clicks must therefore leave three equal entries.
TEST(ProductHomeView, EverySetupButtonAsksForTheRepair)
{
    HomeFixture f(homeFor({ missing, missing, missing, ready }));
    QTest::mouseClick(
        f.named<QAbstractButton>(QStringLiteral("home.setup.microphone.action")), Qt::LeftButton);
    QTest::mouseClick(
        f.named<QAbstractButton>(QStringLiteral("home.setup.accessibility.action")), Qt::LeftButton);
    QTest::mouseClick(f.named<QAbstractButton>(QStringLiteral("home.setup-footer.check")), Qt::LeftButton);
    EXPECT_EQ(f.calls, QStringList({ "repair", "repair", "repair" }));
    EXPECT_EQ(f.named<QAbstractButton>(QStringLiteral("home.setup.microphone.action"))->height(), 40);
}

// The picker is driven by the presentation alone. A click only asks, and the selection moves when
// a presentation with the new mode comes back.
TEST(ProductHomeView, ModePickerShowsTheModeInForce)
{
    HomeFixture f;
    // These pointers are used across several setPresentation() calls, so the view has to update
    // its options in place; rebuilding them would leave the pointers dangling.
    ModePickerOption* smart = f.home->modePicker()->option(DictationMode::smart);
    ModePickerOption* verbatim = f.home->modePicker()->option(DictationMode::verbatim);
    ASSERT_TRUE(smart->isSelected());

    // A choice the product flow refuses leaves the picker on the mode in force.
    QTest::mouseClick(verbatim, Qt::LeftButton);
    // The fixture's setMode only records the request and sends no presentation back, which to the
    // picker looks the same as a refusal.
    EXPECT_EQ(f.modes, std::vector<DictationMode>({ DictationMode::verbatim }));
    EXPECT_TRUE(smart->isSelected());
    EXPECT_FALSE(verbatim->isSelected());

    // Accepted, it comes back through the presentation.
    f.home->setPresentation(homeFor(
        { ready, ready, ready, ready, true }, VantroLanguage::simplifiedChinese, DictationMode::verbatim));
    EXPECT_TRUE(verbatim->isSelected());
    EXPECT_EQ(f.modes.size(), 1u) << "a change from outside calls nothing";

    // Choosing the selected option still asks.
    QTest::mouseClick(verbatim, Qt::LeftButton);
    // The count goes from 1 to 2 although verbatim is already in force: the view does not filter
    // out a choice that changes nothing.
    EXPECT_EQ(f.modes.size(), 2u);
    EXPECT_EQ(f.modes.back(), DictationMode::verbatim);

    // While a dictation runs the picker does not respond; keycap and note stay.
    HomePresentation busy = homeFor({ ready, ready, ready, ready, true });
    // This presentation also carries the default smart mode, so the click on verbatim below would
    // be a real change. The count staying at 2 shows that the disabled picker swallowed it.
    busy.modeSelectionEnabled = false;
    f.home->setPresentation(busy);
    QTest::mouseClick(verbatim, Qt::LeftButton);
    EXPECT_EQ(f.modes.size(), 2u);
    EXPECT_FALSE(f.home->modePicker()->isEnabled());
    EXPECT_TRUE(f.home->keycap()->isVisible());
    EXPECT_TRUE(f.home->modeNote()->isVisible());
}

// Clicks each control once or twice and compares one ordered list, so a missing call, an extra
// call and a swapped closure all fail the same check.
TEST(ProductHomeView, ActionsReachTheirClosures)
{
    HomeFixture f;
    QTest::mouseClick(f.home->languageToggle(), Qt::LeftButton);
    // The account control starts a sign-out on every click.
    QTest::mouseClick(f.home->accountControl(), Qt::LeftButton);
    // The point lies 5 pixels from the right end of the 150 by 20 control, so the whole rectangle
    // has to respond and not just its left part.
    QTest::mouseClick(f.home->accountControl(), Qt::LeftButton, {}, QPoint(145, 10));
    for (QAbstractButton* row : f.home->settingsMenu()->rows())
        QTest::mouseClick(row, Qt::LeftButton);
    // The last four entries follow the order of the menu's rows. No entry for the membership may
    // appear, since none of these controls asks for it.
    EXPECT_EQ(f.calls,
        QStringList(
            { "language", "logout", "logout", "customAI", "shortcut", "dictionary", "document:about" }));
}

struct TextCase {
    QString objectName;
    QString chinese;
    QString english;
};

// The presentation is set once, in Chinese, and never replaced. Every text checked here therefore
// has to follow the scope by itself.
TEST(ProductHomeView, TextsInBothLanguagesSwitchLive)
{
    HomeFixture f(homeFor({ missing, missing, ready, ready }));
    const TextCase cases[] = {
        { "home.setup.microphone.title", "麦克风配置", "Microphone Setup" },
        { "home.setup.microphone.action", "授权麦克风", "Allow Microphone" },
        { "home.setup.microphone.detail", "麦克风权限用来收听语音", "For voice recognition" },
        { "home.setup.accessibility.title", "辅助功能配置", "Accessibility Setup" },
        { "home.setup.accessibility.action", "授权辅助功能", "Allow Accessibility" },
        { "home.setup.accessibility.detail", "辅助功能权限用来输入文字", "For inserting recognized text" },
        { "home.setup-footer.check", "检查配置", "Check Configuration" },
    };
    // Reads a text whether the widget is a label or a button. For a missing widget it returns a
    // string holding the name, so the comparison fails with a readable message and no null pointer
    // is used.
    const auto textOf = [&](const QString& name) {
        QWidget* widget = f.named(name);
        if (auto* label = qobject_cast<QLabel*>(widget))
            return label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            return button->text();
        return QStringLiteral("<missing %1>").arg(name);
    };
    for (VantroLanguage language : allVantroLanguages) {
        f.scope->setLanguage(language);
        const bool english = language == VantroLanguage::english;
        EXPECT_EQ(f.home->languageToggle()->text(), english ? u"中文" : u"English")
            << "names the other language";
        EXPECT_EQ(f.home->modeNote()->text(),
            english ? u"Smart Format uses AI to refine spoken content based on context"
                    : u"智能整理可通过大模型将所说内容根据语境将文字内容进行适当调整");
        QStringList footer;
        // The sentence is split into two labels around the button. findChildren() returns them in
        // child order, so comparing lists also checks that the halves come in reading order.
        for (auto* label : f.home->setupFooter()->findChildren<TextLabel*>())
            footer << label->text();
        EXPECT_EQ(footer,
            english ? QStringList({ "If already configured, click", "for the latest status." })
                    : QStringList({ "如果已配置可点击", "获取最新配置信息。" }));
        for (const TextCase& c : cases)
            EXPECT_EQ(textOf(c.objectName), english ? c.english : c.chinese) << c.objectName.toStdString();
    }
}

// Saves pictures for viewing and compares nothing. The three states cover the ready layout, both
// setup rows, and the voice test case in which no row shows.
TEST(ProductHomeView, Screenshots)
{
    struct State {
        const char* name;
        ProductPermissionSnapshot snapshot;
    };
    const State states[] = {
        { "home-ready", { ready, ready, ready, ready, true } },
        { "home-setup", { missing, missing, ready, ready, true } },
        { "home-setup-voice-test", { ready, ready, ready, missing, true } },
    };
    for (const State& state : states) {
        test::saveScreenScreenshots(QString::fromUtf8(state.name), [&](QWidget* host) {
            // The language is read from the host, so each view is built with a presentation
            // matching the scope it is shown in. The closures stay empty because nothing is
            // clicked.
            return new ProductHomeView(homeFor(state.snapshot, LanguageScope::languageOf(host)),
                QStringLiteral("138****5678"), {}, {}, host);
        });
    }
}

} // namespace
} // namespace vantro
