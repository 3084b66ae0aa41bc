/*
 * Tests the update window in layers: the view for a given phase, the controller that puts such
 * views into one reused window, and the coordinator that produces the phases. Data flows from the
 * coordinator's phase through present() into the view, and button presses flow back to the
 * coordinator as a choice, a cancelled offer or a termination. The view tests build phases by hand
 * with phaseOf(); several controller tests drive a real coordinator through its steps.
 * WindowFixture holds the dictation state and language that the callbacks read at the time of the
 * call, so a test changes them simply by assignment.
 */
#include "Platform/Display/FakeFocusedScreenLocator.h"
#include "UI/Appearance.h"
#include "UI/LanguageScope.h"
#include "UI/Updates/SoftwareUpdateView.h"
#include "UI/Updates/SoftwareUpdateWindowController.h"
#include "Updates/SoftwareUpdateCoordinator.h"

#include "support/WidgetScreenshot.h"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace vantro {
namespace {

using Kind = SoftwareUpdatePhase::Kind;

// A required item names build 210 in its requirement, the same number as its own build. The
// download size and notes are fixed, so the pictures stay comparable between runs.
SoftwareUpdateItem item(bool required)
{
    SoftwareUpdateItem value;
    value.version = QStringLiteral("2.1");
    value.build = QStringLiteral("210");
    value.displaySize = QStringLiteral("15.7 MB");
    // Each note carries both languages, Chinese before the bar and English after it. A view has to
    // show only the half for its language.
    value.releaseNotes = { QStringLiteral("修复若干问题|Fixed several issues"),
        QStringLiteral("更快的识别|Faster recognition"), QStringLiteral("新的快捷键|New shortcuts"),
        QStringLiteral("界面细节|Interface polish") };
    value.requirement
        = required ? SoftwareUpdateRequirement::required(210) : SoftwareUpdateRequirement::regular();
    return value;
}

// Makes a phase directly, without the coordinator, so that a test can show a state without walking
// the steps that lead to it.
SoftwareUpdatePhase phaseOf(Kind kind, bool required)
{
    switch (kind) {
    case Kind::available:
        return SoftwareUpdatePhase::available(item(required));
    case Kind::downloading:
        return SoftwareUpdatePhase::downloading(item(required), 0.42);
    case Kind::ready:
        return SoftwareUpdatePhase::ready(item(required));
    case Kind::failed:
        return SoftwareUpdatePhase::failed(item(required), SoftwareUpdateFailure::download);
    case Kind::installing:
        return SoftwareUpdatePhase::installing(item(required));
    case Kind::checking:
        return SoftwareUpdatePhase::checking(item(required));
    }
    // Reached only for a value outside the kinds listed above.
    return SoftwareUpdatePhase::available(item(required));
}

TEST(SoftwareUpdateViewTest, ButtonsFollowTheContentAndScreenshotsOfEveryState)
{
    struct Case {
        Kind kind;
        bool required;
        const char* name;
        int primaryWidth;
        bool secondaryShown;
        bool primaryEnabled;
        bool notesShown;
    };
    // The primary button is wider only when the update is ready, where its text is longest.
    // Downloading, installing and checking switch it off, and installing also hides the secondary
    // one.
    const Case cases[] = {
        { Kind::available, false, "available", 116, true, true, true },
        { Kind::available, true, "available-required", 116, true, true, true },
        { Kind::downloading, false, "downloading", 116, true, false, false },
        { Kind::ready, false, "ready", 154, true, true, false },
        { Kind::ready, true, "ready-required", 154, true, true, false },
        { Kind::failed, false, "failed", 116, true, true, false },
        { Kind::failed, true, "failed-required", 116, true, true, false },
        { Kind::installing, false, "installing", 116, false, false, false },
        { Kind::checking, true, "checking-required", 116, true, false, false },
    };
    // Each case runs in each language and both appearances, so the expected button widths must
    // hold for the texts of both languages.
    for (const Case& c : cases) {
        for (VantroLanguage language : allVantroLanguages) {
            for (ColorScheme scheme : { ColorScheme::light, ColorScheme::dark }) {
                const QString name
                    = QStringLiteral("software-update-%1-%2-%3")
                          .arg(QLatin1String(c.name), rawValue(language),
                              scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light"));
                SCOPED_TRACE(name.toStdString());
                QWidget host;
                host.setFixedSize(SoftwareUpdateView::viewSize);
                LanguageScope::apply(&host, language);
                Appearance::force(&host, scheme);
                auto* view = new SoftwareUpdateView(phaseOf(c.kind, c.required), 15'700'000, {}, {}, &host);
                EXPECT_EQ(view->objectName(), QStringLiteral("software-update.window"));
                EXPECT_EQ(view->primaryButton()->width(), c.primaryWidth);
                // QRect::right() is the last pixel inside, so 1 is added to get the edge. The
                // button grows to the left from 528: it starts at 412 when 116 wide and at 374
                // when 154 wide.
                EXPECT_EQ(view->primaryButton()->geometry().right() + 1, 528);
                EXPECT_EQ(view->primaryButton()->isEnabled(), c.primaryEnabled);
                // The host is not shown here, so isVisible() would be false for everything.
                // isVisibleTo() tells whether the button would appear together with the view.
                EXPECT_EQ(view->secondaryButton()->isVisibleTo(view), c.secondaryShown);
                EXPECT_EQ(view->primaryButton()->text(), view->content().primaryActionTitle);
                const auto* notes = view->findChild<QScrollArea*>(QStringLiteral("software-update.notes"));
                ASSERT_NE(notes, nullptr);
                EXPECT_EQ(notes->isVisibleTo(view), c.notesShown);
                if (c.notesShown) {
                    QStringList shown;
                    for (const QLabel* label : notes->widget()->findChildren<QLabel*>())
                        shown << label->text();
                    // Compares order as well as text, so the labels must be created in the order
                    // of the lines.
                    EXPECT_EQ(shown, view->content().lines);
                }
                EXPECT_FALSE(test::saveWidgetScreenshot(&host, name).isEmpty());
            }
        }
    }
}

// The notes scroll only when they are longer than their room, and the window draws no
// decoration that looks like window buttons in its top corner.
TEST(SoftwareUpdateViewTest, NotesScrollOnlyWhenLongAndTheCornerIsPlain)
{
    struct Case {
        const char* name;
        int notes;
        bool scrolls;
    };
    // The limit lies between one and four notes: the usual item from item() already has to scroll.
    const Case cases[] = { { "one-note", 1, false }, { "four-notes", 4, true }, { "nine-notes", 9, true } };
    for (const Case& c : cases) {
        for (ColorScheme scheme : { ColorScheme::light, ColorScheme::dark }) {
            SCOPED_TRACE(c.name);
            QWidget host;
            host.setFixedSize(SoftwareUpdateView::viewSize);
            LanguageScope::apply(&host, VantroLanguage::english);
            Appearance::force(&host, scheme);
            SoftwareUpdateItem update = item(false);
            // Drops the four standard notes so that the count comes from the case alone.
            update.releaseNotes.clear();
            for (int index = 0; index < c.notes; ++index)
                update.releaseNotes << QStringLiteral("改进 %1|Improvement %1").arg(index + 1);
            auto* view = new SoftwareUpdateView(SoftwareUpdatePhase::available(update), 0, {}, {}, &host);
            // Really shown, unlike in the test above, because the scroll bar's isVisible() is true
            // only inside a visible window.
            host.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
            const auto* notes = view->findChild<QScrollArea*>(QStringLiteral("software-update.notes"));
            ASSERT_NE(notes, nullptr);
            EXPECT_EQ(notes->verticalScrollBar()->isVisible(), c.scrolls);
            const QImage image = host.grab().toImage();
            // Taken from the same strip above the three test points, so the check needs no fixed
            // colour and holds in light and dark.
            const QColor base = image.pixelColor(60, 12);
            // Three points in a row where round window buttons would sit. A single drawn dot makes
            // its pixel differ from the base colour.
            for (const QPoint point : { QPoint(24, 26), QPoint(44, 26), QPoint(64, 26) })
                EXPECT_EQ(image.pixelColor(point), base) << point.x();
            EXPECT_FALSE(test::saveWidgetScreenshot(&host,
                QStringLiteral("software-update-%1-en-%2")
                    .arg(QLatin1String(c.name), scheme == ColorScheme::dark ? "dark" : "light"))
                             .isEmpty());
        }
    }
}

TEST(SoftwareUpdateViewTest, LanguageSwitchRetextsTheShownView)
{
    QWidget host;
    LanguageScope* scope = LanguageScope::apply(&host, VantroLanguage::simplifiedChinese);
    // The phase stays the same throughout, so only the language change can alter the button texts
    // below.
    auto* view = new SoftwareUpdateView(phaseOf(Kind::ready, false), 0, {}, {}, &host);
    EXPECT_EQ(view->primaryButton()->text(), QStringLiteral("安装并重新启动"));
    scope->setLanguage(VantroLanguage::english);
    EXPECT_EQ(view->primaryButton()->text(), QStringLiteral("Install and Restart"));
    EXPECT_EQ(view->secondaryButton()->text(), QStringLiteral("Install Later"));
}

// The coordinator and controllers get lambdas that read these members when called, not copies.
// Assigning live or language therefore takes effect at the next call.
struct WindowFixture : ::testing::Test {
    int terminations = 0;
    int retries = 0;
    DictationState live = DictationState::idle();
    VantroLanguage language = VantroLanguage::simplifiedChinese;
    std::shared_ptr<SoftwareUpdateCoordinator> coordinator = std::make_shared<SoftwareUpdateCoordinator>(
        [this] { ++retries; }, [this] { ++terminations; }, [this] { return live; });
    std::vector<SoftwareUpdateChoice> choices;

    // Tests that look at window visibility or focus pass true for ordersWindow; those that only
    // read texts and click buttons pass false. The last callback reports a running dictation,
    // during which the window must not take the focus.
    std::unique_ptr<SoftwareUpdateWindowController> controller(bool ordersWindow)
    {
        return std::make_unique<SoftwareUpdateWindowController>(
            coordinator, [this] { return language; }, ordersWindow,
            [this] { return !SoftwareUpdateCoordinator::isIdle(live); });
    }
    // Needs a window, which exists only after the first present() with a phase. Fetch the view
    // again after each present(), since the content may have been replaced.
    SoftwareUpdateView* shownView(SoftwareUpdateWindowController& c)
    {
        return qobject_cast<SoftwareUpdateView*>(c.window()->content());
    }
};

TEST_F(WindowFixture, WindowIsCreatedOnTheFirstPhaseHiddenWhenNoneAndReused)
{
    auto c = controller(true);
    // With nothing to show, no window is created; creation waits for the first real phase.
    c->present(std::nullopt);
    EXPECT_EQ(c->window(), nullptr);

    c->present(phaseOf(Kind::available, false));
    ASSERT_NE(c->window(), nullptr);
    FloatingWindow* window = c->window();
    EXPECT_EQ(window->size(), SoftwareUpdateWindowController::windowSize);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint));

