/*
 * Builds a ProductRuntime for tests and records what it asks of its surroundings. makeRuntime()
 * wires the current fakes into an engine, a coordinator and the runtime that takes both over; a
 * launch helper then brings it to a signed-in state. The fakes are shared pointers held by the
 * fixture as well, so a test can steer them and read their counters while the runtime uses them.
 * Fakes are picked up when makeRuntime() is called, so replacing one afterwards does not reach a
 * runtime already built.
 */
#pragma once

#include "App/ProductRuntime.h"
#include "App/ProductSettingsSurface.h"
#include "App/ProductionDictationRuntime.h"
#include "Authentication/FakeAuthenticationService.h"
#include "Authentication/FakeProductSessionManager.h"
#include "Diagnostics/ProductDiagnosticLifecycle.h"
#include "Dictation/UserDefaultsDictationModeStore.h"
#include "Input/UserDefaultsShortcutStore.h"
#include "Permissions/FakeProductPermissionService.h"
#include "Platform/Defaults/InMemoryUserDefaults.h"
#include "Platform/Keyboard/FakeHotkeyEventTap.h"
#include "Product/FakeNetworkReachability.h"
#include "Product/FakeOnboardingCompletionStore.h"
#include "Product/ProductBillingControlling.h"
#include "Product/ProductCoordinator.h"
#include "Product/ProductReadyMicrophoneCalibrationService.h"
#include "Support/FakeClock.h"
#include "Support/FakeWallClock.h"
#include "UI/DictationOverlayPresenting.h"
#include "UI/ResultFallbackPresenting.h"
#include "Updates/ProductUpdateLifecycle.h"
#include "support/DictationPrinters.h"
#include "support/EngineFakesFixture.h"
#include "support/EventLoop.h"
#include "support/Gate.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantro::test {

// Registers every shortcut it is given unless a result is queued; counts starts and stops.
class RecordingShortcutMonitor final : public FunctionKeyMonitoring {
public:
    // The handler is stored before the result is chosen, so a queued failure leaves it set too. A
    // non-null `handler` therefore means that no stop() followed the last start, not that the
    // registration succeeded.
    ShortcutRegistrationResult start(const ProductShortcut&, Handler handler) override
    {
        ++starts;
        this->handler = std::move(handler);
        if (results.empty())
            return ShortcutRegistrationResult::registered();
        // Each queued result serves one start: with a single conflict queued, the first start
        // returns the conflict and the next one registers.
        const ShortcutRegistrationResult result = results.front();
        results.pop_front();
        return result;
    }
    void stop() override
    {
        ++stops;
        handler = nullptr;
    }

    std::deque<ShortcutRegistrationResult> results;
    Handler handler;
    int starts = 0;
    int stops = 0;
};

class RecordingOverlay final : public DictationOverlayPresenting {
public:
    // One call of update() as it was received, without the shortcut, which is not recorded.
    struct Update {
        DictationState state;
        std::optional<double> audioLevel;
        bool usedVerbatimFallback = false;
        VantroLanguage language = VantroLanguage::simplifiedChinese;
        std::optional<QString> voiceTestText;
    };
    void update(const DictationState& state, const ProductShortcut&, std::optional<double> audioLevel,
        bool usedVerbatimFallback, VantroLanguage language,
        const std::optional<QString>& voiceTestText = std::nullopt) override
    {
        updates.push_back({ state, audioLevel, usedVerbatimFallback, language, voiceTestText });
    }
    std::vector<Update> updates;
};

class RecordingFallback final : public ResultFallbackPresenting {
public:
    struct Shown {
        QString text;
        VantroLanguage language = VantroLanguage::simplifiedChinese;
    };
    void show(const QString& text, VantroLanguage language, RetryOperation retry,
        std::function<void()> close) override
    {
        shown.push_back({ text, language });
        // Only the callbacks of the latest show() are kept, and hide() leaves them in place, so a
        // test can still invoke them after the fallback was hidden.
        onRetry = std::move(retry);
        onClose = std::move(close);
    }
    void hide() override { ++hides; }

    std::vector<Shown> shown;
    int hides = 0;
    RetryOperation onRetry;
    std::function<void()> onClose;
};

