#include "App/ProductRuntime.h"

#include "App/ContinuousDictationClock.h"
#include "App/ProductFinalTextPreparer.h"
#include "App/ProductionDictationRuntime.h"
#include "Diagnostics/DisabledDiagnosticIncidentRecorder.h"
#include "Dictionary/PassthroughDictionaryTextReplacer.h"
#include "Persistence/UserDefaultsDictationModeStore.h"
#include "Persistence/UserDefaultsOnboardingCompletionStore.h"
#include "Persistence/UserDefaultsShortcutStore.h"
#include "Platform/Defaults/QSettingsUserDefaults.h"
#include "Product/ProductCoordinator.h"
#include "Product/ProductReadyMicrophoneCalibrationService.h"
#include "Services/ProductUnavailableAuthentication.h"
#include "Services/ProductUnavailableCapture.h"
#include "Services/ProductUnavailableHotkeyMonitor.h"
#include "Services/ProductUnavailablePermissions.h"
#include "Services/ProductUnavailableSession.h"
#include "Services/ProductUnavailableStream.h"
#include "Services/ProductUnavailableTarget.h"
#include "Support/SystemContinuousClock.h"
#include "Support/SystemWallClock.h"

namespace vantro {

namespace {

constexpr std::chrono::seconds maximumDictation { 300 };

// The process-wide recorder that drops every incident, shared without ownership.
std::shared_ptr<DiagnosticIncidentRecording> disabledRecorder()
{
    return std::shared_ptr<DiagnosticIncidentRecording>(
        std::shared_ptr<void>(), &DisabledDiagnosticIncidentRecorder::shared());
}

} // namespace

ProductRuntime::~ProductRuntime()
{
    // The coordinator works through the dictation runtime: it goes first.
    m_coordinator.reset();
    m_dictation.reset();
}

std::unique_ptr<ProductRuntime> ProductRuntime::unavailable(std::shared_ptr<UserDefaultsStoring> userDefaults)
{
    std::unique_ptr<ProductRuntime> runtime(new ProductRuntime());
    if (!userDefaults)
        userDefaults = std::make_shared<QSettingsUserDefaults>();
    runtime->m_userDefaults = userDefaults;

    auto session = std::make_shared<ProductUnavailableSession>();
    auto target = std::make_shared<ProductUnavailableTarget>();
    AppDependencies dependencies = AppDependencies::withAccessTokenProvider(
        session, [] { return std::make_shared<ProductUnavailableCapture>(); },
        [] { return std::make_shared<ProductUnavailableStream>(); }, target,
        std::make_shared<ProductFinalTextPreparer>(std::make_shared<PassthroughDictionaryTextReplacer>()),
        std::make_shared<ContinuousDictationClock>(), maximumDictation);
    auto monitor = std::make_shared<ProductUnavailableHotkeyMonitor>();
    auto shortcutStore = std::make_shared<UserDefaultsShortcutStore>(*userDefaults);
    auto modeStore = std::make_shared<UserDefaultsDictationModeStore>(*userDefaults);
    const std::shared_ptr<DiagnosticIncidentRecording> recorder = disabledRecorder();

    runtime->m_dictation = std::make_unique<ProductionDictationRuntime>(std::move(dependencies), monitor,
        shortcutStore, modeStore, DictationState::idle(), std::nullopt, recorder);

    ProductCoordinator::Dependencies product;
    product.authentication = std::make_shared<ProductUnavailableAuthentication>();
    product.session = session;
    product.permissions = std::make_shared<ProductUnavailablePermissions>();
    product.microphoneCalibration = std::make_shared<ProductReadyMicrophoneCalibrationService>();
    product.dictation = runtime->m_dictation.get();
    product.reloadDictationPreferences = [] {};
    product.currentShortcut = [shortcutStore] { return shortcutStore->loadShortcut(); };
    product.diagnosticRecorder = recorder;
    product.onboardingCompletionStore
        = std::make_shared<UserDefaultsOnboardingCompletionStore>(*userDefaults);
    product.wallClock = std::shared_ptr<WallClock>(std::shared_ptr<void>(), &SystemWallClock::shared());
    product.clock
        = std::shared_ptr<ContinuousClock>(std::shared_ptr<void>(), &SystemContinuousClock::shared());
    runtime->m_coordinator = std::make_unique<ProductCoordinator>(std::move(product));
    runtime->m_coordinator->showSetupUnavailable();
    return runtime;
}

void ProductRuntime::terminate()
{
    if (m_terminated)
        return;
    m_terminated = true;
    m_dictation->stopHotkeyMonitoring();
}

} // namespace vantro