    c->present(std::nullopt);
    EXPECT_FALSE(window->isVisible());
    c->present(phaseOf(Kind::ready, false));
    // The same pointer proves that the hidden window was used again and not replaced by a new one.
    EXPECT_EQ(c->window(), window);
    EXPECT_TRUE(window->isVisible());
}

// The window appears in the middle of the screen that holds the focus (the second one here),
// and stays where the user drags it while it is up.
TEST_F(WindowFixture, AppearsCentredOnTheFocusedScreen)
{
    // The screen begins at (1280, 24), so a window centred by size alone would land on the wrong
    // one. Its centre is (2239, 551), as QRect rounds down.
    const QRect second(1280, 24, 1920, 1056);
    auto window = std::make_unique<FloatingWindow>(SoftwareUpdateWindowController::windowSize, QStringLiteral("software-update.panel"));
    window->setScreenLocator(std::make_shared<FakeFocusedScreenLocator>(second));
    // The pointer is taken before ownership moves to the controller. It stays valid as long as the
    // controller keeps the window.
    FloatingWindow* shown = window.get();
    SoftwareUpdateWindowController c(coordinator, [this] { return language; }, true, {}, std::move(window));
    c.present(phaseOf(Kind::available, false));
    EXPECT_EQ(shown->geometry().center(), second.center());
    // Stands in for a drag by the user, so that a second centring would be noticed.
    shown->move(shown->pos() + QPoint(30, 40));
    const QPoint dragged = shown->pos();
    c.present(phaseOf(Kind::downloading, false));
    EXPECT_EQ(shown->pos(), dragged) << "a later phase keeps the window where it is";
}

