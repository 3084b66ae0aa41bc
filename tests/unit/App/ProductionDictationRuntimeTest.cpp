/*
 * Tests the runtime that joins the dictation engine to a hotkey monitor, a shortcut store and a
 * mode store. A press is simulated by calling the handler the fake monitor was given; the event
 * loop is then turned until the engine reaches the awaited state, and the calls recorded by the
 * fakes are compared. The fakes belong to the fixture and outlive a runtime, so table tests
 * release the old runtime before they prepare the next row. Besides the ordinary paths, the tests
 * cover refused registrations, failed saves and a runtime destroyed while an activation is still
 * suspended.
 */
#include "App/ProductionDictationRuntime.h"
#include "Dictation/ContinuousDictationClock.h"
#include "unit/Dictation/EngineSuspensionPoint.h"
#include "Dictation/UserDefaultsDictationModeStore.h"
#include "Input/UserDefaultsShortcutStore.h"
#include "Platform/Defaults/InMemoryUserDefaults.h"
#include "Streaming/RealtimeDictationError.h"
#include "Support/FakeClock.h"
#include "support/DictationPrinters.h"
#include "support/EngineFakesFixture.h"
#include "support/EventLoop.h"
#include "Support/FakeCallLog.h"
#include "Diagnostics/FakeDiagnosticIncidentRecorder.h"
#include "Domain/FakeDictationAccessTokenProvider.h"
#include "Domain/FakeDictationAudioCapture.h"
#include "Domain/FakeDictationStreamingClient.h"
#include "Domain/FakeDictationTargetHandler.h"
#include "Dictation/FakeFinalTextPreparer.h"
#include "support/Gate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantro {
namespace {

using test::FakeCallLog;
using Key = ProductShortcut::Key;
using Modifier = ProductShortcut::Modifier;

// The option modifier is displayed as "Alt", so the monitor records this one as "start Alt +
// Space". The result of make is dereferenced unchecked, which relies on the combination being a
// valid one.
ProductShortcut optionSpace()
{
    return *ProductShortcut::make(Key::standard(49, QStringLiteral("Space")), { Modifier::option });
}

// Recorded by the monitor as "start Ctrl + K". It differs from optionSpace in both key and
// modifier, so the two cannot be mistaken for each other in the call lists.
ProductShortcut controlK()
{
    return *ProductShortcut::make(Key::standard(40, QStringLiteral("K")), { Modifier::control });
}

// Answers each start from a queue of results (then `registered`) and keeps the handler of
// the last start.
class FakeShortcutMonitor final : public FunctionKeyMonitoring {
public:
    ShortcutRegistrationResult start(const ProductShortcut& shortcut, Handler handler) override
    {
        // Recorded before the answer is chosen, so refused attempts appear in the list as well.
        calls.push_back("start " + shortcut.displayName().toStdString());
        // The handler is replaced even when the start is then refused.
        this->handler = std::move(handler);
        if (results.empty())
            return ShortcutRegistrationResult::registered();
        // Answers are used up in order. With one conflict queued, the first start fails and a
        // second one is registered, because the queue is empty by then.
        const auto result = results.front();
        results.pop_front();
        return result;
    }
    void stop() override
    {
        calls.push_back("stop");
        // After a stop there is no handler left to call, so a test that presses later has to copy
        // it beforehand.
        handler = nullptr;
    }

    std::deque<ShortcutRegistrationResult> results;
    std::vector<std::string> calls;
    Handler handler;
};

// Separates trying to save from having saved: an attempt is listed even when it fails, while the
// stored value changes only on success. Tests can thus tell a write that was refused from one that
// was never made.
class FakeShortcutStore final : public ShortcutPreferenceStoring {
public:
    ProductShortcut loadShortcut() const override { return stored; }
    bool saveShortcut(const ProductShortcut& shortcut) override
    {
        saves.push_back(shortcut);
        if (saveSucceeds)
            stored = shortcut;
        return saveSucceeds;
    }

    ProductShortcut stored = ProductShortcut::defaultFn();
    bool saveSucceeds = true;
    std::vector<ProductShortcut> saves;
};

// Follows the same rule as the shortcut store: a failed save is listed but leaves the stored mode
// alone.
class FakeModeStore final : public DictationModePreferenceStoring {
public:
    DictationMode loadMode() const override { return stored; }
    bool saveMode(DictationMode mode) override
    {
        saves.push_back(mode);
        if (saveSucceeds)
            stored = mode;
        return saveSucceeds;
    }

