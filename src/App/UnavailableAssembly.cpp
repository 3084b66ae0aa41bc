// The runtime of a build without a service configuration.
#include "App/BillingCoordinatorControl.h"
#include "App/ProductFeedbackSurfaces.h"
#include "App/ProductRuntime.h"
#include "App/ProductionDictationRuntime.h"
#include "Billing/BillingCoordinator.h"
#include "Dictation/ContinuousDictationClock.h"
#include "Dictation/ProductFinalTextPreparer.h"
#include "Dictation/UserDefaultsDictationModeStore.h"
#include "Input/UserDefaultsShortcutStore.h"
#include "Platform/Defaults/QSettingsUserDefaults.h"
#include "Product/ProductCoordinator.h"
#include "Product/ProductReadyMicrophoneCalibrationService.h"
#include "Product/UserDefaultsOnboardingCompletionStore.h"
#include "Support/SystemContinuousClock.h"
#include "Support/SystemWallClock.h"
#include "UI/DictationOverlayController.h"
#include "UI/ResultFallbackController.h"
#include "App/Unconfigured/DisabledDiagnosticIncidentRecorder.h"
#include "App/Unconfigured/PassthroughDictionaryTextReplacer.h"
#include "App/Unconfigured/ProductUnavailableAuthentication.h"
#include "App/Unconfigured/ProductUnavailableCapture.h"
#include "App/Unconfigured/ProductUnavailableHotkeyMonitor.h"
#include "App/Unconfigured/ProductUnavailablePermissions.h"
#include "App/Unconfigured/ProductUnavailableSession.h"
#include "App/Unconfigured/ProductUnavailableStream.h"
#include "App/Unconfigured/ProductUnavailableTarget.h"
#include "App/Unconfigured/UnavailableBillingService.h"

namespace vantro {

std::unique_ptr<ProductRuntime> ProductRuntime::unavailable(std::shared_ptr<UserDefaultsStoring> userDefaults)
{
    if (!userDefaults)
        userDefaults = std::make_shared<QSettingsUserDefaults>();

    // This one object is both the access token provider of dictation and the session of the
    // product coordinator, so the two cannot disagree about the session.
    auto session = std::make_shared<ProductUnavailableSession>();
    auto target = std::make_shared<ProductUnavailableTarget>();
    // The capture and the stream are passed as factories, which make a new object at each call,
    // while the target, the text preparer and the clock are single shared objects. A dictation is
    // limited to 300 seconds, as in the production runtime.
    AppDependencies dependencies = AppDependencies::withAccessTokenProvider(
        session, [] { return std::make_shared<ProductUnavailableCapture>(); },
        [] { return std::make_shared<ProductUnavailableStream>(); }, target,
        std::make_shared<ProductFinalTextPreparer>(std::make_shared<PassthroughDictionaryTextReplacer>()),
        std::make_shared<ContinuousDictationClock>(), std::chrono::seconds(300));
    auto monitor = std::make_shared<ProductUnavailableHotkeyMonitor>();
    // The stores are given a reference, not a share of the ownership. The defaults therefore have
    // to outlive them, which is why the pointer is put into parts.kept at the end.
    auto shortcutStore = std::make_shared<UserDefaultsShortcutStore>(*userDefaults);
    auto modeStore = std::make_shared<UserDefaultsDictationModeStore>(*userDefaults);
    // The process-wide recorder that drops every incident, shared without ownership.
    const std::shared_ptr<DiagnosticIncidentRecording> recorder(
        std::shared_ptr<void>(), &DisabledDiagnosticIncidentRecorder::shared());

    Parts parts;
    // The absent mode makes the runtime start with the one in modeStore.
    parts.dictation = std::make_unique<ProductionDictationRuntime>(std::move(dependencies), monitor,
        shortcutStore, modeStore, DictationState::idle(), std::nullopt, recorder);

    ProductCoordinator::Dependencies product;
    product.authentication = std::make_shared<ProductUnavailableAuthentication>();
    product.session = session;
    product.permissions = std::make_shared<ProductUnavailablePermissions>();
    product.microphoneCalibration = std::make_shared<ProductReadyMicrophoneCalibrationService>();
    // A plain pointer: parts.dictation stays the owner, so the dictation runtime has to live as
    // long as the coordinator uses it.
    product.dictation = parts.dictation.get();
    product.reloadDictationPreferences = [] {};
    // Reads the store at each call, through the same store object the dictation runtime was given,
    // so a shortcut saved there is seen here.
    product.currentShortcut = [shortcutStore] { return shortcutStore->loadShortcut(); };
    product.diagnosticRecorder = recorder;
    product.onboardingCompletionStore
        = std::make_shared<UserDefaultsOnboardingCompletionStore>(*userDefaults);
    // Built like the recorder above: a shared_ptr with an empty owner has no reference count, so
    // dropping it never deletes the process-wide clock.
    product.wallClock = std::shared_ptr<WallClock>(std::shared_ptr<void>(), &SystemWallClock::shared());
    product.clock
        = std::shared_ptr<ContinuousClock>(std::shared_ptr<void>(), &SystemContinuousClock::shared());
    parts.coordinator = std::make_unique<ProductCoordinator>(std::move(product));
    // Puts the coordinator into its setup-unavailable state before the runtime is handed to the
    // caller.
    parts.coordinator->showSetupUnavailable();

    ProductFeedbackSurfaces surfaces = ProductFeedbackSurfaces::make(*parts.dictation);
    parts.overlay = std::move(surfaces.overlay);
    parts.fallback = std::move(surfaces.fallback);
    // Billing answers every request as having no contract.
    parts.billing = std::make_shared<BillingCoordinatorControl>(
        std::make_shared<BillingCoordinator>(std::make_shared<UnavailableBillingService>()));
    // Moved only now, because the stores above are built by dereferencing this pointer.
    parts.kept.userDefaults = std::move(userDefaults);
    // The surfaces' collaborators are kept with the runtime, since the overlay and fallback moved
    // out above are only part of what make() returned.
    parts.kept.feedback = std::move(surfaces.collaborators);
    return std::make_unique<ProductRuntime>(std::move(parts));
}

} // namespace vantro