TEST_F(WindowFixture, SecondaryButtonTable)
{
    struct Case {
        Kind kind;
        bool required;
        bool clears; // the regular actions end the offer
        int terminations;
    };
    // A regular update's secondary button ends the offer and a required one's ends the
    // application. While installing it does neither, whichever kind of update it is.
    const Case cases[] = {
        { Kind::available, false, true, 0 },
        { Kind::downloading, false, true, 0 },
        { Kind::ready, false, true, 0 },
        { Kind::failed, false, true, 0 },
        { Kind::installing, false, false, 0 },
        { Kind::available, true, false, 1 },
        { Kind::downloading, true, false, 1 },
        { Kind::ready, true, false, 1 },
        { Kind::failed, true, false, 1 },
        { Kind::installing, true, false, 0 },
        { Kind::checking, true, false, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.kind)) + (c.required ? " required" : " regular"));
        terminations = 0;
        // Each case starts with a new offer, because the cases share one coordinator and the
        // earlier ones leave it in different states.
        coordinator->present(item(c.required), [](SoftwareUpdateChoice) {});
        // Ready, failed, installing and checking are all reached through a download, so every case
        // but the first state starts one.
        if (c.kind != Kind::available)
            coordinator->downloadDidStart([] {});
        if (c.kind == Kind::ready)
            coordinator->readyToInstall([](SoftwareUpdateChoice) {});
        if (c.kind == Kind::failed)
            coordinator->failed(SoftwareUpdateFailure::download, [] {});
        if (c.kind == Kind::installing)
            coordinator->markInstalling();
        // Checking is reached only by way of a failure: the download fails and is then retried.
        if (c.kind == Kind::checking) {
            coordinator->failed(SoftwareUpdateFailure::download, [] {});
            coordinator->retry();
        }
        // Stops if the steps above led elsewhere, as the button would then be tested in the wrong
        // state.
        ASSERT_EQ(coordinator->phase()->kind, c.kind);
        SoftwareUpdateWindowController::performSecondary(*coordinator, *coordinator->phase());
        // An offer that has ended leaves no phase, so clears is compared with the absence of one.
        EXPECT_EQ(!coordinator->phase().has_value(), c.clears);
        // Dictation is idle in this test, so a termination is carried out at once and can be
        // counted here.
        EXPECT_EQ(terminations, c.terminations);
    }
}