class RecordingBilling final : public ProductBillingControlling {
public:
    QCoro::Task<> refresh() override
    {
        // A QCoro task starts running when it is called, so the count rises during the call,
        // whether or not the task is awaited later.
        ++refreshes;
        co_return;
    }
    QCoro::Task<> refreshMembershipContext() override
    {
        ++membershipRefreshes;
        co_return;
    }
    QCoro::Task<> refreshUsage() override
    {
        ++usageRefreshes;
        co_return;
    }
    void clearSensitiveState() override { ++clears; }
    // Kept so that a test can call `changed` itself and play a billing change.
    void setChangeHandler(std::function<void()> handler) override { changed = std::move(handler); }

    int refreshes = 0;
    int membershipRefreshes = 0;
    int usageRefreshes = 0;
    int clears = 0;
    std::function<void()> changed;
};

class RecordingDiagnostics final : public ProductDiagnosticLifecycle {
public:
    QCoro::Task<> prepareForLaunch() override
    {
        // Counted before the wait, so a test can see that preparation has begun while the gate
        // still holds it.
        ++preparations;
        if (prepareGate)
            co_await prepareGate->wait();
    }
    QCoro::Task<> terminate() override
    {
        ++terminations;
        co_return;
    }
    // Not owned: the gate has to outlive a preparation waiting on it. Null lets the preparation
    // finish without waiting.
    Gate* prepareGate = nullptr;
    int preparations = 0;
    int terminations = 0;
};

class RecordingUpdates final : public ProductUpdateLifecycle {
public:
    void updateDictationState(const DictationState& state) override { states.push_back(state); }
    void updateLanguage(VantroLanguage language) override { languages.push_back(language); }
    void prepareForLaunch(const DictationState& state) override
    {
        // The launch state joins the same list as later updates, so `states` holds both in order
        // of arrival; `launchPreparations` tells how many entries came from a launch.
        states.push_back(state);
        ++launchPreparations;
    }
    bool blocksNewDictation() const override { return false; }
    void newDictationRefused() override { }

    std::vector<DictationState> states;
    std::vector<VantroLanguage> languages;
    int launchPreparations = 0;
};

inline ProductPermissionSnapshot allGranted()
{
    return { ProductSetupState::ready, ProductSetupState::ready, ProductSetupState::ready,
        ProductSetupState::ready, true };
}

// The identity is always filled in, which launchSignedIn() relies on when it dereferences it. Each
// call gives equal values, so the restored account matches the one marked as onboarded.
inline AccountSummary signedInAccount()
{
    return { QStringLiteral("138****5678"), true,
        AccountIdentity { QStringLiteral("https://api.example.test"), QStringLiteral("ACCOUNT") } };
}

// A runtime over a real engine and a real product coordinator, with fakes at their edges and
// recording fakes for every surface the runtime drives.
class ProductRuntimeFixture : public EngineFakesFixture {
protected:
    ProductRuntimeFixture() { accessToken = QStringLiteral("token"); }

    // makeRuntime() moves the engine into the runtime, so the engine goes away by dropping the
    // runtime.
    void destroyEngine() override { runtime.reset(); }

    void makeRuntime(DictationState initialState = DictationState::idle())
    {
        ProductRuntime::Parts parts;
        parts.dictation = std::make_unique<ProductionDictationRuntime>(engineDependencies(), monitor,
            std::make_shared<UserDefaultsShortcutStore>(defaults),
            std::make_shared<UserDefaultsDictationModeStore>(defaults), std::move(initialState), std::nullopt,
            recorder);

        ProductCoordinator::Dependencies product;
        product.authentication = authentication;
        product.session = session;
        product.permissions = permissions;
        product.microphoneCalibration = std::make_shared<ProductReadyMicrophoneCalibrationService>();
        // A plain pointer to the engine that `parts` owns. Moving the unique_ptr into the runtime
        // later does not move the engine itself, so the pointer stays valid; the engine has to be
        // created before this line.
        product.dictation = parts.dictation.get();
        product.reloadDictationPreferences = [] {};
        product.diagnosticRecorder = recorder;
        product.onboardingCompletionStore = onboarding;
        product.wallClock = wallClock;
        product.clock = continuousClock;
        product.network = network;
        parts.coordinator = std::make_unique<ProductCoordinator>(std::move(product));

        // With `hud` set, this runtime is not given `overlay`, whose `updates` then stay empty.
        // The explicit conversion gives both branches the same pointer type.
        parts.overlay = hud ? hud : std::shared_ptr<DictationOverlayPresenting>(overlay);
        parts.fallback = fallback;
        parts.billing = billing;
        parts.diagnostics = diagnostics;
        parts.updates = updates;
        parts.customAISettings = customAISettings;
        parts.functionKeyTap = functionKeyTap;
        parts.stopSystemReads = stopSystemReads;
        runtime = std::make_unique<ProductRuntime>(std::move(parts));
    }