    DictationMode stored = DictationMode::smart;
    bool saveSucceeds = true;
    std::vector<DictationMode> saves;
};

ShortcutRegistrationResult failed(ShortcutRegistrationFailure failure)
{
    return ShortcutRegistrationResult::failed(failure);
}

// Adds the monitor, the stores and the two callbacks' records to the engine fakes. A test may
// build several runtimes over the same fakes, one after another.
class ProductionDictationRuntimeTest : public test::EngineFakesFixture {
protected:
    // A runtime destroyed now still cancels its capture and client; the gates are gone.
    void destroyEngine() override { runtime.reset(); }

    // Leaving out the mode lets the runtime take the stored one. The initial state goes straight
    // to the constructor, so a test can begin in, say, listening without running a dictation.
    void makeRuntime(
        DictationState initialState = DictationState::idle(), std::optional<DictationMode> mode = {})
    {
        runtime = std::make_unique<ProductionDictationRuntime>(engineDependencies(), monitor, shortcutStore,
            modeStore, std::move(initialState), mode,
            std::make_shared<test::FakeDiagnosticIncidentRecorder>(), nullptr,
            [this](AuthenticationServiceError error) -> QCoro::Task<> {
                // Just the code is kept, which is enough to compare and keeps the order in which
                // the errors arrived.
                invalidations.push_back(error.code());
                co_return;
            });
        // Connected after construction, so changes counts what is announced from here on. The
        // connection ends with the runtime that sends the signal.
        QObject::connect(runtime.get(), &ProductionDictationRuntime::changed, [this] { ++changes; });
    }