TEST_F(WindowFixture, ButtonsAnswerTheCoordinatorOnceAndNothingAfterItIsGone)
{
    auto c = controller(false);
    coordinator->present(item(false), [this](SoftwareUpdateChoice choice) { choices.push_back(choice); });
    c->present(coordinator->phase());
    SoftwareUpdateView* view = shownView(*c);
    QTest::mouseClick(view->primaryButton(), Qt::LeftButton);
    QTest::mouseClick(view->primaryButton(), Qt::LeftButton);
    // Two clicks on the same button but only one answer: the coordinator accepts the first choice
    // and ignores the second.
    EXPECT_EQ(choices, std::vector { SoftwareUpdateChoice::install });

    coordinator->present(item(true), [](SoftwareUpdateChoice) {});
    c->present(coordinator->phase());
    view = shownView(*c);
    // From here a dictation is running, so ending the application has to wait for it.
    live = DictationState::listening({});
    QTest::mouseClick(view->secondaryButton(), Qt::LeftButton);
    QTest::mouseClick(view->secondaryButton(), Qt::LeftButton);
    EXPECT_EQ(terminations, 0);
    coordinator->updateDictationState(DictationState::completed());
    // The termination asked for during dictation happens once it is completed, and the two clicks
    // together cause only one.
    EXPECT_EQ(terminations, 1);

    // The view outlives the coordinator: its buttons then do nothing.
    auto orphan = std::make_unique<SoftwareUpdateView>(
        *coordinator->phase(), 0, [] {}, [] {});
    c.reset();
    coordinator.reset();
}