    // Launches with a stored session whose onboarding is done (the ready phase) or not.
    void launchSignedIn(ProductPermissionSnapshot snapshot = allGranted(), bool onboardingDone = true)
    {
        // Needs makeRuntime() first. Permissions, session and onboarding are all set before
        // launch(), because the launch is run to its end below and would otherwise work from the
        // old values.
        permissions->current = snapshot;
        session->onRestore
            = []() -> QCoro::Task<std::optional<AccountSummary>> { co_return signedInAccount(); };
        // Passing false adds nothing but also removes nothing: an account completed earlier stays
        // in the list unless the test replaces the store.
        if (onboardingDone)
            onboarding->completed.push_back(*signedInAccount().identity);
        runUntilFinished(runtime->launch());
        drain();
    }

    // Lets every synchronisation scheduled so far run.
    void drain()
    {
        // Work run in one turn may schedule more for the next, so a single turn could stop halfway
        // through a chain. Inside the fixture this member hides the free function test::drain().
        runOneTurn();
        runOneTurn();
        runOneTurn();
    }

    // One dictation from the first press to its end.
    void dictate()
    {
        // The first toggle starts listening and the second ends it. The drain between them lets
        // the runtime react to the listening state before the dictation is finished.
        runUntilFinished(runtime->dictation().toggle());
        drain();
        runUntilFinished(runtime->dictation().toggle());
        drain();
    }

    // The reference lasts only as long as the current runtime; fetch it again after a teardown and
    // a new makeRuntime().
    ProductCoordinator& coordinator() { return runtime->coordinator(); }
    DictationState engineState() { return runtime->dictation().state(); }

    InMemoryUserDefaults defaults;
    // A test that builds several runtimes puts a new monitor here before each makeRuntime(), so
    // counts and a leftover handler do not carry over.
    std::shared_ptr<RecordingShortcutMonitor> monitor = std::make_shared<RecordingShortcutMonitor>();
    // The Fn key's tap as the shortcut editor borrows it (the monitor above stands for the shortcut).
    std::shared_ptr<FakeHotkeyEventTap> functionKeyTap = std::make_shared<FakeHotkeyEventTap>();

    std::shared_ptr<FakeAuthenticationService> authentication = std::make_shared<FakeAuthenticationService>();
    std::shared_ptr<FakeProductSessionManager> session = std::make_shared<FakeProductSessionManager>();
    std::shared_ptr<FakeProductPermissionService> permissions
        = std::make_shared<FakeProductPermissionService>();
    std::shared_ptr<FakeOnboardingCompletionStore> onboarding
        = std::make_shared<FakeOnboardingCompletionStore>();
    std::shared_ptr<FakeWallClock> wallClock = std::make_shared<FakeWallClock>();
    std::shared_ptr<FakeContinuousClock> continuousClock = std::make_shared<FakeContinuousClock>();
    std::shared_ptr<FakeNetworkReachability> network = std::make_shared<FakeNetworkReachability>();

    std::shared_ptr<RecordingOverlay> overlay = std::make_shared<RecordingOverlay>();
    // The HUD the runtime drives instead of `overlay`, when a test sets it before makeRuntime().
    std::shared_ptr<DictationOverlayPresenting> hud;
    std::shared_ptr<RecordingFallback> fallback = std::make_shared<RecordingFallback>();
    std::shared_ptr<RecordingBilling> billing = std::make_shared<RecordingBilling>();
    std::shared_ptr<RecordingDiagnostics> diagnostics = std::make_shared<RecordingDiagnostics>();
    std::shared_ptr<RecordingUpdates> updates = std::make_shared<RecordingUpdates>();
    // Absent unless a test sets it before makeRuntime().
    std::shared_ptr<ProductSettingsSurface> customAISettings;
    // Copied into the runtime's parts by makeRuntime(), so it has to be set before that call; it
    // is empty by default.
    std::function<void()> stopSystemReads;
    // Declared last, so it is destroyed before the fixture's other members, and the fakes above
    // are still there while the runtime shuts down.
    std::unique_ptr<ProductRuntime> runtime;
};

} // namespace vantro::test
