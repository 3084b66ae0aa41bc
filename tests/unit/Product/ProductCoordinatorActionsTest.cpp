// Onboarding actions, permission refresh and repair, and the dictation toggle with its gates.
#include "Product/ProductPresentation.h"
#include "unit/Product/ProductCoordinatorFixture.h"

namespace vantro::test {
namespace {

using Step = ProductOnboardingStep;

// Follows one step through three presses. The request comes first, the settings open only if the
// permission is still missing after it, and the phase moves on as soon as a new reading finds the
// permission ready.
TEST(ProductCoordinatorActionsTest, MicrophoneStepRequestsThenOpensSettingsWhenStillMissing)
{
    CoordinatorFixture f;
    // The arguments are microphone, accessibility, shortcut and the voice test's mark, in that
    // order. Onboarding stops at the first one still missing, so with all four missing it starts
    // at the microphone.
    f.launchSignedIn(permissionsOf(missing, missing, missing, missing));
    ASSERT_EQ(f.c().phase(), ProductPhase::onboarding(Step::microphone));
    runUntilFinished(
        f.c().performOnboardingAction(OnboardingActionKind::request(ProductPermissionKind::microphone)));
    EXPECT_EQ(f.permissions->microphoneRequests, 1);
    EXPECT_EQ(f.permissions->settingsOpened, std::vector { ProductPermissionKind::microphone });
    EXPECT_EQ(f.c().phase(), ProductPhase::onboarding(Step::microphone));

    // The hook runs inside the fake's request and stands for a user who grants access there. This
    // time the size of the opened list must stay at 1, as a granted request has no need of the
    // panel, and the next missing permission sets the step.
    f.permissions->onRequestMicrophone = [&] { f.permissions->current.microphone = ready; };
    runUntilFinished(
        f.c().performOnboardingAction(OnboardingActionKind::request(ProductPermissionKind::microphone)));
    EXPECT_EQ(f.permissions->settingsOpened.size(), 1u);
    EXPECT_EQ(f.c().phase(), ProductPhase::onboarding(Step::accessibility));

    // An openSettings action goes straight to the panel, unlike a request action, so the count of
    // accessibility requests stays at 0.
    runUntilFinished(f.c().performOnboardingAction(
        OnboardingActionKind::openSettings(ProductPermissionKind::accessibility)));
    EXPECT_EQ(f.permissions->settingsOpened.back(), ProductPermissionKind::accessibility);
    EXPECT_EQ(f.permissions->accessibilityRequests, 0);
}

// Where the desktop has no sound panel, the microphone step is told so, as the accessibility
// step is; a microphone that becomes usable some other way takes the guidance away.
TEST(ProductCoordinatorActionsTest, MicrophoneStepSaysWhenThereIsNoSoundPanelToOpen)
{
    // The first two flags set up the desktop; the last three fields are what one press of the
    // button must lead to.
    struct Case {
        const char* name;
        bool requestFindsAnInput;
        bool panelExists;
        std::vector<ProductPermissionKind> settingsOpened;
        bool settingsUnavailable;
        ProductOnboardingStep step;
    };
    const std::vector<ProductPermissionKind> none;
    const std::vector<ProductPermissionKind> microphone { ProductPermissionKind::microphone };
    // Only the row with neither an input nor a panel raises the guidance. With an input found, the
    // missing panel does not matter, and the flow goes on to accessibility.
    const Case cases[] = {
        { "an input, no panel needed", true, false, none, false, Step::accessibility },
        { "no input, a panel opens", false, true, microphone, false, Step::microphone },
        { "no input, no panel", false, false, none, true, Step::microphone },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CoordinatorFixture f;
        f.launchSignedIn(permissionsOf(missing, missing, missing, missing));
        ASSERT_EQ(f.c().phase(), ProductPhase::onboarding(Step::microphone));
        f.permissions->settingsPanelExists = c.panelExists;
        // The hook holds references to the case and the fixture, both of which outlive the press
        // made in this turn of the loop.
        f.permissions->onRequestMicrophone = [&] {
            if (c.requestFindsAnInput)
                f.permissions->current.microphone = ready;
        };
        // The action is taken from the presentation for the current state instead of being written
        // out, so the test also fails if the button on screen stops asking for the request.
        const OnboardingPresentation shown = ProductPresentation::onboarding(
            Step::microphone, ProductShortcut::defaultFn(), f.c().permissionSnapshot(), f.c().language());
        runUntilFinished(f.c().performOnboardingAction(shown.actionKind));
        EXPECT_EQ(f.permissions->microphoneRequests, 1);
        EXPECT_EQ(f.permissions->settingsOpened, c.settingsOpened);
        EXPECT_EQ(f.c().microphoneSettingsUnavailable(), c.settingsUnavailable);
        // The two guidance flags are separate; a missing sound panel must not make the
        // accessibility step claim the same.
        EXPECT_FALSE(f.c().accessibilitySettingsUnavailable());
        EXPECT_EQ(f.c().phase(), ProductPhase::onboarding(c.step));
    }

    CoordinatorFixture f;
    f.launchSignedIn(permissionsOf(missing, missing, missing, missing));
    // The fake records a panel as opened only when one exists, so from here on a press can end
    // only in the guidance.
    f.permissions->settingsPanelExists = false;
    const auto checkAgain = [&] {
        runUntilFinished(
            f.c().performOnboardingAction(OnboardingActionKind::request(ProductPermissionKind::microphone)));
    };
    checkAgain();
    ASSERT_TRUE(f.c().microphoneSettingsUnavailable());
    // The guidance's button checks again, and the guidance stays while nothing changed.
    checkAgain();
    EXPECT_EQ(f.permissions->microphoneRequests, 2);
    EXPECT_TRUE(f.c().microphoneSettingsUnavailable());
    // The user set a microphone up in the desktop's own tool: the next reading clears it.
    f.permissions->current.microphone = ready;
    // No button is pressed here. A plain refresh has to clear the flag, as the permission may come
    // back without the flow having asked for it.
    runUntilFinished(f.c().refreshPermissions());
    EXPECT_FALSE(f.c().microphoneSettingsUnavailable());
}

// The accessibility step's button turns accessibility on first, as the desktop's own switch
// does; the settings panel opens only when that was not enough, and where the desktop has none
// the step is told so.
TEST(ProductCoordinatorActionsTest, AccessibilityStepRequestsFirstThenOpensSettingsOrSaysThereAreNone)
{
    // This step covers two permissions, accessibility and the shortcut, so a row needs both flags
    // to tell whether a press can finish it.
    struct Case {
        const char* name;
        bool requestTurnsItOn;
        bool shortcutUsable;
        bool panelExists;
        std::vector<ProductPermissionKind> settingsOpened;
        bool settingsUnavailable;
        ProductOnboardingStep step;
    };
    const std::vector<ProductPermissionKind> none;
    const std::vector<ProductPermissionKind> accessibility { ProductPermissionKind::accessibility };
    // The middle row is the one to keep in mind: accessibility gets turned on but the shortcut
    // stays unusable, so the step remains, yet neither the panel nor the guidance appears, because
    // both are about accessibility itself. When both are usable the next step is the voice test,
    // the only thing left missing.
    const Case cases[] = {
        { "turned on, shortcut usable", true, true, true, none, false, Step::voiceTest },
        { "turned on, no panel needed", true, true, false, none, false, Step::voiceTest },
        { "turned on, shortcut unusable", true, false, false, none, false, Step::accessibility },
        { "still off, a panel opens", false, true, true, accessibility, false, Step::accessibility },
        { "still off, no panel", false, true, false, none, true, Step::accessibility },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CoordinatorFixture f;
        // The shortcut is fixed at launch and the hook changes accessibility alone, so the outcome
        // of the shortcut does not depend on the request.
        f.launchSignedIn(permissionsOf(ready, missing, c.shortcutUsable ? ready : missing, missing));
        ASSERT_EQ(f.c().phase(), ProductPhase::onboarding(Step::accessibility));
        f.permissions->settingsPanelExists = c.panelExists;
        f.permissions->onRequestAccessibility = [&] {
            if (c.requestTurnsItOn)
                f.permissions->current.accessibility = ready;
        };
        const OnboardingPresentation shown = ProductPresentation::onboarding(
            Step::accessibility, ProductShortcut::defaultFn(), f.c().permissionSnapshot(), f.c().language());
        runUntilFinished(f.c().performOnboardingAction(shown.actionKind));
        EXPECT_EQ(f.permissions->accessibilityRequests, 1);
        EXPECT_EQ(f.permissions->settingsOpened, c.settingsOpened);
        EXPECT_EQ(f.c().accessibilitySettingsUnavailable(), c.settingsUnavailable);
        EXPECT_EQ(f.c().phase(), ProductPhase::onboarding(c.step));
    }

    // Once the user turns it on some other way, the guidance goes with the next reading.
    CoordinatorFixture f;
    f.launchSignedIn(permissionsOf(ready, missing, missing, missing));
    f.permissions->settingsPanelExists = false;
    runUntilFinished(
        f.c().performOnboardingAction(OnboardingActionKind::request(ProductPermissionKind::accessibility)));
    ASSERT_TRUE(f.c().accessibilitySettingsUnavailable());
    // Only accessibility is restored. The flag goes although the step stays, so clearing the
    // guidance must not be tied to leaving the step.
    f.permissions->current.accessibility = ready;
    runUntilFinished(f.c().refreshPermissions());
    EXPECT_FALSE(f.c().accessibilitySettingsUnavailable());
    EXPECT_EQ(f.c().phase(), ProductPhase::onboarding(Step::accessibility))
        << "the shortcut is still missing";

    // Choosing a shortcut is the host's to open; the flow itself asks nothing of the system.
    runUntilFinished(f.c().performOnboardingAction(OnboardingActionKind::chooseShortcut()));
    // Both values are the ones left by the earlier press, which shows that choosing a shortcut
    // added no request and opened no panel.
    EXPECT_EQ(f.permissions->accessibilityRequests, 1);
    EXPECT_TRUE(f.permissions->settingsOpened.empty());
}

// Calibration has a state of its own beside the phase. Asking for a new one sets it back to
// required while the user stays in the ready phase, and the onboarding action for calibration has
// to work from there too.
TEST(ProductCoordinatorActionsTest, CalibrationAndRecalibration)
{
    CoordinatorFixture f;
    // The second argument launches an account that has already completed onboarding, so it arrives
    // in the ready phase; without it, even an account with every permission stops at the last
    // onboarding step.
    f.launchSignedIn(permissionsOf(ready, ready, ready, ready), true);
    runUntilFinished(f.c().recalibrateMicrophone());
    EXPECT_EQ(f.c().microphoneCalibrationPhase().kind(), MicrophoneCalibrationPhase::Kind::required);
    EXPECT_EQ(f.c().phase(), ProductPhase::ready());
    runUntilFinished(f.c().performOnboardingAction(OnboardingActionKind::calibrateMicrophone()));
    EXPECT_EQ(f.c().microphoneCalibrationPhase().kind(), MicrophoneCalibrationPhase::Kind::ready);
    EXPECT_FALSE(f.c().formMessage());
}

// The voice test must not trust the permissions read at launch. The action reads them again, finds
// accessibility gone and moves back to that step without calling the engine.
TEST(ProductCoordinatorActionsTest, VoiceTestWithAMissingPermissionReturnsToItsStep)
{
    CoordinatorFixture f;
    f.launchSignedIn(permissionsOf(ready, ready, ready, missing));
    ASSERT_EQ(f.c().phase(), ProductPhase::onboarding(Step::voiceTest));
    // Changes the fake behind the coordinator's back, without a refresh, so the phase still shows
    // the voice test when the action begins.
    f.permissions->current.accessibility = missing;
    runUntilFinished(f.c().performOnboardingAction(OnboardingActionKind::voiceTest()));
    EXPECT_EQ(f.dictation.calls.count("toggleVoiceTest"), 0u);
    EXPECT_EQ(f.c().phase(), ProductPhase::onboarding(Step::accessibility));

    // Granted again: the shortcut starts and stops the voice test.
    f.permissions->current.accessibility = ready;
    runUntilFinished(f.c().refreshPermissions());
    ASSERT_EQ(f.c().phase(), ProductPhase::onboarding(Step::voiceTest));
    // In this step the same shortcut entry point goes to the voice test instead of a real
    // dictation: two presses give two toggleVoiceTest calls and no toggle call.
    runUntilFinished(f.c().toggleDictation());
    EXPECT_EQ(f.dictation.currentState.kind(), DictationState::Kind::listening);
    runUntilFinished(f.c().toggleDictation());
    EXPECT_EQ(f.dictation.calls.count("toggleVoiceTest"), 2u);
    EXPECT_EQ(f.dictation.calls.count("toggle"), 0u);
}

// Skipping and finishing share one outcome: any running test is cancelled, the mark is stored, and
// the step is left only if the mark can be read back. The test fails the store twice, once through
// each way in, before letting it succeed.
TEST(ProductCoordinatorActionsTest, FinishingTheVoiceTest)
{
    CoordinatorFixture f;
    f.launchSignedIn(permissionsOf(ready, ready, ready, missing));
    // The engine is put in the listening state directly, as if the user skipped in the middle of a
    // test, so there is something to cancel.
    f.dictation.currentState = DictationState::listening({});
    f.dictation.voiceTestResult = QStringLiteral("hello");
    f.permissions->voiceTestMarkSticks = false;
    runUntilFinished(f.c().performOnboardingAction(OnboardingActionKind::skipVoiceTest()));
    // Cancelled before marking; the mark did not stick, so the step stays.
    EXPECT_EQ(f.dictation.calls.entries().front(), "cancel");
    EXPECT_EQ(f.c().formMessage(), QStringLiteral("无法保存语音测试设置，请稍后重试"));
    EXPECT_EQ(f.c().phase(), ProductPhase::onboarding(Step::voiceTest));
    f.c().toggleLanguage();
    EXPECT_EQ(f.c().formMessage(), QStringLiteral("We couldn't save the voice test. Please try again."))
        << "the message set on the Chinese screen reads in English after the switch";
    runUntilFinished(f.c().finishVoiceTest());
    EXPECT_EQ(f.c().formMessage(), QStringLiteral("We couldn't save the voice test. Please try again."));

    // The same call that just failed now has to succeed, so a failed attempt may leave nothing
    // behind that blocks a retry. Success also clears the old message and the recognised text.
    f.permissions->voiceTestMarkSticks = true;
    runUntilFinished(f.c().finishVoiceTest());
    EXPECT_FALSE(f.c().formMessage());
    EXPECT_FALSE(f.dictation.voiceTestResult);
    EXPECT_EQ(f.c().phase(), ProductPhase::onboarding(Step::getStarted));
}

// Holds the first completion at the identity request, presses again, then lets the first go on.
// One resolve and one mark must come out of the two presses.
TEST(ProductCoordinatorActionsTest, CompletionPressedTwiceMarksOnce)
{
    CoordinatorFixture f;
    f.permissions->current = permissionsOf(ready, ready, ready, ready);
    // The summary's last field is empty, so the account's identity is still unknown and completion
    // has to resolve it. That is why the test sets up its own restore; the account from
    // launchSignedIn, used further down, needs no resolving.
    f.session->onRestore = []() -> QCoro::Task<std::optional<AccountSummary>> {
        co_return AccountSummary { QStringLiteral("138****5678"), true, std::nullopt };
    };
    runUntilFinished(f.c().launch());
    ASSERT_EQ(f.c().phase(), ProductPhase::onboarding(Step::getStarted));
    // The gate stops the fake's answer at a known point, which makes the overlap of the two
    // presses certain instead of a matter of timing.
    Gate identity;
    f.session->onResolveAccountIdentity = [&]() -> QCoro::Task<AccountIdentity> {
        co_await identity.wait();
        co_return f.session->identity;
    };
    // A QCoro task starts running when it is called, so the request is on its way before anything
    // waits for it. The task is kept to be finished after the gate opens.
    QCoro::Task<> first = f.c().performOnboardingAction(OnboardingActionKind::completeOnboarding());
    ASSERT_TRUE(runUntil([&] { return identity.waitingCount() == 1; }));
    // The gate is still closed, so this call can finish only if it returns without waiting for the
    // identity; a second request of its own would hang here.
    runUntilFinished(f.c().completeOnboarding());
    identity.open();
    runUntilFinished(std::move(first));
    EXPECT_EQ(f.session->resolveCount, 1);
    EXPECT_EQ(f.onboarding->marks.size(), 1u);
    EXPECT_EQ(f.c().phase(), ProductPhase::ready());

    // An account that already has its identity asks nothing.
    CoordinatorFixture g;
    g.launchSignedIn(permissionsOf(ready, ready, ready, ready));
    runUntilFinished(g.c().completeOnboarding());
    EXPECT_EQ(g.session->resolveCount, 0);
    EXPECT_EQ(g.c().phase(), ProductPhase::ready());
}

// A completion that is waiting for the identity can be overtaken by a sign-out. When it wakes up
// it has to notice that the account it started for is gone; otherwise it would mark onboarding for
// a signed-out user and move the phase to ready.
TEST(ProductCoordinatorActionsTest, CompletionAfterASignOutMarksNothing)
{
    CoordinatorFixture f;
    f.permissions->current = permissionsOf(ready, ready, ready, ready);
    f.session->onRestore = []() -> QCoro::Task<std::optional<AccountSummary>> {
        co_return AccountSummary { QStringLiteral("138****5678"), true, std::nullopt };
    };
    runUntilFinished(f.c().launch());
    Gate identity;
    f.session->onResolveAccountIdentity = [&]() -> QCoro::Task<AccountIdentity> {
        co_await identity.wait();
        co_return f.session->identity;
    };
    QCoro::Task<> complete = f.c().completeOnboarding();
    // Waits until the request is held at the gate, so the sign-out falls between asking for the
    // identity and receiving it.
    ASSERT_TRUE(runUntil([&] { return identity.waitingCount() == 1; }));
    f.c().resetSignedOut();
    identity.open();
    runUntilFinished(std::move(complete));
    EXPECT_TRUE(f.onboarding->marks.empty());
    EXPECT_EQ(f.c().phase(), ProductPhase::signedOut());
}

// Three ways for completion to fail, told apart by what the user can do next: try again after a
// passing failure, try again after a lost write, or sign in again when the account itself is
// refused.
TEST(ProductCoordinatorActionsTest, IdentityFailures)
{
    // A transient failure keeps the user at the step with the retry message.
    CoordinatorFixture f;
    f.permissions->current = permissionsOf(ready, ready, ready, ready);
    f.session->onRestore = []() -> QCoro::Task<std::optional<AccountSummary>> {
        co_return AccountSummary { QStringLiteral("138****5678"), true, std::nullopt };
    };
    runUntilFinished(f.c().launch());
    f.session->onResolveAccountIdentity = []() -> QCoro::Task<AccountIdentity> {
        // The co_return below, though out of reach, is what makes this lambda a coroutine. The
        // exception is therefore kept in the task and thrown where the task is awaited, as a real
        // failing request would do, and not at the call.
        throw AuthenticationServiceError::serviceUnavailable();
        co_return AccountIdentity {};
    };
    runUntilFinished(f.c().completeOnboarding());
    EXPECT_EQ(f.c().formMessage(), QStringLiteral("暂时无法确认账号信息，请稍后点击“开始使用”重试"));
    EXPECT_EQ(f.c().phase(), ProductPhase::onboarding(Step::getStarted));
    // Switches to English, so the rest of this fixture's messages are expected in English,
    // including the one about the store further down.
    f.c().toggleLanguage();
    runUntilFinished(f.c().completeOnboarding());
    EXPECT_EQ(f.c().formMessage(),
        QStringLiteral("We couldn't confirm your account. Select Get Started to retry."));
    // Two failed attempts have been made by now, and neither counts as an incident: a service that
    // is briefly unavailable is an expected state.
    EXPECT_TRUE(f.incidents().empty());

    // A store that does not keep the mark.
    f.session->onResolveAccountIdentity = {};
    // The mark is lost although completion reaches the store, so the flow must check that it was
    // kept and not move to ready on the strength of having written it.
    f.onboarding->writesStick = false;
    runUntilFinished(f.c().completeOnboarding());
    EXPECT_EQ(
        f.c().formMessage(), QStringLiteral("We couldn't save onboarding completion. Please try again."));
    EXPECT_EQ(f.c().phase(), ProductPhase::onboarding(Step::getStarted));

    // The session is gone: it ends as an invalidation.
    CoordinatorFixture g;
    g.permissions->current = permissionsOf(ready, ready, ready, ready);
    g.session->onRestore = []() -> QCoro::Task<std::optional<AccountSummary>> {
        co_return AccountSummary { QStringLiteral("138****5678"), true, std::nullopt };
    };
    runUntilFinished(g.c().launch());
    g.session->onResolveAccountIdentity = []() -> QCoro::Task<AccountIdentity> {
        // This code says that the account is refused, not that the service is down, so a retry
        // message at the step would be of no use and the phase leaves onboarding altogether.
        throw AuthenticationServiceError(AuthenticationServiceError::Code::accountDisabled);
        co_return AccountIdentity {};
    };
    runUntilFinished(g.c().completeOnboarding());
    EXPECT_EQ(g.c().phase(), ProductPhase::sessionInterruption(ProductSessionInterruption::accountDisabled));
}

// One press of the shortcut in a given situation. The phase decides how the fixture is launched,
// the permissions and the update flag are the gates, and the engine state tells a starting press
// from a stopping one. The calls are the exact ones the engine must receive, with an empty list
// for a press that must not reach it.
struct ToggleCase {
    const char* name;
    ProductPhase phase;
    ProductPermissionSnapshot permissions;
    bool updateBlocks;
    DictationState engine;
    std::vector<std::string> calls;
};

// The gates apply to starting only. A press while idle needs the right phase, the permissions and
// no blocking update; a press while listening goes through whatever those say, since a user must
// always be able to stop a recording.
TEST(ProductCoordinatorActionsTest, ToggleGates)
{
    const auto all = permissionsOf(ready, ready, ready, ready);
    const auto noMicrophone = permissionsOf(missing, ready, ready, ready);
    const auto noShortcut = permissionsOf(ready, ready, missing, ready);
    // Compare rows in pairs to see the rule. With the update blocking, an idle engine gets no call
    // but a listening one gets toggle; with the microphone missing, the same holds. In the voice
    // test step the stopping press becomes toggleVoiceTest, though the shortcut is missing and the
    // update blocks.
    const ToggleCase cases[] = {
        { "ready starts", ProductPhase::ready(), all, false, DictationState::idle(), { "toggle" } },
        { "ready stops", ProductPhase::ready(), all, false, DictationState::listening({}), { "toggle" } },
        { "update blocks a new dictation", ProductPhase::ready(), all, true, DictationState::idle(), {} },
        { "update never blocks stopping", ProductPhase::ready(), all, true, DictationState::listening({}),
            { "toggle" } },
        { "microphone revoked", ProductPhase::ready(), noMicrophone, false, DictationState::idle(), {} },
        // Whatever the gates say, a press while listening stops the dictation.
        { "listening stops without the shortcut", ProductPhase::ready(), noShortcut, false,
            DictationState::listening({}), { "toggle" } },
        { "listening stops without the microphone", ProductPhase::ready(), noMicrophone, true,
            DictationState::listening({}), { "toggle" } },
        { "voice test stops while listening", ProductPhase::onboarding(Step::voiceTest), noShortcut, true,
            DictationState::listening({}), { "toggleVoiceTest" } },
        { "signed out", ProductPhase::signedOut(), all, false, DictationState::idle(), {} },
        { "launching", ProductPhase::launching(), all, false, DictationState::idle(), {} },
        { "another onboarding step", ProductPhase::onboarding(Step::accessibility), all, false,
            DictationState::idle(), {} },
    };
    for (const ToggleCase& c : cases) {
        SCOPED_TRACE(c.name);
        CoordinatorFixture f;
        if (c.phase == ProductPhase::ready()) {
            // The account has completed onboarding, so it reaches the ready phase even in the rows
            // with a missing permission.
            f.launchSignedIn(c.permissions, true);
        } else if (c.phase.kind() == ProductPhase::Kind::onboarding) {
            // The launch permissions are chosen to stop onboarding at the wanted step, and the
            // case's own are put in afterwards without a refresh. Launching with the case's
            // permissions would lead elsewhere: with the shortcut missing, the flow would stop at
            // accessibility and not at the voice test.
            const bool voiceTest = c.phase == ProductPhase::onboarding(Step::voiceTest);
            f.launchSignedIn(voiceTest ? permissionsOf(ready, ready, ready, missing)
                                       : permissionsOf(ready, missing, ready, missing));
            f.permissions->current = c.permissions;
        } else if (c.phase == ProductPhase::signedOut()) {
            f.launchSignedOut();
        }
        // The launching row takes none of the branches above, as a coordinator that has not been
        // launched is already in that phase. The check makes sure that each row really starts
        // where it says.
        ASSERT_EQ(f.c().phase(), c.phase);
        f.allowsNewDictation = !c.updateBlocks;
        f.dictation.currentState = c.engine;
        // Counts the calls made so far, so that anything the launch did to the engine is left out
        // of the comparison.
        const std::size_t before = f.dictation.calls.size();
        runUntilFinished(f.c().toggleDictation());
        EXPECT_EQ(f.dictation.calls.since(before), c.calls);
        // A press the update refused is answered (its window comes forward), once.
        const bool refused = c.updateBlocks && c.engine.kind() != DictationState::Kind::listening;
        EXPECT_EQ(f.refusedPresses, refused ? 1 : 0);
    }
}

// Walks one account through losing and regaining permissions after onboarding. The phase stays
// ready throughout; the repair sheet, not a return to onboarding, is what asks for the missing
// permission.
TEST(ProductCoordinatorActionsTest, RefreshOpensRepairAndStopsADictationThatLostItsGround)
{
    CoordinatorFixture f;
    f.launchSignedIn(permissionsOf(ready, ready, ready, ready), true);
    // Microphone revoked: the press starts nothing and the repair sheet opens.
    f.permissions->current.microphone = missing;
    // No refresh comes before the press, so the toggle has to read the permissions itself to see
    // that the microphone is gone.
    runUntilFinished(f.c().toggleDictation());
    EXPECT_TRUE(f.c().isPermissionRepairPresented());
    EXPECT_EQ(f.dictation.calls.count("toggle"), 0u);

    // Accessibility lost while listening: the dictation is cancelled like a lost microphone.
    f.permissions->current = permissionsOf(ready, missing, missing, ready);
    f.dictation.currentState = DictationState::listening({});
    runUntilFinished(f.c().refreshPermissions());
    EXPECT_EQ(f.dictation.calls.count("cancel"), 1u);
    EXPECT_EQ(f.dictation.currentState, DictationState::idle());
    EXPECT_EQ(f.c().phase(), ProductPhase::ready());

    // Everything back: the sheet closes.
    f.permissions->current = permissionsOf(ready, ready, ready, ready);
    runUntilFinished(f.c().refreshPermissions());
    EXPECT_FALSE(f.c().isPermissionRepairPresented());

    // Before the disclosure is accepted the refresh never moves the phase.
    CoordinatorFixture g;
    g.launchSignedOut();
    g.permissions->current = permissionsOf(missing, missing, missing, missing);
    runUntilFinished(g.c().refreshPermissions());
    EXPECT_EQ(g.c().phase(), ProductPhase::signedOut());
    EXPECT_FALSE(g.c().isPermissionRepairPresented());
}

// The sheet opens by itself when the set of missing permissions changes, not each time something
// is found missing. A dismissal holds for the set it was made against; polls respect it, while an
// explicit request or a shortcut press shows the sheet regardless.
TEST(ProductCoordinatorActionsTest, ACancelledRepairSheetStaysClosedUntilTheMissingPermissionsChange)
{
    CoordinatorFixture f;
    f.launchSignedIn(permissionsOf(ready, ready, ready, ready), true);
    ASSERT_EQ(f.c().phase(), ProductPhase::ready());
    // Stands for the regular poll of the permissions, which runs without any action of the user.
    const auto refresh = [&] { runUntilFinished(f.c().refreshPermissions()); };

    f.permissions->current = permissionsOf(ready, missing, ready, ready);
    refresh();
    ASSERT_TRUE(f.c().isPermissionRepairPresented()) << "a repair that newly appears raises the sheet";
    f.c().setPermissionRepairPresented(false); // Cancel
    for (int poll = 0; poll < 3; ++poll)
        refresh();
    EXPECT_FALSE(f.c().isPermissionRepairPresented()) << "the poll does not reopen a cancelled sheet";

    f.c().presentPermissionRepair();
    EXPECT_TRUE(f.c().isPermissionRepairPresented()) << "the explicit request still reopens it";
    f.c().setPermissionRepairPresented(false);

    // A shortcut press while the sheet is dismissed starts nothing, but is answered: the
    // sheet shows again, and again after each dismissal, while the polls keep it closed.
    for (int press = 0; press < 2; ++press) {
        runUntilFinished(f.c().toggleDictation());
        EXPECT_TRUE(f.c().isPermissionRepairPresented()) << "press " << press;
        EXPECT_EQ(f.dictation.calls.count("toggle"), 0u);
        f.c().setPermissionRepairPresented(false);
        // The dismissal after a press has to hold as well: showing the sheet as an answer must not
        // make the next poll treat the same missing permission as new.
        refresh();
        EXPECT_FALSE(f.c().isPermissionRepairPresented()) << "poll after press " << press;
    }

    // The set grows from accessibility alone to accessibility and the shortcut, which is a change,
    // so the earlier dismissal no longer covers it.
    f.permissions->current = permissionsOf(ready, missing, missing, ready);
    refresh();
    EXPECT_TRUE(f.c().isPermissionRepairPresented()) << "another permission went missing";
    f.c().setPermissionRepairPresented(false);

    f.permissions->current = permissionsOf(ready, ready, ready, ready);
    refresh();
    EXPECT_FALSE(f.c().isPermissionRepairPresented());
    // The same two permissions are missing as when the sheet was last dismissed. It opens again
    // only because the full set in between made the flow forget that dismissal; if it still
    // remembered the old set, the sheet would stay closed.
    f.permissions->current = permissionsOf(ready, missing, missing, ready);
    refresh();
    EXPECT_TRUE(f.c().isPermissionRepairPresented()) << "lost again after it was restored";
}

// Beginning to sign in again is the way out of an interruption and must do nothing elsewhere, or a
// stray call would sign out a user who is working normally.
TEST(ProductCoordinatorActionsTest, BeginningReauthenticationLeavesOnlyASessionInterruption)
{
    CoordinatorFixture f;
    f.launchSignedIn(permissionsOf(ready, ready, ready, ready), true);
    f.c().beginReauthentication();
    EXPECT_EQ(f.c().phase(), ProductPhase::ready()) << "nothing happens outside an interruption";

    // A replaced session puts the flow in an interruption first, which explains to the user what
    // happened; the signed-out phase comes only with the call below.
    runUntilFinished(f.c().sessionInvalidated(
        AuthenticationServiceError(AuthenticationServiceError::Code::sessionReplaced)));
    ASSERT_EQ(f.c().phase(), ProductPhase::sessionInterruption(ProductSessionInterruption::replaced));
    f.c().beginReauthentication();
    EXPECT_EQ(f.c().phase(), ProductPhase::signedOut());
    EXPECT_EQ(f.c().formMessage(), std::nullopt);
}

// Repair follows the same order as onboarding: ask first, read again, open the settings only if
// that did not help. The sheet closes only when no permission at all is missing, not when the one
// being repaired is back.
TEST(ProductCoordinatorActionsTest, RepairingAccessibility)
{
    // Granted at once: no settings, and the sheet closes when nothing else is missing.
    CoordinatorFixture f;
    f.launchSignedIn(permissionsOf(ready, missing, missing, ready), true);
    f.c().presentPermissionRepair();
    ASSERT_TRUE(f.c().isPermissionRepairPresented());
    // Grants the shortcut along with accessibility, as both are missing here and one left over
    // would keep the sheet open.
    f.permissions->onRequestAccessibility = [&] {
        f.permissions->current.accessibility = ready;
        f.permissions->current.hotkey = ready;
    };
    runUntilFinished(f.c().repairPermission(ProductPermissionKind::accessibility));
    EXPECT_TRUE(f.permissions->settingsOpened.empty());
    EXPECT_FALSE(f.c().isPermissionRepairPresented());

    // With the microphone also missing the sheet stays open.
    CoordinatorFixture g;
    g.launchSignedIn(permissionsOf(missing, missing, missing, ready), true);
    g.c().presentPermissionRepair();
    g.permissions->onRequestAccessibility = [&] {
        g.permissions->current.accessibility = ready;
        g.permissions->current.hotkey = ready;
    };
    runUntilFinished(g.c().repairPermission(ProductPermissionKind::accessibility));
    EXPECT_TRUE(g.c().isPermissionRepairPresented());

    // Not granted: the settings open.
    runUntilFinished(g.c().repairPermission(ProductPermissionKind::microphone));
    EXPECT_EQ(g.permissions->settingsOpened, std::vector { ProductPermissionKind::microphone });
}

// The repair sheet's button on a desktop without the permission's settings panel: the flow is
// told, as the onboarding step is, so the sheet can say what to do; the sheet stays open, and a
// permission that comes back some other way takes the guidance away and closes it.
TEST(ProductCoordinatorActionsTest, RepairingWithoutASettingsPanelSaysSo)
{
    struct Case {
        const char* name;
        ProductPermissionKind kind;
        ProductPermissionSnapshot permissions;
        bool panelExists;
        bool microphoneUnavailable;
        bool accessibilityUnavailable;
    };
    // A missing panel raises the guidance of the permission being repaired and leaves the other
    // one alone. The last row repairs accessibility while only the shortcut is missing, and then
    // neither flag is set although no panel could open.
    const Case cases[] = {
        { "microphone, no panel", ProductPermissionKind::microphone, permissionsOf(missing, ready, ready, ready),
            false, true, false },
        { "microphone, a panel opens", ProductPermissionKind::microphone,
            permissionsOf(missing, ready, ready, ready), true, false, false },
        { "accessibility, no panel", ProductPermissionKind::accessibility,
            permissionsOf(ready, missing, missing, ready), false, false, true },
        // Accessibility is on: its guidance would say nothing true about the shortcut.
        { "the shortcut alone, no panel", ProductPermissionKind::accessibility,
            permissionsOf(ready, ready, missing, ready), false, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CoordinatorFixture f;
        f.launchSignedIn(c.permissions, true);
        f.c().presentPermissionRepair();
        ASSERT_TRUE(f.c().isPermissionRepairPresented());
        f.permissions->settingsPanelExists = c.panelExists;
        runUntilFinished(f.c().repairPermission(c.kind));
        // An empty list is expected wherever there is no panel, since the fake does not record an
        // attempt that found nothing to open.
        EXPECT_EQ(f.permissions->settingsOpened,
            c.panelExists ? std::vector { c.kind } : std::vector<ProductPermissionKind> {});
        EXPECT_EQ(f.c().microphoneSettingsUnavailable(), c.microphoneUnavailable);
        EXPECT_EQ(f.c().accessibilitySettingsUnavailable(), c.accessibilityUnavailable);
        // None of the rows has a hook that grants anything, so something is still missing after
        // each repair and the sheet has to stay.
        EXPECT_TRUE(f.c().isPermissionRepairPresented());
    }

    CoordinatorFixture f;
    f.launchSignedIn(permissionsOf(missing, ready, ready, ready), true);
    f.c().presentPermissionRepair();
    f.permissions->settingsPanelExists = false;
    runUntilFinished(f.c().repairPermission(ProductPermissionKind::microphone));
    ASSERT_TRUE(f.c().microphoneSettingsUnavailable());
    // The sheet's "Check Again" asks again; nothing changed, so the guidance stays.
    runUntilFinished(f.c().repairPermission(ProductPermissionKind::microphone));
    EXPECT_TRUE(f.c().microphoneSettingsUnavailable());
    EXPECT_TRUE(f.c().isPermissionRepairPresented());
    // The microphone came back: the guidance goes and the sheet closes by itself.
    f.permissions->current.microphone = ready;
    runUntilFinished(f.c().refreshPermissions());
    EXPECT_FALSE(f.c().microphoneSettingsUnavailable());
    EXPECT_FALSE(f.c().isPermissionRepairPresented());
}

// Retrying an insertion belongs to the ready phase. Signed out, the call answers false without
// reaching the engine; when ready, the engine's own answer is passed on.
TEST(ProductCoordinatorActionsTest, RetryInsertionOnlyWhenReady)
{
    CoordinatorFixture f;
    f.launchSignedOut();
    EXPECT_FALSE(runUntilFinished(f.c().retryInsertion()));
    EXPECT_EQ(f.dictation.calls.size(), 0u);

    CoordinatorFixture g;
    g.launchSignedIn(permissionsOf(ready, ready, ready, ready), true);
    // Both answers are tried, so a method that merely reported having made the call would be
    // caught by the second one.
    g.dictation.insertionRetryResult = true;
    EXPECT_TRUE(runUntilFinished(g.c().retryInsertion()));
    g.dictation.insertionRetryResult = false;
    EXPECT_FALSE(runUntilFinished(g.c().retryInsertion()));
    EXPECT_EQ(g.dictation.calls.count("retryInsertion"), 2u);
}

// Stopping is a cancel that is sent only when something is running, so the caller need not ask
// about the engine's state first.
TEST(ProductCoordinatorActionsTest, StoppingAnActiveDictationForADisarmedMonitor)
{
    CoordinatorFixture f;
    f.launchSignedIn(permissionsOf(ready, ready, ready, ready), true);
    runUntilFinished(f.c().stopActiveDictation());
    EXPECT_EQ(f.dictation.calls.count("cancel"), 0u);
    // Active means more than listening: a dictation whose recording is over but whose text is
    // still being organized has to be cancelled as well.
    f.dictation.currentState = DictationState::organizing();
    runUntilFinished(f.c().stopActiveDictation());
    EXPECT_EQ(f.dictation.calls.count("cancel"), 1u);
    EXPECT_EQ(f.dictation.currentState, DictationState::idle());
}

} // namespace
} // namespace vantro::test
