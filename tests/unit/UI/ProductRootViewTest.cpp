/*
 * Checks the root view that turns the coordinator's phase into one current screen and adds the
 * repair and reader sheets on top. RootFixture builds the root over a real coordinator whose
 * collaborators are fakes; a test changes a fake or drives the coordinator, lets the event loop
 * turn, and then looks at the root's current screen. The permission poll and the sign-in countdown
 * sleep on a clock that moves only when a test advances it, so their ticks can be counted exactly.
 * In most tests the root is made first, then the coordinator is brought to a phase, and the window
 * is shown only where background work, sheets or focus matter.
 */
#include "UI/ProductRootView.h"
#include "ScreenScreenshots.h"
#include "Support/Sleep.h"
#include "UI/IllustrationView.h"
#include "UI/LanguageScope.h"
#include "UI/LoginView.h"
#include "UI/OnboardingActionCard.h"
#include "UI/OnboardingView.h"
#include "UI/PermissionRepairView.h"
#include "UI/ProductHomeView.h"
#include "UI/ProductLaunchScreen.h"
#include "UI/SessionInterruptionView.h"
#include "UI/SheetWindow.h"
#include "UI/SymbolTextButton.h"
#include "UI/TextLabel.h"
#include "UI/VantroBrandMark.h"
#include "UI/VantroCheckbox.h"
#include "UI/VantroCompactPrimaryButton.h"
#include "UI/VantroDialogView.h"
#include "UI/VantroLargeKeycap.h"
#include "UI/VantroModePicker.h"
#include "UI/VantroSecondaryButton.h"
#include "UI/VantroStatusSettingsMenu.h"
#include "UI/VantroTextReaderView.h"
#include "UI/WindowDimming.h"
#include "UI/VantroTheme.h"
#include "unit/Product/ProductCoordinatorFixture.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>

namespace vantro {
namespace {

using test::missing;
using test::permissionsOf;
using test::ready;
using namespace std::chrono_literals;

// A named stand-in for a surface another part supplies.
std::function<std::unique_ptr<QWidget>()> surfaceNamed(const char* name)
{
    // The factory keeps the bare pointer, so the name has to outlive it; string literals do. The
    // object name is how a test recognises which surface the root put on screen.
    return [name] {
        auto widget = std::make_unique<QWidget>();
        widget->setObjectName(QString::fromUtf8(name));
        widget->setFixedSize(720, 560);
        return widget;
    };
}

// The root over a real coordinator on fakes, its poll and countdown sleeping on the fixture's
// continuous clock (advanced by hand).
struct RootFixture {
    // The countdown's sleep is replaced before recreate() runs, so that whatever recreate() sets
    // up can pick it up.
    RootFixture()
    {
        // The sign-in countdown ticks on the fake continuous clock too.
        f.loginSleep = [this](std::stop_token token) -> QCoro::Task<> {
            QCoro::Task<> sleep = sleepFor(1s, token, *f.clock);
            co_await sleep;
            // The wall clock follows only once the sleep is over. One second on the continuous
            // clock thus also becomes one on the wall clock, and the two stay in step.
            f.wallClock->advance(1s);
        };
        f.recreate();
    }

    // Has to run before show(), screenName() or any use of root, which is null until then. An
    // empty documents path leaves the repository's own default in place; any other path replaces
    // it.
    ProductRootView& make(ProductRootView::Surfaces surfaces = {}, QString documents = {})
    {
        ProductRootView::HostActions actions;
        actions.launch = [this]() -> QCoro::Task<> {
            // Only counts the request. The root asking for a launch does not move the coordinator,
            // so a test chooses the phase itself through the fixture's launch helpers.
            ++launches;
            co_return;
        };
        actions.showShortcutEditor = [this] { ++shortcutEditors; };
        BundledVantroTextDocumentRepository repository;
        if (!documents.isEmpty())
            repository.bundle = documents;
        root = std::make_unique<ProductRootView>(
            f.c(), std::move(actions), std::move(surfaces), repository, f.clock);
        return *root;
    }

    // A failed ASSERT leaves only this helper, not the test that called it, so the test continues
    // after the failure is recorded.
    void show()
    {
        root->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get()));
    }

    QString screenName() const { return root->currentScreen()->objectName(); }

    // Lets the poll take one more turn.
    void poll()
    {
        // Advancing the clock makes the sleep due, but the poll resumes from the event loop, so a
        // turn has to follow before anything can be checked.
        f.clock->advance(ProductWindowActivity::permissionPollInterval);
        test::runOneTurn();
    }

    // Declared before the root, so it is destroyed after it. The root refers to the coordinator in
    // here and must not outlive it.
    test::CoordinatorFixture f;
    std::unique_ptr<ProductRootView> root;
    int launches = 0;
    int shortcutEditors = 0;
};