    std::shared_ptr<FakeShortcutMonitor> monitor = std::make_shared<FakeShortcutMonitor>();
    std::shared_ptr<FakeShortcutStore> shortcutStore = std::make_shared<FakeShortcutStore>();
    std::shared_ptr<FakeModeStore> modeStore = std::make_shared<FakeModeStore>();
    std::vector<AuthenticationServiceError::Code> invalidations;
    int changes = 0;
    // Declared last and therefore destroyed first, while the counter and the list its callbacks
    // write to still exist.
    std::unique_ptr<ProductionDictationRuntime> runtime;
};

TEST_F(ProductionDictationRuntimeTest, StartsFromTheStoredShortcutAndModeUnlessAModeIsGiven)
{
    shortcutStore->stored = optionSpace();
    modeStore->stored = DictationMode::verbatim;
    makeRuntime();
    EXPECT_EQ(runtime->shortcut(), optionSpace());
    EXPECT_EQ(runtime->mode(), DictationMode::verbatim);
    EXPECT_FALSE(runtime->hotkeyMonitoring());
    EXPECT_TRUE(monitor->calls.empty()) << "nothing is registered before monitoring starts";

    // The store still holds verbatim, so finding smart afterwards shows that the given mode wins
    // over the stored one.
    runtime.reset();
    makeRuntime(DictationState::idle(), DictationMode::smart);
    EXPECT_EQ(runtime->mode(), DictationMode::smart);
}

TEST_F(ProductionDictationRuntimeTest, MonitoringRegistersTheShortcutInForceAndReportsTheOutcome)
{
    shortcutStore->stored = optionSpace();
    makeRuntime();
    EXPECT_TRUE(runtime->startHotkeyMonitoring());
    EXPECT_TRUE(runtime->hotkeyMonitoring());
    runtime->stopHotkeyMonitoring();
    EXPECT_FALSE(runtime->hotkeyMonitoring());

    // A single refusal is queued. Had the runtime tried again, the empty queue would have answered
    // "registered" and a fourth call would stand in the list.
    monitor->results = { failed(ShortcutRegistrationFailure::conflict) };
    EXPECT_FALSE(runtime->startHotkeyMonitoring());
    EXPECT_FALSE(runtime->hotkeyMonitoring());
    EXPECT_EQ(monitor->calls, (std::vector<std::string> { "start Alt + Space", "stop", "start Alt + Space" }))
        << "a failed registration is not retried";
    // The desktop's focus is followed exactly while a press can come.
    EXPECT_EQ(target->followed, (std::vector<bool> { true, false, false }));

    // The last call recorded so far is the refused start, so a "stop" at the end can only come
    // from the termination, which stops the monitor even when nothing is registered.
    test::runUntilFinished(runtime->terminate());
    EXPECT_EQ(monitor->calls.back(), "stop");
}

TEST_F(ProductionDictationRuntimeTest, UpdateShortcutRegistersThenStoresAndOtherwiseKeepsThePreviousOne)
{
    const auto conflict = failed(ShortcutRegistrationFailure::conflict);
    const auto unavailable = failed(ShortcutRegistrationFailure::unavailable);
    const auto unsupported = failed(ShortcutRegistrationFailure::unsupported);
    const auto registered = ShortcutRegistrationResult::registered();
    const std::string oldStart = "start Alt + Space";
    const std::string newStart = "start Ctrl + K";
    // The registrations are the monitor's answers from the update onwards; an empty queue accepts
    // everything. The monitor calls leave out the start made while preparing the row, and saves
    // counts attempts, including failed ones.
    struct Case {
        const char* name;
        bool monitoringBefore;
        ProductShortcut requested;
        std::deque<ShortcutRegistrationResult> registrations;
        bool saveSucceeds;
        ShortcutUpdateResult expected;
        ProductShortcut inForce;
        bool monitoringAfter;
        std::vector<std::string> monitorCalls;
        std::size_t saves;
    };
    // In the row "not stored", Ctrl + K is registered, its save fails and Alt + Space is
    // registered again: two starts, one attempted save, and the old shortcut in force. If that
    // last start is refused too, nothing is registered any more and the result is "unavailable",
    // whatever the refusal was; the old shortcut is still the one reported. Asking for the
    // shortcut in force does nothing if it is registered, but otherwise registers and saves it.
    const Case cases[] = {
        { "the shortcut in force, registered", true, optionSpace(), {}, true, ShortcutUpdateResult::updated(),
            optionSpace(), true, {}, 0 },
        { "the shortcut in force, not registered", false, optionSpace(), {}, true,
            ShortcutUpdateResult::updated(), optionSpace(), true, { oldStart }, 1 },
        { "a new shortcut", true, controlK(), {}, true, ShortcutUpdateResult::updated(), controlK(), true,
            { newStart }, 1 },
        { "a new shortcut while not monitoring", false, controlK(), {}, true, ShortcutUpdateResult::updated(),
            controlK(), true, { newStart }, 1 },
        { "taken by another client", true, controlK(), { conflict, registered }, true,
            ShortcutUpdateResult::failed(ShortcutRegistrationFailure::conflict), optionSpace(), true,
            { newStart, oldStart }, 0 },
        { "refused as unsupported", true, *ProductShortcut::make(Key::rightOption(), {}),
            { unsupported, registered }, true,
            ShortcutUpdateResult::failed(ShortcutRegistrationFailure::unsupported), optionSpace(), true,
            { "start Right Alt", oldStart }, 0 },
        { "refused, and the previous one too", true, controlK(), { conflict, conflict }, true,
            ShortcutUpdateResult::failed(ShortcutRegistrationFailure::unavailable), optionSpace(), false,
            { newStart, oldStart }, 0 },
        { "monitoring unavailable", true, controlK(), { unavailable, unavailable }, true,
            ShortcutUpdateResult::failed(ShortcutRegistrationFailure::unavailable), optionSpace(), false,
            { newStart, oldStart }, 0 },
        { "not stored", true, controlK(), {}, false, ShortcutUpdateResult::saveFailed(), optionSpace(), true,
            { newStart, oldStart }, 1 },
        { "not stored, and the previous one cannot be registered again", true, controlK(),
            { registered, conflict }, false,
            ShortcutUpdateResult::failed(ShortcutRegistrationFailure::unavailable), optionSpace(), false,
            { newStart, oldStart }, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Released before the fakes are reset, so that calls it makes on its way out cannot end up
        // in the fresh records.
        runtime.reset();
        *monitor = {};
        *shortcutStore = {};
        shortcutStore->stored = optionSpace();
        shortcutStore->saveSucceeds = c.saveSucceeds;
        makeRuntime();
        if (c.monitoringBefore) {
            ASSERT_TRUE(runtime->startHotkeyMonitoring());
        }
        // Cleared and queued only now: the start above would otherwise stay in the list and use up
        // the first answer meant for the update.
        monitor->calls.clear();
        monitor->results = c.registrations;
        changes = 0;

        EXPECT_EQ(runtime->updateShortcut(c.requested), c.expected);
        EXPECT_EQ(runtime->shortcut(), c.inForce);
        EXPECT_EQ(runtime->hotkeyMonitoring(), c.monitoringAfter);
        EXPECT_EQ(monitor->calls, c.monitorCalls) << "the monitor is never stopped between two registrations";
        EXPECT_EQ(shortcutStore->saves.size(), c.saves);
        // A failed update must leave the stored value as it was, including when the save itself
        // was attempted.
        EXPECT_EQ(shortcutStore->stored,
            c.expected == ShortcutUpdateResult::updated() ? c.requested : optionSpace());
        // One announcement for an update that was also saved. Updating to the shortcut already
        // registered succeeds with no save and announces nothing; a failed save counts one attempt
        // and announces nothing either.
        EXPECT_EQ(changes, c.expected == ShortcutUpdateResult::updated() && c.saves == 1 ? 1 : 0);
    }
}

TEST_F(ProductionDictationRuntimeTest, SetModeStoresAnAcceptedModeAndTakesBackOneThatCannotBeStored)
{
    struct Case {
        const char* name;
        DictationState state;
        DictationMode requested;
        bool saveSucceeds;
        DictationMode expectedMode;
        std::vector<DictationMode> saves;
    };
    // With a failing store, smart gives way to verbatim, the save is attempted and the mode goes
    // back to smart, so the list holds verbatim although smart is in force. The mode already in
    // force and a mode the engine refuses never reach the store. A failed dictation does not block
    // the change.
    const Case cases[] = {
        { "idle", DictationState::idle(), DictationMode::verbatim, true, DictationMode::verbatim,
            { DictationMode::verbatim } },
        { "idle, the store fails", DictationState::idle(), DictationMode::verbatim, false,
            DictationMode::smart, { DictationMode::verbatim } },
        { "the mode in force", DictationState::idle(), DictationMode::smart, true, DictationMode::smart, {} },
        { "while listening the engine refuses", DictationState::listening({}), DictationMode::verbatim, true,
            DictationMode::smart, {} },
        { "after a failure", DictationState::failed(DictationFailure::serviceUnavailable),
            DictationMode::verbatim, true, DictationMode::verbatim, { DictationMode::verbatim } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        runtime.reset();
        *modeStore = {};
        modeStore->saveSucceeds = c.saveSucceeds;
        // The state is given to the constructor, so the listening row needs no real dictation.
        makeRuntime(c.state);
        runtime->setMode(c.requested);
        EXPECT_EQ(runtime->mode(), c.expectedMode);
        EXPECT_EQ(modeStore->saves, c.saves);
    }
}

TEST_F(ProductionDictationRuntimeTest, EachActivationRunsOnItsOwnAfterTheMonitorsEventPath)
{
    // The press counts say how often the handler is called before and after the release; intents
    // and target captures are what must have come of it. The state is compared only in rows that
    // keep their runtime.
    struct Case {
        const char* name;
        bool intentHandler;
        int pressesBefore;
        // The runtime is released after the first presses (before their activations ran),
        // then the monitor's handler is called again.
        bool released;
        int pressesAfter;
        int intents;
        std::size_t targetCaptures;
        DictationState state;
        // One more press once the dictation listens (a press while it starts is ignored).
        bool pressWhenListening = false;
    };
    // Two presses must give two intents: activations are not merged. With an intent handler the
    // target is never captured, since the engine is not toggled by the press itself.
    const Case cases[] = {
        { "an intent handler replaces the toggle", true, 2, false, 0, 2, 0, DictationState::idle() },
        { "without one the engine starts", false, 1, false, 0, 0, 1, DictationState::listening({}) },
        { "and a press once it listens stops it", false, 1, false, 0, 0, 1, DictationState::completed(), true },
        { "released before the activation ran", true, 1, true, 1, 0, 0, DictationState::idle() },
        { "released, without an intent handler", false, 1, true, 1, 0, 0, DictationState::idle() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        runtime.reset();
        // The log is shared by all rows, so the position is noted here and only later calls are
        // counted.
        const std::size_t start = log->size();
        const auto targetCaptures = [&] {
            const auto calls = log->since(start);
            return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), "target.capture"));
        };
        makeRuntime();
        changes = 0;
        ASSERT_TRUE(runtime->startHotkeyMonitoring());
        int intents = 0;
        if (c.intentHandler) {
            runtime->setHotkeyIntentHandler([&]() -> QCoro::Task<> {
                ++intents;
                co_return;
            });
        }
        // A copy, because the one in the monitor may be cleared by a stop. It stands for a monitor
        // that still delivers a press after the runtime has gone.
        const auto handler = monitor->handler;
        for (int i = 0; i < c.pressesBefore; ++i)
            handler();
        // The event loop has not turned since the presses, so anything counted here would have run
        // inside the monitor's own call.
        EXPECT_EQ(intents, 0) << "the monitor's event path only starts the work";
        EXPECT_EQ(targetCaptures(), 0u);
        if (c.released) {
            runtime.reset();
            // The handler must cope with its runtime being gone and start nothing.
            for (int i = 0; i < c.pressesAfter; ++i)
                handler();
            // There is no state left to wait for, so the loop gets two turns in which a leftover
            // activation would show itself.
            test::runOneTurn();
            test::runOneTurn();
        } else {
            if (c.pressWhenListening) {
                // Waiting matters: a press sent while the dictation is still starting would be
                // ignored, and the row would end in listening instead of completed.
                ASSERT_TRUE(test::runUntil(
                    [&] { return runtime->state().kind() == DictationState::Kind::listening; }));
                handler();
            }
            ASSERT_TRUE(test::runUntil([&] { return intents == c.intents && runtime->state() == c.state; }));
            // One more turn after the expected state was reached, to catch a late transition away
            // from it.
            test::runOneTurn();
            EXPECT_EQ(runtime->state(), c.state);
            if (!c.intentHandler) {
                EXPECT_GT(changes, 0) << "the engine's changes are announced by the runtime";
            }
        }
        EXPECT_EQ(intents, c.intents);
        EXPECT_EQ(targetCaptures(), c.targetCaptures);
    }
}

// Where an activation is held when the runtime (and the engine with it) is destroyed: one of
// the engine's suspension points.
using test::HeldAt;

// Runs the same scenario once per suspension point, on the fakes of the fixture above.
class ProductionDictationRuntimeLifetimeTest : public ProductionDictationRuntimeTest,
                                               public ::testing::WithParamInterface<HeldAt> { };

// Under the sanitizers, an activation that resumed on the destroyed runtime or engine fails
// this test; so does one that never ends, through the collaborators it would keep alive.
TEST_P(ProductionDictationRuntimeLifetimeTest, DestroyingTheRuntimeWhileAnActivationIsSuspendedIsClean)
{
    const HeldAt point = GetParam();
    test::Gate gate;
    // Has to come before the runtime is made and the press is sent, so that the activation meets
    // the closed gate at the chosen point.
    test::holdAt(point, gate, captureOptions, clientOptions, sessionGate);
    // The stop and the final result are reached from a dictation that is listening.
    const bool stopping = point == HeldAt::captureStop || point == HeldAt::finishResult;
    makeRuntime();
    ASSERT_TRUE(runtime->startHotkeyMonitoring());
    const auto handler = monitor->handler;
    // The first press brings the dictation to listening, and the press below then runs into the
    // held stop or final result. For the other points the press below is the first one and is held
    // on the way to listening.
    if (stopping) {
        handler();
        ASSERT_TRUE(test::runUntil([&] { return runtime->state() == DictationState::listening({}); }));
    }
    handler();
    // Exactly one waiter shows that the activation is parked at the gate, so the destruction
    // really happens in the middle of it.
    ASSERT_TRUE(test::runUntil([&] { return gate.waitingCount() == 1; }));

    const std::size_t beforeDestruction = log->size();
    // Taken before the destruction, because it decides whether a client exists that has to be
    // cancelled as well.
    const bool clientStarted = !clients.empty();
    // The order is the point of the test: the owner goes first and the gate opens afterwards, so
    // the held operation resumes when its runtime and engine no longer exist. The turn in between
    // lets the cancellations run, and the two after it let the resumed operation unwind.
    runtime.reset();
    test::runOneTurn();
    gate.open();
    test::runOneTurn();
    test::runOneTurn();

    // The dictation was abandoned, and nothing else reached a collaborator.
    const auto after = log->since(beforeDestruction);
    EXPECT_EQ(std::count(after.begin(), after.end(), "capture.cancel"), 1);
    EXPECT_EQ(std::count(after.begin(), after.end(), "client.cancel"), clientStarted ? 1 : 0);
    // Together with the two counts above, the total leaves no room for another call: one cancel
    // for the capture, plus one for the client if there was one.
    EXPECT_EQ(after.size(), clientStarted ? 2u : 1u);
    // Every operation that held the capture or the client has ended.
    for (const auto& held : captures)
        EXPECT_EQ(held.use_count(), 1);
    // The loop binds references and copies nothing, so a count of 1 is the fixture's own share and
    // no suspended operation holds another.
    for (const auto& held : clients)
        EXPECT_EQ(held.use_count(), 1);
}

// The list runs from the preflight to the final result, and the last two points need a dictation
// that is already listening. The name of the point becomes part of the test's name, so a failure
// tells where the activation was held.
INSTANTIATE_TEST_SUITE_P(SuspensionPoints, ProductionDictationRuntimeLifetimeTest,
    ::testing::Values(HeldAt::preflight, HeldAt::sessionFactory, HeldAt::captureStart, HeldAt::clientStart,
        HeldAt::captureStop, HeldAt::finishResult),
    [](const auto& info) { return std::string(test::name(info.param)); });

TEST_F(ProductionDictationRuntimeTest, ReloadPreferencesKeepsTheRegisteredShortcutTheOneInForce)
{
    shortcutStore->stored = optionSpace();
    makeRuntime();

    // Not monitoring: taken over without touching the monitor.
    shortcutStore->stored = controlK();
    modeStore->stored = DictationMode::verbatim;
    changes = 0;
    runtime->reloadPreferences();
    EXPECT_EQ(runtime->shortcut(), controlK());
    EXPECT_EQ(runtime->mode(), DictationMode::verbatim);
    EXPECT_TRUE(monitor->calls.empty());
    // At least one, since shortcut and mode both changed and the number of announcements for that
    // is left open.
    EXPECT_GE(changes, 1);

    // Monitoring: a changed shortcut is registered at once, so a later update with the
    // stored value finds it really registered.
    ASSERT_TRUE(runtime->startHotkeyMonitoring());
    shortcutStore->stored = optionSpace();
    monitor->calls.clear();
    runtime->reloadPreferences();
    // One start and no stop: Ctrl + K is replaced by Alt + Space directly.
    EXPECT_EQ(monitor->calls, (std::vector<std::string> { "start Alt + Space" }));
    EXPECT_EQ(runtime->shortcut(), optionSpace());
    EXPECT_EQ(runtime->updateShortcut(optionSpace()), ShortcutUpdateResult::updated());
    // Still the one start from the reload, so the update recognised the shortcut as registered and
    // did not register it again.
    EXPECT_EQ(monitor->calls.size(), 1u);

    // A stored shortcut the monitor refuses: the registered one stays in force, and an
    // update to the stored value tries to register it instead of reporting it done.
    shortcutStore->stored = controlK();
    monitor->calls.clear();
    // The one refusal goes to Ctrl + K; the start that brings Alt + Space back finds the queue
    // empty and succeeds.
    monitor->results = { failed(ShortcutRegistrationFailure::conflict) };
    runtime->reloadPreferences();
    EXPECT_EQ(monitor->calls, (std::vector<std::string> { "start Ctrl + K", "start Alt + Space" }));
    EXPECT_EQ(runtime->shortcut(), optionSpace());
    EXPECT_TRUE(runtime->hotkeyMonitoring());
    monitor->calls.clear();
    // The refusal must come back as the result, which proves that a registration was attempted.
    // Alt + Space is registered again afterwards, and the store still holds Ctrl + K for the next
    // step.
    monitor->results = { failed(ShortcutRegistrationFailure::conflict) };
    EXPECT_EQ(runtime->updateShortcut(controlK()),
        ShortcutUpdateResult::failed(ShortcutRegistrationFailure::conflict));

    // Neither can be registered: nothing is, and the stored one is taken for the next start.
    monitor->calls.clear();
    // Both the stored shortcut and the one to fall back on are refused. Unlike an update in the
    // same position, which keeps reporting the previous shortcut, the reload moves on to the
    // stored one.
    monitor->results
        = { failed(ShortcutRegistrationFailure::conflict), failed(ShortcutRegistrationFailure::conflict) };
    runtime->reloadPreferences();
    EXPECT_FALSE(runtime->hotkeyMonitoring());
    EXPECT_EQ(runtime->shortcut(), controlK());
    runtime->startHotkeyMonitoring();
    // The next start uses Ctrl + K, the stored value, and not the shortcut that was registered
    // last.
    EXPECT_EQ(monitor->calls.back(), "start Ctrl + K");
}

TEST_F(ProductionDictationRuntimeTest, ALostSessionReachesTheInvalidationHandlerAsAnAuthenticationError)
{
    using Realtime = RealtimeDictationError::Code;
    using Auth = AuthenticationServiceError::Code;
    struct Case {
        Realtime error;
        Auth expected;
    };
    // Four streaming errors map onto three authentication codes: an expired session and a missing
    // login both ask the user to sign in again, while a replaced session and a disabled account
    // keep their own reasons.
    const Case cases[] = {
        { Realtime::authRequired, Auth::authenticationRequired },
        { Realtime::sessionReplaced, Auth::sessionReplaced },
        { Realtime::sessionExpired, Auth::authenticationRequired },
        { Realtime::accountDisabled, Auth::accountDisabled },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.error));
        runtime.reset();
        invalidations.clear();
        sessionError = std::make_exception_ptr(RealtimeDictationError(c.error));
        makeRuntime();
        test::runUntilFinished(runtime->toggle());
        // A lost session ends in unavailable and not in failed, and the list below holds one
        // entry, so the handler hears of it exactly once per dictation.
        EXPECT_EQ(runtime->state().kind(), DictationState::Kind::unavailable);
        EXPECT_EQ(invalidations, (std::vector<Auth> { c.expected }));
    }
}

