#include "App/AvailabilityRestoringSession.h"
#include "Platform/Audio/FakeDefaultAudioSourceMonitor.h"
#include "Platform/Permissions/LinuxSystemPermissions.h"
#include "ProductRuntimeFixture.h"
#include "Support/CancellationError.h"

#include <functional>

namespace vantro {
namespace {

using test::allGranted;
using test::Gate;
using test::runUntil;
using test::runUntilFinished;

class ProductRuntimeLifecycleTest : public test::ProductRuntimeFixture { };

TEST_F(ProductRuntimeLifecycleTest, LaunchRunsOnceForEveryCaller)
{
    makeRuntime();
    Gate preparation;
    diagnostics->prepareGate = &preparation;
    session->onRestore
        = []() -> QCoro::Task<std::optional<AccountSummary>> { co_return test::signedInAccount(); };
    onboarding->completed.push_back(*test::signedInAccount().identity);

    auto first = runtime->launch();
    auto second = runtime->launch();
    ASSERT_TRUE(runUntil([&] { return preparation.waitingCount() == 1; }));
    EXPECT_EQ(diagnostics->preparations, 1);
    preparation.open();
    runUntilFinished(std::move(first));
    runUntilFinished(std::move(second));
    drain();
    EXPECT_EQ(coordinator().phase().kind(), ProductPhase::Kind::ready);
    EXPECT_EQ(session->restoreCount, 1);
    // The ready phase seen at launch refreshes billing once, not again from the synchronisation.
    EXPECT_EQ(billing->refreshes, 1);
    EXPECT_EQ(updates->launchPreparations, 1);

    // A finished launch is not run again.
    runUntilFinished(runtime->launch());
    EXPECT_EQ(diagnostics->preparations, 1);
    EXPECT_EQ(session->restoreCount, 1);
}

TEST_F(ProductRuntimeLifecycleTest, TerminationCancelsARunningLaunchAndWaitsForItThenRunsOnce)
{
    makeRuntime();
    Gate preparation;
    diagnostics->prepareGate = &preparation;
    auto launching = runtime->launch();
    ASSERT_TRUE(runUntil([&] { return preparation.waitingCount() == 1; }));

    std::optional<std::monostate> firstDone, secondDone;
    std::exception_ptr firstError, secondError;
    auto first = runtime->terminate();
    auto second = runtime->terminate();
    auto collectFirst = test::detail::collect(first, firstDone, firstError);
    auto collectSecond = test::detail::collect(second, secondDone, secondError);
    test::runFor(std::chrono::milliseconds(30));
    EXPECT_FALSE(firstDone) << "termination ended before the launch it cancelled";
    EXPECT_TRUE(runtime->isTerminating());
    EXPECT_EQ(billing->clears, 1);

    preparation.open();
    ASSERT_TRUE(runUntil([&] { return firstDone && secondDone; }));
    runUntilFinished(std::move(launching));
    // Cancelled at its first check: the session was never restored.
    EXPECT_EQ(session->restoreCount, 0);
    EXPECT_EQ(coordinator().phase().kind(), ProductPhase::Kind::launching);
    EXPECT_EQ(diagnostics->terminations, 1);
    EXPECT_EQ(billing->refreshes, 0);

    // After termination began, launching does nothing at all.
    runUntilFinished(runtime->launch());
    EXPECT_EQ(diagnostics->preparations, 1);
}

// A quit while the permission poll waits on an audio server that does not answer: the read
// has unwound by the time termination has finished, since the event loop may end right after
// it, and a read resumed only then would never end.
TEST_F(ProductRuntimeLifecycleTest, TerminationUnwindsAPermissionReadStillWaitingOnTheAudioServer)
{
    const auto sources = std::make_shared<FakeDefaultAudioSourceMonitor>();
    sources->setDefaultSource(DefaultAudioSource { 1, QStringLiteral("mic"), QStringLiteral("Microphone") });
    sources->stall();
    LinuxSystemPermissions::Readers readers;
    readers.audioSources = sources;
    LinuxSystemPermissions system(readers);
    stopSystemReads = [&system] { system.stopReads(); };
    makeRuntime();

    QCoro::Task<bool> read = system.microphoneAuthorized();
    std::optional<bool> authorized;
    std::exception_ptr error;
    QCoro::Task<> collecting = test::detail::collect(read, authorized, error);
    sources->waitForStalledRead();

    runUntilFinished(runtime->terminate());
    EXPECT_TRUE(collecting.isReady()) << "the read still waits after termination";
    EXPECT_FALSE(authorized);
    EXPECT_TRUE(error);
    sources->release();
}

TEST_F(ProductRuntimeLifecycleTest, TheShortcutIsArmedOnlyWhenAllFiveConditionsHold)
{
    const auto missing = ProductSetupState::needsSetup;
    struct Case {
        const char* name;
        ProductPermissionSnapshot permissions;
        bool onboardingDone;
        bool signedIn;
        bool editorOpen;
        bool armed;
    };
    const Case cases[] = {
        { "ready, all granted", allGranted(), true, true, false, true },
        { "ready without the microphone",
            { missing, ProductSetupState::ready, ProductSetupState::ready, ProductSetupState::ready, true },
            true, true, false, true },
        { "ready without accessibility",
            { ProductSetupState::ready, missing, ProductSetupState::ready, ProductSetupState::ready, true },
            true, true, false, false },
        { "ready without the shortcut permission",
            { ProductSetupState::ready, ProductSetupState::ready, missing, ProductSetupState::ready, true },
            true, true, false, false },
        { "ready with the shortcut editor open", allGranted(), true, true, true, false },
        { "onboarding at the voice test",
            { ProductSetupState::ready, ProductSetupState::ready, ProductSetupState::ready, missing, true },
            false, true, false, true },
        { "signed out", allGranted(), true, false, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        monitor = std::make_shared<test::RecordingShortcutMonitor>();
        onboarding = std::make_shared<test::FakeOnboardingCompletionStore>();
        session = std::make_shared<test::FakeProductSessionManager>();
        makeRuntime();
        if (c.signedIn) {
            launchSignedIn(c.permissions, c.onboardingDone);
        } else {
            runUntilFinished(runtime->launch());
            drain();
        }
        if (c.editorOpen) {
            runtime->presentShortcutEditor();
            drain();
        }
        EXPECT_EQ(runtime->hotkeyMonitoring(), c.armed);
        EXPECT_EQ(runtime->dictation().hotkeyMonitoring(), c.armed);
        EXPECT_EQ(monitor->handler != nullptr, c.armed);
    }
}

TEST_F(ProductRuntimeLifecycleTest, TheEditorAndAWithdrawnPermissionDisarmAndAFailedRegistrationIsRetried)
{
    makeRuntime();
    launchSignedIn();
    ASSERT_TRUE(runtime->hotkeyMonitoring());

    // Opening the editor stops the monitor at once; closing it registers again at once.
    runtime->setShortcutEditorPresented(true);
    EXPECT_FALSE(runtime->hotkeyMonitoring());
    EXPECT_EQ(monitor->handler, nullptr);
    runtime->setShortcutEditorPresented(false);
    EXPECT_TRUE(runtime->hotkeyMonitoring());

    // A registration that meets a conflict arms nothing and shows nothing; the next change of
    // the product tries again.
    runtime->setShortcutEditorPresented(true);
    monitor->results.push_back(ShortcutRegistrationResult::failed(ShortcutRegistrationFailure::conflict));
    const int startsBefore = monitor->starts;
    runtime->setShortcutEditorPresented(false);
    EXPECT_EQ(monitor->starts, startsBefore + 1);
    EXPECT_FALSE(runtime->hotkeyMonitoring());
    EXPECT_FALSE(runtime->dictation().hotkeyMonitoring());
    coordinator().toggleLanguage();
    drain();
    EXPECT_EQ(monitor->starts, startsBefore + 2);
    EXPECT_TRUE(runtime->hotkeyMonitoring());

    // Accessibility withdrawn: the next change of the product disarms.
    permissions->current.accessibility = ProductSetupState::needsSetup;
    runUntilFinished(coordinator().refreshPermissions());
    drain();
    EXPECT_FALSE(runtime->hotkeyMonitoring());
}

TEST_F(ProductRuntimeLifecycleTest, TheEditorBorrowsTheFunctionKeyTapOnlyWhileItIsOpen)
{
    makeRuntime();
    launchSignedIn();
    ASSERT_TRUE(runtime->hotkeyMonitoring());
    std::vector<HotkeyInputEvent> seen;
    const auto editor = [&](const HotkeyInputEvent& event) {
        seen.push_back(event);
        return HotkeyDecision::passThrough;
    };
    const HotkeyInputEvent fnDown
        = HotkeyInputEvent::flagsChanged(HotkeyKeys::functionKeyCode, HotkeyKeys::functionFlag);

    // With the editor closed the tap belongs to the shortcut.
    EXPECT_FALSE(runtime->beginFunctionKeyCapture(editor));
    EXPECT_EQ(functionKeyTap->starts, 0);
    EXPECT_TRUE(runtime->hotkeyMonitoring());

    // A save the system refused registers the old shortcut again with the editor still open:
    // a recording takes the shortcut off before it takes the tap.
    runtime->presentShortcutEditor();
    ASSERT_FALSE(runtime->hotkeyMonitoring());
    monitor->results.push_back(ShortcutRegistrationResult::failed(ShortcutRegistrationFailure::conflict));
    ASSERT_EQ(runtime->dictation().updateShortcut(ProductShortcut::defaultFn()),
        ShortcutUpdateResult::failed(ShortcutRegistrationFailure::conflict));
    ASSERT_TRUE(runtime->dictation().hotkeyMonitoring());
    ASSERT_TRUE(runtime->beginFunctionKeyCapture(editor));
    EXPECT_FALSE(runtime->dictation().hotkeyMonitoring());
    EXPECT_EQ(monitor->handler, nullptr);
    EXPECT_TRUE(runtime->isCapturingFunctionKey());
    functionKeyTap->send(fnDown);
    EXPECT_EQ(seen, std::vector<HotkeyInputEvent> { fnDown });

    // Changes of the product meanwhile arm nothing and leave the recording alone.
    coordinator().toggleLanguage();
    drain();
    EXPECT_TRUE(functionKeyTap->isActive());
    EXPECT_FALSE(runtime->hotkeyMonitoring());

    // The recording ends: the tap stops, and the shortcut stays off while the editor is open.
    runtime->endFunctionKeyCapture();
    EXPECT_FALSE(functionKeyTap->isActive());
    EXPECT_FALSE(runtime->isCapturingFunctionKey());
    EXPECT_FALSE(runtime->hotkeyMonitoring());

    // Closing the editor in the middle of a recording ends it and arms the shortcut again.
    ASSERT_TRUE(runtime->beginFunctionKeyCapture(editor));
    runtime->setShortcutEditorPresented(false);
    EXPECT_FALSE(runtime->isCapturingFunctionKey());
    EXPECT_FALSE(functionKeyTap->isActive());
    EXPECT_TRUE(runtime->hotkeyMonitoring());

    // A tap that cannot start (no readable keyboard reports Fn) lends nothing.
    runtime->presentShortcutEditor();
    functionKeyTap->available = false;
    EXPECT_FALSE(runtime->beginFunctionKeyCapture(editor));
    EXPECT_FALSE(runtime->isCapturingFunctionKey());

    // Termination ends a recording with everything else.
    functionKeyTap->available = true;
    ASSERT_TRUE(runtime->beginFunctionKeyCapture(editor));
    runUntilFinished(runtime->terminate());
    EXPECT_FALSE(functionKeyTap->isActive());
    EXPECT_FALSE(runtime->beginFunctionKeyCapture(editor));
}

TEST_F(ProductRuntimeLifecycleTest, ALogoutThatKeepsTheSessionRearmsUnlessTerminationBeganMeanwhile)
{
    // The stored credential cannot be deleted: the coordinator stays ready, so after logout every
    // hotkey condition holds again except, once termination has begun, the block.
    for (const bool terminateMeanwhile : { false, true }) {
        SCOPED_TRACE(terminateMeanwhile ? "terminating meanwhile" : "plain logout");
        TearDown();
        monitor = std::make_shared<test::RecordingShortcutMonitor>();
        session = std::make_shared<test::FakeProductSessionManager>();
        onboarding = std::make_shared<test::FakeOnboardingCompletionStore>();
        billing = std::make_shared<test::RecordingBilling>();
        makeRuntime();
        launchSignedIn();
        ASSERT_TRUE(runtime->hotkeyMonitoring());

        Gate deletion;
        session->onLogout = [&]() -> QCoro::Task<> {
            co_await deletion.wait();
            throw std::runtime_error("the keyring refused the deletion");
        };
        auto loggingOut = runtime->logout();
        EXPECT_FALSE(runtime->hotkeyMonitoring());
        EXPECT_EQ(billing->clears, 1);
        ASSERT_TRUE(runUntil([&] { return deletion.waitingCount() == 1; }));

        std::optional<QCoro::Task<>> terminating;
        if (terminateMeanwhile)
            terminating.emplace(runtime->terminate());
        deletion.open();
        runUntilFinished(std::move(loggingOut));
        if (terminating)
            runUntilFinished(std::move(*terminating));
        drain();

        ASSERT_EQ(coordinator().phase().kind(), ProductPhase::Kind::ready);
        EXPECT_EQ(runtime->hotkeyMonitoring(), !terminateMeanwhile);
        EXPECT_EQ(monitor->handler != nullptr, !terminateMeanwhile);
        EXPECT_EQ(runtime->readySurface(), ProductReadySurface::statusCenter);
    }
}

TEST_F(ProductRuntimeLifecycleTest, TerminationStopsEverythingAndTheEngineEndsTheDictation)
{
    makeRuntime();
    launchSignedIn();
    runUntilFinished(runtime->dictation().toggle());
    ASSERT_EQ(engineState().kind(), DictationState::Kind::listening);
    runtime->presentShortcutEditor();
    runUntilFinished(runtime->terminate());
    EXPECT_FALSE(runtime->isShortcutEditorPresented());
    EXPECT_FALSE(runtime->hotkeyMonitoring());
    EXPECT_EQ(engineState().kind(), DictationState::Kind::idle);
    EXPECT_EQ(diagnostics->terminations, 1);
    EXPECT_GE(billing->clears, 1);

    // Nothing after termination arms the shortcut or refreshes billing.
    const int refreshes = billing->refreshes;
    coordinator().toggleLanguage();
    drain();
    EXPECT_FALSE(runtime->hotkeyMonitoring());
    EXPECT_EQ(billing->refreshes, refreshes);
}

TEST_F(ProductRuntimeLifecycleTest, InstallingASessionMakesAnUnavailableEngineAvailableAgain)
{
    makeRuntime(DictationState::unavailable(DictationAvailability::sessionExpired));
    AvailabilityRestoringSession restoring(session, &runtime->dictation());
    runUntilFinished(restoring.install(AuthenticatedSession {}));
    EXPECT_EQ(session->installed.size(), 1U);
    EXPECT_EQ(engineState(), DictationState::idle());

    // A failed installation leaves the engine as it was.
    TearDown();
    session = std::make_shared<test::FakeProductSessionManager>();
    session->onInstall = [](AuthenticatedSession) -> QCoro::Task<> {
        throw AuthenticationServiceError(AuthenticationServiceError::Code::serviceUnavailable);
        co_return;
    };
    makeRuntime(DictationState::unavailable(DictationAvailability::sessionExpired));
    AvailabilityRestoringSession failing(session, &runtime->dictation());
    EXPECT_THROW(runUntilFinished(failing.install(AuthenticatedSession {})), AuthenticationServiceError);
    EXPECT_EQ(engineState(), DictationState::unavailable(DictationAvailability::sessionExpired));
}

// A desktop whose keyboards report no Fn key can never grant the default shortcut: the
// onboarding's accessibility step opens the shortcut editor then, and a shortcut chosen there
// lets onboarding go on. Where the shortcut is not the missing piece, the editor stays shut.
TEST_F(ProductRuntimeLifecycleTest, TheAccessibilityStepOpensTheShortcutEditorWhileTheShortcutIsMissing)
{
    constexpr auto missing = ProductSetupState::needsSetup;
    makeRuntime();
    launchSignedIn({ ProductSetupState::ready, ProductSetupState::ready, missing, missing, true }, false);
    ASSERT_EQ(coordinator().phase(), ProductPhase::onboarding(ProductOnboardingStep::accessibility));
    EXPECT_TRUE(runtime->shortcutEditorAvailable());
    runtime->presentShortcutEditor();
    drain();
    ASSERT_TRUE(runtime->isShortcutEditorPresented());

    // The editor's save registers the new shortcut; closing it before a phase that arms the
    // shortcut leaves nothing registered.
    const ProductShortcut controlAltSpace
        = *ProductShortcut::make(ProductShortcut::Key::standard(65, QStringLiteral("Space")),
            { ProductShortcut::Modifier::control, ProductShortcut::Modifier::option });
    EXPECT_EQ(runtime->dictation().updateShortcut(controlAltSpace), ShortcutUpdateResult::updated());
    runtime->setShortcutEditorPresented(false);
    drain();
    EXPECT_FALSE(runtime->dictation().hotkeyMonitoring());
    EXPECT_EQ(monitor->handler, nullptr);

    // With the new shortcut usable the flow moves on to the voice test, which arms it.
    permissions->current.hotkey = ProductSetupState::ready;
    runUntilFinished(coordinator().refreshPermissions());
    drain();
    EXPECT_EQ(coordinator().phase(), ProductPhase::onboarding(ProductOnboardingStep::voiceTest));
    EXPECT_FALSE(runtime->shortcutEditorAvailable());
    EXPECT_TRUE(runtime->hotkeyMonitoring());
    EXPECT_EQ(runtime->dictation().shortcut(), controlAltSpace);

    // The accessibility step with only accessibility missing does not offer it.
    TearDown();
    monitor = std::make_shared<test::RecordingShortcutMonitor>();
    onboarding = std::make_shared<test::FakeOnboardingCompletionStore>();
    session = std::make_shared<test::FakeProductSessionManager>();
    makeRuntime();
    launchSignedIn({ ProductSetupState::ready, missing, ProductSetupState::ready, missing, true }, false);
    ASSERT_EQ(coordinator().phase(), ProductPhase::onboarding(ProductOnboardingStep::accessibility));
    EXPECT_FALSE(runtime->shortcutEditorAvailable());
    runtime->presentShortcutEditor();
    drain();
    EXPECT_FALSE(runtime->isShortcutEditorPresented());
}

} // namespace
} // namespace vantro