// Each starting phase gets a fixture of its own, so no screen depends on the one before. Two of
// them go on from there: loading to sign-in, and ready to the interruption screen.
TEST(ProductRootView, OneScreenPerPhase)
{
    RootFixture r;
    ProductRootView& root = r.make();
    EXPECT_EQ(root.screen(), ProductRootView::Screen::loading);
    EXPECT_EQ(r.screenName(), u"launch.loading");

    r.f.launchSignedOut();
    EXPECT_EQ(r.screenName(), u"login.screen");

    RootFixture onboarding;
    onboarding.make();
    onboarding.f.launchSignedIn(permissionsOf(missing, missing, missing, missing));
    ASSERT_EQ(onboarding.f.c().phase().kind(), ProductPhase::Kind::onboarding);
    EXPECT_EQ(onboarding.root->screen(), ProductRootView::Screen::onboarding);
    // The identifier is derived from the coordinator's own step, so this holds for whichever step
    // the missing permissions lead to first.
    EXPECT_EQ(onboarding.screenName(), OnboardingView::screenIdentifier(onboarding.f.c().phase().step()));

    RootFixture readyPhase;
    readyPhase.make();
    readyPhase.f.launchSignedIn(permissionsOf(ready, ready, ready, ready), true);
    ASSERT_EQ(readyPhase.f.c().phase(), ProductPhase::ready());
    EXPECT_EQ(readyPhase.screenName(), u"home.screen");

    // The ended session takes the same root from the status centre to the interruption screen,
    // without a new root being made.
    test::runUntilFinished(readyPhase.f.c().sessionInvalidated(
        AuthenticationServiceError(AuthenticationServiceError::Code::authenticationRequired)));
    EXPECT_EQ(readyPhase.screenName(), u"session.interruption");

    RootFixture unavailable;
    unavailable.make();
    unavailable.f.c().showSetupUnavailable();
    EXPECT_EQ(unavailable.screenName(), u"setup.unavailable");
    // Its one control, the language toggle, switches the whole screen.
    const QList<QAbstractButton*> controls
        = unavailable.root->currentScreen()->findChildren<QAbstractButton*>();
    ASSERT_EQ(controls.size(), 1);
    EXPECT_EQ(controls.front()->objectName(), u"setup.language");
    QTest::mouseClick(controls.front(), Qt::LeftButton);
    EXPECT_EQ(unavailable.f.c().language(), VantroLanguage::english);
    // The screen is fetched once, and the button list was taken before the first click. Both are
    // used across two language changes, so the texts have to change in the living widgets.
    auto* screen = qobject_cast<ProductLaunchScreen*>(unavailable.root->currentScreen());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->texts().first()->text(), u"Service Not Configured");
    EXPECT_EQ(controls.front()->text(), u"中文");
    QTest::mouseClick(controls.front(), Qt::LeftButton);
    EXPECT_EQ(unavailable.f.c().language(), VantroLanguage::simplifiedChinese);
    EXPECT_EQ(screen->texts().first()->text(), u"服务尚未配置");
}

TEST(ProductRootView, AScreenBuiltInEnglishIsEnglishThroughout)
{
    RootFixture r;
    r.make();
    // Toggled before the launch, so the status centre is created in English and not switched to
    // it. This catches a text that is set in Chinese on creation and corrected only by a later
    // change.
    r.f.c().toggleLanguage();
    r.f.launchSignedIn(permissionsOf(ready, ready, ready, ready), true);
    auto* home = qobject_cast<ProductHomeView*>(r.root->currentScreen());
    ASSERT_NE(home, nullptr);
    QStringList rows;
    for (QAbstractButton* row : home->settingsMenu()->rows())
        rows << row->text();
    EXPECT_EQ(rows, QStringList({ "AI Services", "Shortcut", "Dictionary", "About Vantro" }));
    EXPECT_EQ(home->modePicker()->option(DictationMode::verbatim)->text(), u"Verbatim");
    // The reverse direction: the screen that was built in English now has to follow a live change.
    r.f.c().toggleLanguage();
    EXPECT_EQ(home->settingsMenu()->rows().at(1)->text(), u"快捷键");
    EXPECT_EQ(home->languageToggle()->text(), u"English");
}