TEST_F(WindowFixture, FocusIsTakenOnlyWhenTheWindowAppearsOrTheCaseChangesAndNeverDuringDictation)
{
    int activations = 0;
    auto c = std::make_unique<SoftwareUpdateWindowController>(
        coordinator, [this] { return language; }, true,
        [this] { return !SoftwareUpdateCoordinator::isIdle(live); }, nullptr,
        [&](QWidget& window) {
            ++activations;
            // This callback takes the place of the usual activation, so it has to show the window
            // itself.
            window.show();
        });
    coordinator->present(item(false), [](SoftwareUpdateChoice) {});
    // Set before the first present(), so the window first appears in the middle of a dictation.
    live = DictationState::listening({});
    c->present(coordinator->phase());
    EXPECT_TRUE(c->window()->isVisible()) << "shown where the user can see it";
    EXPECT_EQ(activations, 0) << "but the focus stays in the user's field";
    // The attribute may be set only for that one quiet show. Left on, it would keep later shows
    // from taking the focus as well.
    EXPECT_FALSE(c->window()->testAttribute(Qt::WA_ShowWithoutActivating));

    live = DictationState::idle();
    coordinator->downloadDidStart([] {});
    // Two things have changed since the last call: dictation is over and the kind went from
    // available to downloading.
    c->present(coordinator->phase());
    EXPECT_EQ(activations, 1) << "a new case brings the window forward";

    const QPoint position = c->window()->pos();
    // Ten, twenty and thirty of 100 change the progress but not the kind, so they count as the
    // same case.
    for (std::uint64_t received : { 10, 20, 30 }) {
        coordinator->downloadDidProgress(received, 100);
        c->present(coordinator->phase());
    }
    EXPECT_EQ(activations, 1) << "a progress report never takes the focus";
    EXPECT_EQ(c->window()->pos(), position);

    coordinator->readyToInstall([](SoftwareUpdateChoice) {});
    c->present(coordinator->phase());
    // Downloading became ready, a change of kind, so the count goes from 1 to 2.
    EXPECT_EQ(activations, 2);
    c->present(std::nullopt);
    // The phase is the same as before, but the window was hidden in between, so this counts as a
    // new appearance.
    c->present(coordinator->phase());
    EXPECT_EQ(activations, 3) << "appearing again brings it forward";

    // A press refused for the update brings the shown window up again, without the focus.
    c->window()->hide();
    c->requestAttention();
    EXPECT_TRUE(c->window()->isVisible());
    EXPECT_EQ(activations, 3);
    // With no phase presented, requestAttention() must leave the window hidden, although the
    // window object still exists.
    c->present(std::nullopt);
    c->requestAttention();
    EXPECT_FALSE(c->window()->isVisible()) << "nothing shown, nothing to bring up";
}

TEST_F(WindowFixture, LanguageFollowsTheProviderAndRefreshes)
{
    auto c = controller(false);
    c->present(phaseOf(Kind::failed, false));
    EXPECT_EQ(shownView(*c)->primaryButton()->text(), QStringLiteral("重试"));
    // The provider still answers Chinese at this point, so the language passed in is what changes
    // the shown view.
    c->refreshLanguage(VantroLanguage::english);
    EXPECT_EQ(shownView(*c)->primaryButton()->text(), QStringLiteral("Retry"));
    // The provider is switched too before the next phase, because present() takes the language
    // from there.
    language = VantroLanguage::english;
    c->present(phaseOf(Kind::installing, false));
    EXPECT_EQ(shownView(*c)->primaryButton()->text(), QStringLiteral("Installing…"));
}

} // namespace
} // namespace vantro
