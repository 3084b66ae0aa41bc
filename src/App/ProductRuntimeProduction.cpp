// The composition root of the configured product: every collaborator is built here once, in a
// fixed order, each from what the steps before it made.
#include "API/NetworkAPITransport.h"
#include "App/AvailabilityRestoringSession.h"
#include "Product/ProductBillingControlling.h"
#include "App/ProductFeedbackSurfaces.h"
#include "Dictation/ProductFinalTextPreparer.h"
#include "App/ProductRuntime.h"
#include "App/ProductionDictationRuntime.h"
#include "App/ProductionSubsystems.h"
#include "Audio/PulseAudioInputDeviceProvider.h"
#include "Authentication/KeychainCredentialStore.h"
#include "Authentication/OpenAPIAuthenticationService.h"
#include "Authentication/SessionManager.h"
#include "Diagnostics/ProductDiagnosticLifecycle.h"
#include "Diagnostics/ProductDiagnosticRelay.h"
#include "Dictionary/DictionaryStore.h"
#include "Dictionary/ProductDictionaryRuntime.h"
#include "Dictionary/SystemDictionaryDiagnosticRecorder.h"
#include "Input/FunctionKeyMonitor.h"
#include "Input/HotkeyMonitor.h"
#include "Input/ProductionFunctionKeyEventTap.h"
#include "Permissions/ProductPermissionService.h"
#include "Permissions/UserDefaultsVoiceTestCompletionStore.h"
#include "Product/UserDefaultsOnboardingCompletionStore.h"
#include "Platform/Accessibility/SystemAccessibilityDesktop.h"
#include "Platform/Audio/AudioServerConnection.h"
#include "Platform/Audio/PulseDefaultSourceMonitor.h"
#include "Platform/Defaults/QSettingsUserDefaults.h"
#include "Platform/Keyboard/EvdevFunctionKeyEventTap.h"
#include "Platform/Permissions/LinuxSystemPermissions.h"
#include "Platform/Process/ProcfsProcessTable.h"
#include "Platform/Secrets/LibsecretSecretItemStore.h"
#include "Installation/InstallationReceiptCredentialStore.h"
#include "Product/ProductConfigurationLoader.h"
#include "Product/ProductCoordinator.h"
#include "Installation/ProductInstallReceiptReader.h"
#include "Installation/ProductInstallationBootstrapper.h"
#include "Product/ProductReadyMicrophoneCalibrationService.h"
#include "Installation/ProductionProductLocalStateResetter.h"
#include "Product/QtNetworkReachability.h"
#include "Product/UserDefaultsCloudDisclosureAcceptanceStore.h"
#include "Installation/UserDefaultsProductInstallReceiptConsumer.h"
#include "Services/FocusedTextTargetHandler.h"
#include "Support/SystemContinuousClock.h"
#include "Support/SystemWallClock.h"
#include "UI/DictationOverlayController.h"
#include "UI/ResultFallbackController.h"
#include "Updates/ProductUpdateLifecycle.h"
#include "Services/SystemInsertionDiagnosticRecorder.h"

#include <QPointer>