// Without its factory the membership surface falls back to a placeholder of its own, while the
// custom AI settings and the dictionary fall back to the status centre.
TEST(ProductRootView, ReadySurfacesFallBackToTheStatusCentreWithoutTheirCoordinator)
{
    struct Case {
        const char* name;
        ProductReadySurface surface;
        bool supplied;
        const char* screen;
    };
    const Case cases[] = {
        { "status centre", ProductReadySurface::statusCenter, true, "home.screen" },
        { "membership", ProductReadySurface::membership, true, "membership.surface" },
        { "membership without billing", ProductReadySurface::membership, false, "membership.placeholder" },
        { "custom AI", ProductReadySurface::customAISettings, true, "custom-ai.surface" },
        { "custom AI absent", ProductReadySurface::customAISettings, false, "home.screen" },
        { "dictionary", ProductReadySurface::dictionary, true, "dictionary.surface" },
        { "dictionary absent", ProductReadySurface::dictionary, false, "home.screen" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RootFixture r;
        ProductRootView::Surfaces surfaces;
        // All three factories are given at once under different names, so opening the wrong one
        // shows up as a wrong object name.
        if (c.supplied) {
            surfaces.membership = surfaceNamed("membership.surface");
            surfaces.customAISettings = surfaceNamed("custom-ai.surface");
            surfaces.dictionary = surfaceNamed("dictionary.surface");
        }
        ProductRootView& root = r.make(std::move(surfaces));
        r.f.launchSignedIn(permissionsOf(ready, ready, ready, ready), true);
        // The surface is chosen after the launch, when the ready phase has been reached and the
        // status centre is already on screen.
        root.setReadySurface(c.surface);
        EXPECT_EQ(r.screenName(), QString::fromUtf8(c.screen));
    }
}

// Runs the whole circle from the click through the coordinator to the dictation and back to the
// picker, where the status centre's own tests only record the request.
TEST(ProductRootView, TheModePickerNeverShowsARefusedMode)
{
    RootFixture r;
    r.make();
    r.f.launchSignedIn(permissionsOf(ready, ready, ready, ready), true);
    auto* home = qobject_cast<ProductHomeView*>(r.root->currentScreen());
    ASSERT_NE(home, nullptr);
    ModePickerOption* smart = home->modePicker()->option(DictationMode::smart);
    ModePickerOption* verbatim = home->modePicker()->option(DictationMode::verbatim);

    r.f.dictation.refuseModeChanges = true; // the mode store cannot save
    QTest::mouseClick(verbatim, Qt::LeftButton);
    // The count proves that the click got as far as the dictation. The picker staying on smart is
    // then the result of the refusal and not of a lost click.
    EXPECT_EQ(r.f.dictation.calls.count("setMode"), 1u);
    EXPECT_TRUE(smart->isSelected()) << "the picker shows the mode in force";
    EXPECT_FALSE(verbatim->isSelected());

    r.f.dictation.refuseModeChanges = false;
    QTest::mouseClick(verbatim, Qt::LeftButton);
    EXPECT_EQ(r.f.dictation.currentMode, DictationMode::verbatim);
    EXPECT_TRUE(verbatim->isSelected());

    // A mode the engine changes by itself reaches the picker with the next announcement.
    r.f.dictation.currentMode = DictationMode::smart;
    // Setting the fake's mode announces nothing, so the coordinator's signal is sent by hand. The
    // picker then reads the mode anew.
    Q_EMIT r.f.c().changed();
    EXPECT_TRUE(smart->isSelected());

    // Outside the ready phase the choice changes nothing.
    const std::size_t before = r.f.dictation.calls.count("setMode");
    // The old status centre leaves the screen here but is deleted only by the event loop, so
    // verbatim is still a valid pointer for the next click. No loop turn may be put between the
    // two lines.
    r.f.c().resetSignedOut();
    QTest::mouseClick(verbatim, Qt::LeftButton); // the retired view, still alive until the loop turns
    EXPECT_EQ(r.f.dictation.calls.count("setMode"), before);
    EXPECT_EQ(r.f.dictation.currentMode, DictationMode::smart);
}

// Changes reach the root only through the dictation's own announcement here: the fake is altered,
// announceChange() is called, and one loop turn lets the update arrive.
TEST(ProductRootView, FollowsTheDictationWithoutWaitingForTheCoordinatorOrThePoll)
{
    // Nothing below announces through the coordinator, and the poll's clock never moves.
    RootFixture r;
    r.make();
    r.f.launchSignedIn(permissionsOf(ready, ready, ready, ready), true);
    r.show();
    auto* home = qobject_cast<ProductHomeView*>(r.root->currentScreen());
    ASSERT_NE(home, nullptr);
    // Looks the keycap up on every call, so the answer holds even if the root has rebuilt that
    // part. An absent keycap gives an empty label.
    const auto keycapLabel = [&] {
        auto* keycap = home->findChild<VantroLargeKeycap*>(QStringLiteral("home.shortcut"));
        return keycap ? keycap->label() : QString();
    };
    ASSERT_TRUE(home->modePicker()->isEnabled());
    // Kept to show at the end that the label really changed; comparing with the new shortcut's
    // name alone would not notice if both names were the same.
    const QString fnLabel = keycapLabel();

    // A dictation starts from the shortcut: the mode is locked while it runs ...
    r.f.dictation.currentState = DictationState::listening({});
    // Assigning currentState changes only what the fake would answer. Without this call the root
    // has no reason to look.
    r.f.dictation.announceChange();
    test::runOneTurn();
    EXPECT_FALSE(home->modePicker()->isEnabled());
    // ... and free again once it has ended.
    r.f.dictation.currentState = DictationState::completed();
    r.f.dictation.announceChange();
    test::runOneTurn();
    EXPECT_TRUE(home->modePicker()->isEnabled());

    // A new shortcut in force reaches the keycap.
    r.f.shortcut = *ProductShortcut::make(ProductShortcut::Key::standard(49, QStringLiteral("Space")),
        { ProductShortcut::Modifier::control, ProductShortcut::Modifier::option });
    r.f.dictation.announceChange();
    test::runOneTurn();
    // The expected text comes from the shortcut itself, so the test does not fix how a key
    // combination is spelled.
    EXPECT_EQ(keycapLabel(), r.f.shortcut.displayName());
    EXPECT_NE(keycapLabel(), fnLabel);
    EXPECT_FALSE(r.root->permissionRepairSheet()) << "nothing else moved";

    // The voice test's card follows its dictation: the button and the accessible value.
    RootFixture v;
    v.make();
    // Only the fourth state is missing, which leads to the voice test step of the onboarding.
    v.f.launchSignedIn(permissionsOf(ready, ready, ready, missing));
    ASSERT_EQ(v.f.c().phase(), ProductPhase::onboarding(ProductOnboardingStep::voiceTest));
    // Fetched anew each time, because an update may replace the card; a pointer kept from before
    // the announcement could be stale.
    const auto card = [&] {
        return v.root->currentScreen()->findChild<OnboardingActionCard*>(
            QStringLiteral("onboarding.voice-test-result"));
    };
    ASSERT_NE(card(), nullptr);
    // The old description and button text are copied out before the result arrives, since the card
    // itself may be changed or gone afterwards.
    const QString before = card()->accessibleDescription();
    const QString buttonBefore = card()->button()->text();
    v.f.dictation.currentState = DictationState::completed();
    v.f.dictation.voiceTestResult = QStringLiteral("语音测试的结果");
    v.f.dictation.announceChange();
    test::runOneTurn();
    ASSERT_NE(card(), nullptr);
    EXPECT_NE(card()->accessibleDescription(), before);
    EXPECT_TRUE(card()->accessibleDescription().contains(QStringLiteral("语音测试的结果")));
    EXPECT_NE(card()->button()->text(), buttonBefore);
    EXPECT_EQ(card()->button()->text(), QStringLiteral("下一步"));
}

// Dismissing the sheet silences the poll, but not a direct request: a press of the shortcut with a
// permission missing has to explain itself again.
TEST(ProductRootView, AShortcutPressWithTheRepairSheetDismissedShowsItAgain)
{
    RootFixture r;
    r.make();
    r.f.launchSignedIn(permissionsOf(ready, ready, ready, ready), true);
    r.show();
    // Changes what the next permission snapshot will say. The coordinator learns of it only when
    // the poll takes that snapshot.
    r.f.permissions->current = permissionsOf(missing, ready, ready, ready);
    r.poll();
    auto* sheet = qobject_cast<PermissionRepairView*>(r.root->permissionRepairSheet());
    ASSERT_NE(sheet, nullptr);
    QTest::mouseClick(sheet->dialog()->cancelButton(), Qt::LeftButton);
    // The microphone is still missing on this turn, so the sheet staying away shows that the
    // dismissal is remembered.
    r.poll();
    ASSERT_EQ(r.root->permissionRepairSheet(), nullptr);

    test::runUntilFinished(r.f.c().toggleDictation());
    sheet = qobject_cast<PermissionRepairView*>(r.root->permissionRepairSheet());
    ASSERT_NE(sheet, nullptr) << "the press is answered with the sheet";
    EXPECT_EQ(sheet->presentation().permission, ProductPermissionKind::microphone);
    // The dictation was not asked to toggle: with the repair pending, the press brings up the
    // sheet and starts nothing.
    EXPECT_EQ(r.f.dictation.calls.count("toggle"), 0u);
}

// Follows one missing permission through its whole course: raised by the poll, cancelled, left
// alone, reopened by a button, and closed once it is granted.
TEST(ProductRootView, ACancelledRepairSheetStaysClosedWhileThePollRuns)
{
    RootFixture r;
    r.make();
    r.f.launchSignedIn(permissionsOf(ready, ready, ready, ready), true);
    r.show();
    ASSERT_TRUE(r.root->isPermissionPollRunning());
    EXPECT_EQ(r.root->permissionRepairSheet(), nullptr);

    r.f.permissions->current = permissionsOf(ready, missing, ready, ready);
    r.poll();
    auto* sheet = qobject_cast<PermissionRepairView*>(r.root->permissionRepairSheet());
    ASSERT_NE(sheet, nullptr) << "a repair that newly appears raises the sheet";
    EXPECT_EQ(sheet->presentation().permission, ProductPermissionKind::accessibility);
    // Window modal blocks the root behind the sheet but no other window of the application.
    EXPECT_EQ(sheet->window()->windowModality(), Qt::WindowModal);
    EXPECT_EQ(LanguageScope::languageOf(sheet), r.f.c().language());

    QTest::mouseClick(sheet->dialog()->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(r.root->permissionRepairSheet(), nullptr);
    // Each turn finds the accessibility permission still missing. Only a repair that newly appears
    // raises the sheet, so four unchanged results must not.
    for (int turn = 0; turn < 4; ++turn)
        r.poll();
    EXPECT_FALSE(r.f.c().isPermissionRepairPresented());
    EXPECT_EQ(r.root->permissionRepairSheet(), nullptr) << "the poll does not reopen it";

    // The status centre's setup button reopens it on request.
    auto* action = r.root->currentScreen()->findChild<QAbstractButton*>(
        QStringLiteral("home.setup.accessibility.action"));
    ASSERT_NE(action, nullptr);
    QTest::mouseClick(action, Qt::LeftButton);
    EXPECT_NE(r.root->permissionRepairSheet(), nullptr);

    // Everything granted again: the coordinator closes it.
    r.f.permissions->current = permissionsOf(ready, ready, ready, ready);
    // Nobody closes the sheet here. The poll brings the new snapshot, and the coordinator
    // withdraws the repair.
    r.poll();
    EXPECT_EQ(r.root->permissionRepairSheet(), nullptr);
}

TEST(ProductRootView, BackgroundWorkRunsOnlyWhileShown)
{
    RootFixture r;
    r.make();
    r.f.launchSignedIn(permissionsOf(ready, ready, ready, ready), true);
    // The coordinator is already in the ready phase, so only the hidden window holds the poll
    // back. The poll needs both the phase and a shown window.
    EXPECT_FALSE(r.root->isPermissionPollRunning()) << "nothing runs before the window shows";
    EXPECT_EQ(r.launches, 0);

    r.show();
    EXPECT_EQ(r.launches, 1);
    ASSERT_TRUE(r.root->isPermissionPollRunning());
    // Taken after the window is up, so refreshes caused by showing it are not counted and the two
    // turns below add exactly two.
    const int before = r.f.permissions->snapshotCount;
    r.poll();
    r.poll();
    EXPECT_EQ(r.f.permissions->snapshotCount, before + 2) << "one refresh per 0.75 s";

    r.root->hide();
    // Hiding stops the poll, but its task needs a loop turn to unwind from the sleep. Only then
    // can the alarm count be expected to be 0.
    test::runOneTurn();
    EXPECT_FALSE(r.root->isPermissionPollRunning());
    EXPECT_EQ(r.f.clock->pendingAlarmCount(), 0u) << "no timer is left armed";
    const int hidden = r.f.permissions->snapshotCount;
    // Ten seconds would be room for 13 turns at 0.75 s each, so a poll that had survived would
    // surely raise the count.
    r.f.clock->advance(10s);
    test::runOneTurn();
    EXPECT_EQ(r.f.permissions->snapshotCount, hidden);

    // Shown again: the launch runs again and the poll resumes.
    r.show();
    EXPECT_EQ(r.launches, 2);
    EXPECT_TRUE(r.root->isPermissionPollRunning());

    // Signed out, the poll stops.
    r.f.c().resetSignedOut();
    test::runOneTurn();
    EXPECT_FALSE(r.root->isPermissionPollRunning());
    EXPECT_EQ(r.screenName(), u"login.screen");
}

// The countdown is bound to the window like the poll, but belongs to the sign-in screen, so the
// two are not seen running together.
TEST(ProductRootView, TheSignInCountdownTicksOnlyWhileShown)
{
    RootFixture r;
    r.make();
    // The code is sent while the window is hidden. Seconds remain, yet nothing ticks until the
    // window is shown.
    r.f.codeSent();
    ASSERT_GT(r.f.c().resendSecondsRemaining(), 0);
    EXPECT_FALSE(r.root->isLoginCountdownRunning());

    r.show();
    ASSERT_TRUE(r.root->isLoginCountdownRunning());
    EXPECT_FALSE(r.root->isPermissionPollRunning()) << "no poll on the sign-in screen";
    const qint64 start = r.f.c().resendSecondsRemaining();
    // Exactly one of the countdown's one second sleeps. The fixture moves the wall clock when that
    // sleep ends, and the remaining time drops by one.
    r.f.clock->advance(1s);
    test::runOneTurn();
    EXPECT_EQ(r.f.c().resendSecondsRemaining(), start - 1);
    auto* login = qobject_cast<LoginView*>(r.root->currentScreen());
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(login->state().resendSecondsRemaining, start - 1) << "the screen follows the countdown";

    r.root->hide();
    test::runOneTurn();
    EXPECT_FALSE(r.root->isLoginCountdownRunning());
    // No alarm may stay armed on the clock, or a hidden window would still be woken.
    EXPECT_EQ(r.f.clock->pendingAlarmCount(), 0u);
}

TEST(ProductRootView, SignInWiringAndReauthentication)
{
    RootFixture r;
    r.make();
    r.f.launchSignedOut();
    r.show();
    auto* login = qobject_cast<LoginView*>(r.root->currentScreen());
    ASSERT_NE(login, nullptr);
    QTest::keyClicks(login->phoneField(), QStringLiteral("13812345678"));
    // The eleven typed digits reach the coordinator grouped 3, 4 and 4.
    EXPECT_EQ(r.f.c().phone(), u"138 1234 5678");
    QTest::mouseClick(login->termsBox(), Qt::LeftButton);
    EXPECT_TRUE(r.f.c().termsAccepted());
    // The answer has to be in place before the click, because the click sends the request.
    r.f.answerRequestsWithChallenge();
    QTest::mouseClick(login->requestCodeButton(), Qt::LeftButton);
    // The request runs as a task, so the loop is turned until it has been made once and has also
    // finished. Waiting for the count alone could stop while the answer is still on its way.
    ASSERT_TRUE(test::runUntil([&] { return r.f.codeRequests == 1 && !r.f.c().isRequestingSMSCode(); }));
    EXPECT_GT(login->state().resendSecondsRemaining, 0);
    // Without an active window no widget can hold the focus, as may happen on a headless platform,
    // so the check is waived there.
    EXPECT_TRUE(login->codeField()->hasFocus() || !QGuiApplication::focusWindow())
        << "the focus moves to the code";

    // Language from the coordinator reaches the screen at once.
    QTest::mouseClick(login->languageButton(), Qt::LeftButton);
    EXPECT_EQ(r.f.c().language(), VantroLanguage::english);
    EXPECT_EQ(login->languageButton()->text(), u"中文");
    EXPECT_EQ(login->verifyButton()->text(), u"Log In");

    // An ended session leads back to sign-in through its button, without a message.
    RootFixture s;
    s.make();
    s.f.launchSignedIn(permissionsOf(ready, ready, ready, ready), true);
    test::runUntilFinished(s.f.c().sessionInvalidated(
        AuthenticationServiceError(AuthenticationServiceError::Code::sessionReplaced)));
    auto* interruption = qobject_cast<SessionInterruptionView*>(s.root->currentScreen());
    ASSERT_NE(interruption, nullptr);
    EXPECT_EQ(interruption->illustration()->objectName(), u"session.illustration");
    // The button returns to the signed-out phase. The form has to start without a message, so the
    // ended session is not shown again as a sign-in error.
    QTest::mouseClick(interruption->reauthenticateButton(), Qt::LeftButton);
    EXPECT_EQ(s.f.c().phase(), ProductPhase::signedOut());
    EXPECT_EQ(s.f.c().formMessage(), std::nullopt);
    EXPECT_EQ(s.screenName(), u"login.screen");
}

// Signed out, no poll runs, so a new snapshot can only come from the activation. This is what
// makes the exact count meaningful.
TEST(ProductRootView, BecomingActiveRefreshesThePermissionsInAnyPhase)
{
    RootFixture r;
    r.make();
    r.f.launchSignedOut();
    r.show();
    const int before = r.f.permissions->snapshotCount;
    // The signal is sent by hand, so the test does not depend on the platform really activating
    // the application.
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    ASSERT_TRUE(test::runUntil([&] { return r.f.permissions->snapshotCount == before + 1; }));
    r.root->hide();
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    // Gives a refresh the chance to run before its absence is checked; without the turn the count
    // could not have changed yet.
    test::runOneTurn();
    EXPECT_EQ(r.f.permissions->snapshotCount, before + 1) << "not while the window is closed";
}

TEST(ProductRootView, DocumentsOpenInTheReaderInTheirOwnLanguage)
{
    RootFixture r;
    r.make();
    r.f.launchSignedIn(permissionsOf(ready, ready, ready, ready), true);
    r.show();
    // The interface is English when the document is opened and goes back to Chinese further down,
    // which tells the document's language apart from the interface's.
    r.f.c().toggleLanguage();
    auto* home = qobject_cast<ProductHomeView*>(r.root->currentScreen());
    ASSERT_NE(home, nullptr);
    QTest::mouseClick(home->settingsMenu()->rows().at(3), Qt::LeftButton); // about
    ASSERT_TRUE(r.root->selectedDocument());
    EXPECT_EQ(r.root->selectedDocument()->kind, VantroTextDocumentKind::about);
    EXPECT_EQ(r.root->selectedDocument()->language, VantroLanguage::english);
    VantroTextReaderView* reader = r.root->readerSheet();
    ASSERT_NE(reader, nullptr);
    r.f.c().toggleLanguage();
    EXPECT_EQ(LanguageScope::languageOf(reader), VantroLanguage::english) << "the document's language stays";
    // The window is dimmed behind the sheet, as behind every modal dialog.
    QWidget* dimming = WindowDimming::layerOf(r.root.get());
    ASSERT_NE(dimming, nullptr);
    EXPECT_TRUE(dimming->isVisible());
    EXPECT_EQ(dimming->geometry(), r.root->rect());

    // About's privacy notice opens that document in the sheet's place, in About's language.
    ASSERT_NE(reader->linkLabel(), nullptr);
    // Aims at the middle of the first link rectangle, in the label's own coordinates, since the
    // label also holds text that is not a link.
    QTest::mouseClick(reader->linkLabel(), Qt::LeftButton, {}, reader->linkLabel()->linkRects().front().center().toPoint());
    ASSERT_TRUE(r.root->selectedDocument());
    EXPECT_EQ(r.root->selectedDocument()->kind, VantroTextDocumentKind::privacyNotice);
    // Fetched again because the privacy notice takes the sheet's place; the earlier pointer
    // belongs to the About sheet.
    reader = r.root->readerSheet();
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->document().kind, VantroTextDocumentKind::privacyNotice);
    EXPECT_EQ(reader->document().language, VantroLanguage::english);
    // Lets work left over from swapping the sheets finish, so a second dimming layer or a removed
    // one would be visible in the count.
    test::runOneTurn();
    EXPECT_EQ(r.root->findChildren<QWidget*>(WindowDimming::layerName, Qt::FindDirectChildrenOnly).size(), 1)
        << "still dimmed, once";

    QTest::mouseClick(reader->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(r.root->selectedDocument());
    EXPECT_EQ(r.root->readerSheet(), nullptr);
    EXPECT_EQ(WindowDimming::layerOf(r.root.get()), nullptr) << "the window is bright again";

    // A document that cannot be loaded opens nothing.
    RootFixture missingDocuments;
    // The resource path holds no documents, so loading fails. Neither a selected document nor a
    // sheet may be left behind.
    missingDocuments.make({}, QStringLiteral(":/no-such-documents"));
    missingDocuments.root->presentDocument(VantroTextDocumentKind::serviceTerms);
    EXPECT_FALSE(missingDocuments.root->selectedDocument());
    EXPECT_EQ(missingDocuments.root->readerSheet(), nullptr);
}

// Both kinds share one layout and differ in their extras: loading has a spinner and no button, the
// unconfigured screen has the language toggle and no spinner.
TEST(ProductLaunchScreen, TextsBothLanguagesAndOnlyTheUnconfiguredScreenHasTheLanguageToggle)
{
    struct Case {
        ProductLaunchScreen::Kind kind;
        const char* name;
        QStringList chinese;
        QStringList english;
    };
    const Case cases[] = {
        { ProductLaunchScreen::Kind::loading, "launch.loading", { "正在准备 Vantro…" },
            { "Preparing Vantro…" } },
        { ProductLaunchScreen::Kind::setupUnavailable, "setup.unavailable",
            { "服务尚未配置", "请完成 Vantro 云服务地址配置后重新打开应用。" },
            { "Service Not Configured", "Configure the Vantro service address, then reopen the app." } },
    };
    for (const Case& c : cases) {
        QWidget window;
        LanguageScope* scope = LanguageScope::apply(&window, VantroLanguage::simplifiedChinese);
        int toggles = 0;
        // The toggle closure only counts. The language is changed through the scope below, so the
        // click and the change of texts are checked apart.
        auto* screen = new ProductLaunchScreen(
            c.kind, [&] { ++toggles; }, &window);
        EXPECT_EQ(screen->objectName(), QString::fromUtf8(c.name));
        EXPECT_EQ(screen->size(), QSize(720, 560));
        const bool unconfigured = c.kind == ProductLaunchScreen::Kind::setupUnavailable;
        EXPECT_EQ(screen->findChildren<QAbstractButton*>().size(), unconfigured ? 1 : 0);
        EXPECT_EQ(screen->languageToggle() != nullptr, unconfigured);
        if (unconfigured) {
            EXPECT_EQ(screen->languageToggle()->geometry(), QRect(634, 17, 64, 20))
                << "where every other screen has it";
            EXPECT_EQ(screen->languageToggle()->text(), u"English");
            QTest::mouseClick(screen->languageToggle(), Qt::LeftButton);
            EXPECT_EQ(toggles, 1);
        }
        // Collected anew on each call, so the same helper reads the texts before and after the
        // language change.
        const auto texts = [&] {
            QStringList result;
            for (TextLabel* label : screen->texts())
                result << label->text();
            return result;
        };
        EXPECT_EQ(texts(), c.chinese);
        scope->setLanguage(VantroLanguage::english);
        EXPECT_EQ(texts(), c.english);
        if (unconfigured)
            EXPECT_EQ(screen->languageToggle()->text(), u"中文");
        EXPECT_EQ(screen->texts().first()->font(),
            c.kind == ProductLaunchScreen::Kind::loading ? VantroTheme::body() : VantroTheme::title());
        // The column is centred: as much room above the mark as below the last text.
        const QList<TextLabel*> labels = screen->texts();
        const int top = screen->findChild<VantroBrandMark*>()->y();
        // QRect::bottom() is the last row inside the label, hence the extra 1: a label whose last
        // row is 459 leaves 560 - 459 - 1 = 100 rows below it.
        const int bottom = 560 - labels.last()->geometry().bottom() - 1;
        // An odd amount of free room cannot be halved evenly, so a difference of one is allowed.
        EXPECT_LE(std::abs(top - bottom), 1);
        EXPECT_EQ(screen->spinner() != nullptr, c.kind == ProductLaunchScreen::Kind::loading);
    }
}

// The launch screens are drawn on their own, while the sheets need a shown root. Each language and
// appearance gets a fresh fixture, so no sheet or phase carries over.
TEST(ProductRootView, Screenshots)
{
    for (ProductLaunchScreen::Kind kind :
        { ProductLaunchScreen::Kind::loading, ProductLaunchScreen::Kind::setupUnavailable }) {
        test::saveScreenScreenshots(kind == ProductLaunchScreen::Kind::loading
                ? QStringLiteral("root-loading")
                : QStringLiteral("root-setup-unavailable"),
            [&](QWidget* host) { return new ProductLaunchScreen(kind, {}, host); });
    }
    // The root with its sheets, in both languages and appearances.
    for (VantroLanguage language : allVantroLanguages) {
        for (ColorScheme scheme : { ColorScheme::light, ColorScheme::dark }) {
            const QString suffix = QStringLiteral("-%1-%2").arg(rawValue(language),
                scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light"));
            RootFixture r;
            r.make();
            // Forced before the launch, so the screens and sheets created later are built under
            // the wanted appearance.
            Appearance::force(r.root.get(), scheme);
            if (language == VantroLanguage::english)
                r.f.c().toggleLanguage();
            // The microphone is missing on purpose: the repair sheet needs a permission to ask
            // for.
            r.f.launchSignedIn(permissionsOf(missing, ready, ready, ready), true);
            r.show();
            r.f.c().presentPermissionRepair();
            // The sheet is handed to the helper next, so a missing one has to end the test here
            // and not be used as a null pointer.
            ASSERT_NE(r.root->permissionRepairSheet(), nullptr);
            EXPECT_FALSE(test::saveWidgetScreenshot(
                r.root->permissionRepairSheet(), QStringLiteral("root-repair-sheet") + suffix)
                             .isEmpty());
            // The repair is withdrawn before the document opens, so the reader's picture is taken
            // without a second sheet over the same window.
            r.f.c().setPermissionRepairPresented(false);
            r.root->presentDocument(VantroTextDocumentKind::about);
            ASSERT_NE(r.root->readerSheet(), nullptr);
            EXPECT_FALSE(test::saveWidgetScreenshot(
                r.root->readerSheet()->window(), QStringLiteral("root-reader-sheet") + suffix)
                             .isEmpty());
            r.root->closeDocument();
            r.f.c().resetSignedOut();
            // The document is closed and the session reset first; this turn lets the old screen
            // and sheet go before the root itself is drawn with the sign-in screen.
            test::runOneTurn();
            EXPECT_FALSE(
                test::saveWidgetScreenshot(r.root.get(), QStringLiteral("root-login") + suffix).isEmpty());
        }
    }
}

} // namespace
} // namespace vantro