TEST_F(ProductionDictationRuntimeTest, ForwardsTheVoiceTestAndClearsItsResult)
{
    makeRuntime();
    // The same call starts and stops: the first toggle ends in listening, the second completes the
    // test and leaves its text to be read until it is cleared.
    test::runUntilFinished(runtime->toggleVoiceTest());
    ASSERT_EQ(runtime->state(), DictationState::listening({}));
    test::runUntilFinished(runtime->toggleVoiceTest());
    ASSERT_EQ(runtime->state(), DictationState::completed());
    ASSERT_EQ(runtime->voiceTestResultText(), QStringLiteral("final text!"));
    runtime->clearVoiceTestResult();
    EXPECT_EQ(runtime->voiceTestResultText(), std::nullopt);
}

TEST_F(ProductionDictationRuntimeTest, TheProductionRuntimeKeepsItsPreferencesInTheUserDefaultsDomain)
{
    auto defaults = std::make_shared<InMemoryUserDefaults>();
    // Both preferences are written in their stored form before the runtime exists, because it
    // reads them while it is built.
    defaults->setData(UserDefaultsShortcutStore::defaultKey, optionSpace().encode());
    defaults->setString(UserDefaultsDictationModeStore::defaultKey, QStringLiteral("verbatim"));
    // The factory gets the defaults and makes its own stores over them, so the fixture's fake
    // stores play no part here. The target, the monitor and the call log are still the fixture's.
    runtime
        = ProductionDictationRuntime::production(std::make_shared<test::FakeDictationAccessTokenProvider>(),
            target, monitor, nullptr, {}, std::make_shared<test::FakeFinalTextPreparer>(log),
            std::make_shared<test::FakeDiagnosticIncidentRecorder>(), {}, {}, defaults);

    EXPECT_EQ(runtime->shortcut(), optionSpace());
    EXPECT_EQ(runtime->mode(), DictationMode::verbatim);
    EXPECT_EQ(runtime->state(), DictationState::idle());

    EXPECT_EQ(runtime->updateShortcut(controlK()), ShortcutUpdateResult::updated());
    // Read back from the defaults and not from the runtime, so the test sees what a later launch
    // would load.
    EXPECT_EQ(defaults->data(UserDefaultsShortcutStore::defaultKey), controlK().encode());
    // Smart differs from the verbatim loaded above; setting the mode already in force would write
    // nothing and prove nothing.
    runtime->setMode(DictationMode::smart);
    EXPECT_EQ(defaults->string(UserDefaultsDictationModeStore::defaultKey), QStringLiteral("smart"));
}

} // namespace
} // namespace vantro