namespace vantro {

namespace {

// The Secret Service item of the signed-in session.
const QString credentialAccount = QStringLiteral("current-session");
// Applies when the information dictionary gives no bundle identifier. Together with
// credentialAccount it names where the credential is kept, so a different value here would make
// such a build look for its stored session under another service name.
const QString fallbackBundleIdentifier = QStringLiteral("com.halvorane.macos");

// Gives the session manager, built before the product coordinator, a way to reach it.
struct SessionInvalidationRelay {
    // Empty until production() has built the coordinator, and cleared by Qt when the coordinator
    // is destroyed. An invalidation arriving at either time finds no receiver and is dropped.
    QPointer<ProductCoordinator> coordinator;
};

// Gives the coordinator's new-dictation gate, built before the update runtime, a way to reach it.
struct UpdateAvailabilityRelay {
    // Weak, because the coordinator's gate holds this relay and must not decide how long the
    // updates live. It stays empty until the update lifecycle has been made.
    std::weak_ptr<ProductUpdateLifecycle> target;
};

// The relay is taken by value so that the coroutine frame owns a share of it. The callbacks that
// start this coroutine may then be destroyed while it is suspended without taking the relay away.
QCoro::Task<> forwardInvalidation(
    std::shared_ptr<SessionInvalidationRelay> relay, AuthenticationServiceError error)
{
    // Without a coordinator the coroutine finishes at once and the error goes no further.
    if (const QPointer<ProductCoordinator> coordinator = relay->coordinator)
        co_await coordinator->sessionInvalidated(error);
}

// The credential store chain of the session manager: the Secret Service item, wrapped so that a
// new installation clears the local state before the credential is first read or written.
std::shared_ptr<CredentialStoring> productionCredentialStore(
    const QJsonObject& info, std::shared_ptr<UserDefaultsStoring> userDefaults)
{
    // A missing key and a value that is not a string both come back as an empty string, so the one
    // check below covers them along with an identifier that is really empty.
    QString service = info.value(QStringLiteral("CFBundleIdentifier")).toString();
    if (service.isEmpty())
        service = fallbackBundleIdentifier;
    // This one store is shared by the resetter and the returned wrapper, so a reset acts on the
    // very item that the session manager later reads and writes.
    auto keychain = std::make_shared<KeychainCredentialStore>(
        std::make_shared<LibsecretSecretItemStore>(KeychainCredentialStore::schemaName()), service,
        credentialAccount);
    auto reader = std::make_shared<ProductInstallReceiptReader>(ProductInstallReceiptReader::production());
    // The bare store: the reset must not prepare again.
    auto resetter = std::make_shared<ProductionProductLocalStateResetter>(
        keychain, userDefaults, ProductInstallReceipt::expectedBundleIdentifier);
    auto consumer = std::make_shared<UserDefaultsProductInstallReceiptConsumer>(
        userDefaults, UserDefaultsProductInstallReceiptConsumer::productionKey);
    auto bootstrapper = std::make_shared<ProductInstallationBootstrapper>(reader, resetter, consumer);
    // Callers must get the wrapper and not the bare keychain store: a read or write made directly
    // on the latter would skip the preparation of a new installation.
    return std::make_shared<InstallationReceiptCredentialStore>(keychain, bootstrapper);
}

} // namespace

// The environment parameter has no name, so nothing in the body can read it and the choice rests
// on the information dictionary alone.
std::unique_ptr<ProductRuntime> ProductRuntime::bootstrap(const QJsonObject& info, const QProcessEnvironment&)
{
    const std::optional<ProductConfiguration> configuration = ProductConfigurationLoader::load(info);
    if (!configuration)
        return unavailable();
    // Created after the configuration check, so a start that falls back to the runtime without a
    // service sets up no log file here.
    AuthenticationDiagnosticLogger log
        = AuthenticationDiagnosticLogger::localTextFile(AuthenticationDiagnosticLogger::defaultFileURL(),
            AuthenticationDiagnosticLogger::productionMaximumBytes);
    return production(*configuration, info, std::move(log));
}

// Builds the graph from the bottom up. Some parts need one that comes later: the session manager
// reports to the coordinator, the coordinator's gate asks the updates, and the updates ask the
// runtime to quit. Each of these links is a relay captured empty and filled as soon as its target
// exists, and its user copes with an empty one. When moving a step, keep it after everything it
// takes and keep the relay assignments after their targets.
std::unique_ptr<ProductRuntime> ProductRuntime::production(const ProductConfiguration& configuration,
    const QJsonObject& info, AuthenticationDiagnosticLogger diagnosticLog,
    std::shared_ptr<UserDefaultsStoring> userDefaults)
{
    // Every start of a configured product leaves this one line, before anything else is built.
    if (diagnosticLog.recordValue()) {
        // A logger may carry no record function, hence the test before the call.
        diagnosticLog.recordValue()(AuthenticationDiagnosticLogger::Operation::application,
            QStringLiteral("lifecycle"), QStringLiteral("none"));
    }
    // Resolved once, so that every store below works on the same preferences object. Some of them
    // are given `*userDefaults`, so it must not be null past this point.
    if (!userDefaults)
        userDefaults = std::make_shared<QSettingsUserDefaults>();
    // The aliasing constructor with an empty owner gives a pointer that is not null but has no
    // control block, so releasing it never deletes the shared clock. The use count is 0, and a
    // weak_ptr made from it would already be expired.
    const std::shared_ptr<WallClock> wallClock(std::shared_ptr<void>(), &SystemWallClock::shared());
    const std::shared_ptr<ContinuousClock> continuousClock(
        std::shared_ptr<void>(), &SystemContinuousClock::shared());

    Parts parts;
    auto invalidation = std::make_shared<SessionInvalidationRelay>();
    // Insertion events go to the system log at once; incidents reach diagnostics once it exists.
    auto insertionRecorder = std::make_shared<SystemInsertionDiagnosticRecorder>();
    auto diagnostics = std::make_shared<ProductDiagnosticRelay>(insertionRecorder);
    auto updateAvailability = std::make_shared<UpdateAvailabilityRelay>();

    // Accounts and sessions.
    auto apiTransport = std::make_shared<NetworkAPITransport>();
    auto authentication = std::make_shared<OpenAPIAuthenticationService>(
        configuration.apiBaseURL, apiTransport, diagnosticLog, wallClock);
    // The callback captures the relay and not the coordinator, which is built from this session
    // manager further down.
    auto sessionManager
        = std::make_shared<SessionManager>(authentication, productionCredentialStore(info, userDefaults),
            configuration.apiBaseURL, wallClock, &SessionManager::makeRequestID, std::chrono::seconds(30),
            [invalidation](
                AuthenticationServiceError error) { return forwardInvalidation(invalidation, error); });

    std::shared_ptr<ProductBillingControlling> billing
        = ProductionSubsystems::makeBilling(configuration, sessionManager);

    // Audio: one connection to the audio server for the microphone, its default source and the
    // microphone permission.
    auto audioServer = makeAudioServerConnection();
    // The monitor serves both the input device provider and the permission readers, so the two
    // follow the same default source.
    auto defaultSource = std::make_shared<PulseDefaultSourceMonitor>(audioServer);
    auto inputDevices = std::make_shared<PulseAudioInputDeviceProvider>(defaultSource);

    // Transcript finishing.
    std::shared_ptr<DictionaryStoring> dictionaryStore = DictionaryStore::production();
    // The same object goes to the text preparer of the dictation runtime and to the dictionary
    // settings, so both work on one dictionary.
    auto dictionary = std::make_shared<ProductDictionaryRuntime>(
        dictionaryStore, std::make_shared<SystemDictionaryDiagnosticRecorder>());

    // Custom AI: one set of stores and services for dictation, settings and diagnostics.
    const ProductionSubsystems::CustomAIServices customAI
        = ProductionSubsystems::makeCustomAIServices(userDefaults);
    AppDependencies::StreamingSessionFactory streaming
        = ProductionSubsystems::makeStreamingSessionFactory(configuration, sessionManager, customAI);

    // The focused text field and the paste into it.
    FocusedTextTargetHandler::Collaborators targetCollaborators;
    targetCollaborators.desktop = makeSystemAccessibilityDesktop();
    targetCollaborators.processes = std::make_shared<ProcfsProcessTable>();
    // The relay stands in for the recorder, which can be made only once the coordinator and the
    // dictation runtime exist.
    targetCollaborators.diagnostics = diagnostics;
    auto target = std::make_shared<FocusedTextTargetHandler>(std::move(targetCollaborators));

    // The Fn key's tap, under the tap-safety back-off; the shortcut editor borrows it while it records.
    const std::shared_ptr<EvdevFunctionKeyEventTap> functionKeyTap = makeProductionFunctionKeyEventTap();
    // The hotkey monitor and the editor share this single tap. That is why
    // ProductShortcutArming::beginCapture() stops the monitoring before it starts the tap with the
    // editor's handler.
    parts.functionKeyTap = functionKeyTap;
    auto hotkeyMonitor
        = std::make_shared<FunctionKeyMonitor>(std::make_shared<HotkeyMonitor>(functionKeyTap));

    // Weak, so that the callback kept by the dictation runtime does not prolong the life of
    // billing.
    const std::weak_ptr<ProductBillingControlling> weakBilling = billing;
    parts.dictation = ProductionDictationRuntime::production(
        sessionManager, target, hotkeyMonitor, inputDevices, std::move(streaming),
        std::make_shared<ProductFinalTextPreparer>(dictionary), diagnostics,
        [weakBilling]() -> QCoro::Task<> {
            // The captures live in the lambda object and not in the coroutine frame, so
            // weakBilling is read only before the first suspension. From then on the local shared
            // pointer keeps billing alive until the refresh ends.
            if (const std::shared_ptr<ProductBillingControlling> billing = weakBilling.lock())
                co_await billing->refreshUsage();
        },
        [invalidation](AuthenticationServiceError error) { return forwardInvalidation(invalidation, error); },
        userDefaults, audioServer);
    // Moving `parts` later hands over ownership without moving the object, so this address stays
    // valid. ProductRuntime declares its coordinator after its dictation runtime, so the
    // coordinator, whose dependencies hold this pointer, is destroyed first.
    ProductionDictationRuntime* const dictation = parts.dictation.get();

    // The product flow.
    auto permissions = std::make_shared<ProductPermissionService>(
        std::make_shared<UserDefaultsVoiceTestCompletionStore>(*userDefaults),
        std::make_shared<LinuxSystemPermissions>(
            LinuxSystemPermissions::systemReaders(audioServer, defaultSource)),
        [dictation] { return dictation->shortcut(); });
    ProductCoordinator::Dependencies product;
    product.authentication = authentication;
    // The coordinator reaches the session through this wrapper, which also knows the dictation
    // runtime, whereas billing and streaming take the session manager itself.
    product.session = std::make_shared<AvailabilityRestoringSession>(sessionManager, dictation);
    product.permissions = permissions;
    product.microphoneCalibration = std::make_shared<ProductReadyMicrophoneCalibrationService>(inputDevices);
    product.dictation = dictation;
    product.reloadDictationPreferences = [dictation] { dictation->reloadPreferences(); };
    // A function and not a value, so each call sees the shortcut as it is then, including one
    // saved in the editor after start.
    product.currentShortcut = [dictation] { return dictation->shortcut(); };
    product.diagnosticLog = diagnosticLog;
    product.diagnosticRecorder = diagnostics;
    // This store and the next take the preferences by reference and gain no share in them, so the
    // preferences have to outlive the coordinator.
    product.onboardingCompletionStore
        = std::make_shared<UserDefaultsOnboardingCompletionStore>(*userDefaults);
    product.cloudDisclosureStore
        = std::make_shared<UserDefaultsCloudDisclosureAcceptanceStore>(*userDefaults);
    // Evaluated at each request. With no update lifecycle, because it is not built yet, is absent
    // or is already gone, dictation is allowed; with one, it is refused exactly while
    // blocksNewDictation() returns true.
    product.allowsNewDictation = [updateAvailability] {
        const std::shared_ptr<ProductUpdateLifecycle> updates = updateAvailability->target.lock();
        return !updates || !updates->blocksNewDictation();
    };
    product.wallClock = wallClock;
    product.clock = continuousClock;
    product.network = std::make_shared<QtNetworkReachability>();
    parts.coordinator = std::make_unique<ProductCoordinator>(std::move(product));
    // From here on, invalidations reported by the session manager or the dictation runtime reach
    // the coordinator.
    invalidation->coordinator = parts.coordinator.get();

    // Diagnostics, then updates.
    ProductionSubsystems::Diagnostics diagnosticsRuntime = ProductionSubsystems::makeDiagnostics(
        configuration, info, *parts.coordinator, *dictation, permissions);
    // The text target, the dictation runtime and the coordinator already hold the relay, so
    // setting its target connects all three at once.
    diagnostics->setTarget(diagnosticsRuntime.recorder);
    // ProductRuntime declares the updates before the coordinator and the dictation runtime, so its
    // members release those two first. The guarded pointers let the callbacks below answer with a
    // fixed value after that.
    const QPointer<ProductCoordinator> coordinator(parts.coordinator.get());
    const QPointer<ProductionDictationRuntime> dictationRuntime(dictation);
    // The runtime does not exist yet: an installation that needs the application to quit asks
    // it through this relay, and the entry's deferred quit decides.
    auto quitRelay = std::make_shared<QPointer<ProductRuntime>>();
    std::shared_ptr<ProductUpdateLifecycle> updates = ProductionSubsystems::makeUpdates(
        info, userDefaults,
        [coordinator] { return coordinator ? coordinator->language() : VantroLanguage::simplifiedChinese; },
        [dictationRuntime] {
            return dictationRuntime ? dictationRuntime->state() : DictationState::starting();
        },
        [quitRelay] {
            // Null until the runtime is constructed at the end of this function, and again once it
            // is destroyed; a request made at such a time is dropped.
            if (*quitRelay)
                Q_EMIT(*quitRelay)->quitRequested();
        });
    // Completes the gate given to the coordinator above. If no update lifecycle was made, the
    // target stays empty and the gate keeps allowing dictation.
    updateAvailability->target = updates;

    ProductFeedbackSurfaces surfaces = ProductFeedbackSurfaces::make(*dictation);
    parts.overlay = surfaces.overlay;
    parts.fallback = surfaces.fallback;
    parts.billing = billing;
    parts.diagnostics = diagnosticsRuntime.lifecycle;
    parts.updates = updates;
    // Built from the existing input devices and audio server connection, so a capture started in
    // the settings needs no second connection.
    parts.customAISettings = ProductionSubsystems::makeCustomAISettings(customAI,
        ProductionSubsystems::makeMicrophoneCaptureFactory(inputDevices, audioServer), continuousClock);
    parts.dictionarySettings = ProductionSubsystems::makeDictionarySettings(dictionary);
    parts.sessionManager = sessionManager;
    parts.keepAlive = std::move(surfaces.keepAlive);
    parts.keepAlive.insert(parts.keepAlive.begin(),
        { userDefaults, invalidation, diagnostics, updateAvailability, insertionRecorder, apiTransport,
            audioServer, defaultSource, inputDevices, dictionary, diagnosticsRuntime.recorder, quitRelay });
    // Comes last because it takes over all the parts; `parts` must not be used after the move.
    auto runtime = std::make_unique<ProductRuntime>(std::move(parts));
    *quitRelay = runtime.get();
    // Nothing has been launched yet: diagnostics, session restore, billing and updates wait for
    // the owner to call launch().
    return runtime;
}

} // namespace vantro
