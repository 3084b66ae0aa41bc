// The composition root of the configured product: every collaborator is built here once, in a
// fixed order, each from what the steps before it made; the runtime's own work is elsewhere.
#include "API/NetworkAPITransport.h"
#include "App/AvailabilityRestoringSession.h"
#include "App/ProductFeedbackSurfaces.h"
#include "App/ProductRuntime.h"
#include "App/ProductionDictationRuntime.h"
#include "App/ProductionSubsystems.h"
#include "Audio/PulseAudioInputDeviceProvider.h"
#include "Authentication/KeychainCredentialStore.h"
#include "Authentication/OpenAPIAuthenticationService.h"
#include "Authentication/SessionManager.h"
#include "Diagnostics/ProductDiagnosticLifecycle.h"
#include "Diagnostics/ProductDiagnosticRelay.h"
#include "Dictation/ProductFinalTextPreparer.h"
#include "Dictionary/DictionaryStore.h"
#include "Dictionary/ProductDictionaryRuntime.h"
#include "Dictionary/SystemDictionaryDiagnosticRecorder.h"
#include "Input/FunctionKeyMonitor.h"
#include "Input/HotkeyMonitor.h"
#include "Input/ProductionFunctionKeyEventTap.h"
#include "Installation/InstallationReceiptCredentialStore.h"
#include "Installation/ProductInstallReceiptReader.h"
#include "Installation/ProductInstallationBootstrapper.h"
#include "Installation/ProductionProductLocalStateResetter.h"
#include "Installation/UserDefaultsProductInstallReceiptConsumer.h"
#include "Permissions/ProductPermissionService.h"
#include "Permissions/UserDefaultsVoiceTestCompletionStore.h"
#include "Platform/Accessibility/SystemAccessibilityDesktop.h"
#include "Platform/Audio/AudioServerConnection.h"
#include "Platform/Audio/PulseDefaultSourceMonitor.h"
#include "Platform/Clipboard/X11ClipboardSelection.h"
#include "Platform/Defaults/QSettingsUserDefaults.h"
#include "Platform/Keyboard/EvdevFunctionKeyEventTap.h"
#include "Platform/Keyboard/X11ShortcutRelease.h"
#include "Platform/Keyboard/XTestPasteCommandPoster.h"
#include "Platform/Permissions/LinuxSystemPermissions.h"
#include "Platform/Process/ProcfsProcessTable.h"
#include "Platform/Secrets/SecretServiceItemStore.h"
#include "Product/ProductBillingControlling.h"
#include "Product/ProductConfigurationLoader.h"
#include "Product/ProductCoordinator.h"
#include "Product/ProductReadyMicrophoneCalibrationService.h"
#include "Product/QtNetworkReachability.h"
#include "Product/UserDefaultsCloudDisclosureAcceptanceStore.h"
#include "Product/UserDefaultsOnboardingCompletionStore.h"
#include "Services/FocusedTextTargetHandler.h"
#include "Services/SystemInsertionDiagnosticRecorder.h"
#include "Services/SystemPasteboardTransaction.h"
#include "Services/TransientPasteInserter.h"
#include "Support/SystemContinuousClock.h"
#include "Support/SystemMonotonicClock.h"
#include "Support/SystemWallClock.h"
#include "UI/DictationOverlayController.h"
#include "UI/ResultFallbackController.h"
#include "Updates/ProductUpdateLifecycle.h"

#include <QPointer>

namespace vantro {

// Gives the session manager, built before the product coordinator, a way to reach it.
struct SessionInvalidationRelay {
    QPointer<ProductCoordinator> coordinator;
};

// Gives the coordinator's new-dictation gate, built before the update runtime, a way to reach it.
struct UpdateAvailabilityRelay {
    std::weak_ptr<ProductUpdateLifecycle> target;
};

namespace {

// The Secret Service item of the signed-in session.
const QString credentialAccount = QStringLiteral("current-session");
const QString fallbackBundleIdentifier = QStringLiteral("com.halvorane.macos");

QCoro::Task<> forwardInvalidation(
    std::shared_ptr<SessionInvalidationRelay> relay, AuthenticationServiceError error)
{
    if (const QPointer<ProductCoordinator> coordinator = relay->coordinator)
        co_await coordinator->sessionInvalidated(error);
}

// Hands a session that is no longer valid to the product coordinator, once it exists.
auto invalidationForwarder(std::shared_ptr<SessionInvalidationRelay> relay)
{
    return [relay](AuthenticationServiceError error) { return forwardInvalidation(relay, error); };
}

// The credential store chain of the session manager: the Secret Service item, wrapped so that a
// new installation clears the local state before the credential is first read or written.
std::shared_ptr<CredentialStoring> productionCredentialStore(
    const QJsonObject& info, std::shared_ptr<UserDefaultsStoring> userDefaults)
{
    QString service = info.value(QStringLiteral("CFBundleIdentifier")).toString();
    if (service.isEmpty())
        service = fallbackBundleIdentifier;
    auto keychain = std::make_shared<KeychainCredentialStore>(
        std::make_shared<SecretServiceItemStore>(KeychainCredentialStore::schemaName()), service,
        credentialAccount);
    auto reader = std::make_shared<ProductInstallReceiptReader>(ProductInstallReceiptReader::production());
    // The bare store: the reset must not prepare again.
    auto resetter = std::make_shared<ProductionProductLocalStateResetter>(
        keychain, userDefaults, ProductInstallReceipt::expectedBundleIdentifier);
    auto consumer = std::make_shared<UserDefaultsProductInstallReceiptConsumer>(
        userDefaults, UserDefaultsProductInstallReceiptConsumer::productionKey);
    auto bootstrapper = std::make_shared<ProductInstallationBootstrapper>(reader, resetter, consumer);
    return std::make_shared<InstallationReceiptCredentialStore>(keychain, bootstrapper);
}

// Builds the configured product one subsystem at a time, in the order of build(): each step reads
// what the steps before it made. It lives only while it builds: the runtime it returns owns every
// part, and keeps whatever the graph needs beyond the parts as its named kept collaborators.
class ProductionAssembly {
public:
    ProductionAssembly(const ProductConfiguration& configuration, const QJsonObject& info,
        AuthenticationDiagnosticLogger diagnosticLog, std::shared_ptr<UserDefaultsStoring> userDefaults)
        : m_configuration(configuration)
        , m_info(info)
        , m_diagnosticLog(std::move(diagnosticLog))
        , m_userDefaults(std::move(userDefaults))
    {
    }

    std::unique_ptr<ProductRuntime> build()
    {
        recordStart();
        buildRelays();
        buildAccounts();
        m_parts.billing = ProductionSubsystems::makeBilling(m_configuration, m_sessionManager);
        buildAudio();
        buildTranscriptFinishing();
        buildDictationEngine();
        buildProductFlow();
        buildDiagnostics();
        buildUpdates();
        return finish();
    }

private:
    // Every start of a configured product leaves this one line, before anything else is built.
    void recordStart()
    {
        if (m_diagnosticLog.recordValue()) {
            m_diagnosticLog.recordValue()(AuthenticationDiagnosticLogger::Operation::application,
                QStringLiteral("lifecycle"), QStringLiteral("none"));
        }
    }

    // The preferences, the clocks, and the relays through which parts built early reach parts
    // built later.
    void buildRelays()
    {
        if (!m_userDefaults)
            m_userDefaults = std::make_shared<QSettingsUserDefaults>();
        m_wallClock = std::shared_ptr<WallClock>(std::shared_ptr<void>(), &SystemWallClock::shared());
        m_continuousClock
            = std::shared_ptr<ContinuousClock>(std::shared_ptr<void>(), &SystemContinuousClock::shared());
        m_invalidation = std::make_shared<SessionInvalidationRelay>();
        // Insertion events go to the system log at once; incidents reach diagnostics once it exists.
        m_insertionRecorder = std::make_shared<SystemInsertionDiagnosticRecorder>();
        m_diagnosticRelay = std::make_shared<ProductDiagnosticRelay>(m_insertionRecorder);
        m_updateAvailability = std::make_shared<UpdateAvailabilityRelay>();
    }

    // Accounts and sessions.
    void buildAccounts()
    {
        m_apiTransport = std::make_shared<NetworkAPITransport>();
        m_authentication = std::make_shared<OpenAPIAuthenticationService>(
            m_configuration.apiBaseURL, m_apiTransport, m_diagnosticLog, m_wallClock);
        m_sessionManager = std::make_shared<SessionManager>(m_authentication,
            productionCredentialStore(m_info, m_userDefaults), m_configuration.apiBaseURL, m_wallClock,
            &SessionManager::makeRequestID, std::chrono::seconds(30), invalidationForwarder(m_invalidation),
            m_diagnosticLog);
    }

    // Audio: one connection to the audio server for the microphone, its default source and the
    // microphone permission.
    void buildAudio()
    {
        m_audioServer = makeAudioServerConnection();
        m_defaultSource = std::make_shared<PulseDefaultSourceMonitor>(m_audioServer);
        m_inputDevices = std::make_shared<PulseAudioInputDeviceProvider>(m_defaultSource);
    }

    // The user's dictionary, and the custom AI: one set of stores and services for dictation,
    // settings and diagnostics.
    void buildTranscriptFinishing()
    {
        std::shared_ptr<DictionaryStoring> dictionaryStore = DictionaryStore::production();
        m_dictionary = std::make_shared<ProductDictionaryRuntime>(
            dictionaryStore, std::make_shared<SystemDictionaryDiagnosticRecorder>());
        m_customAI = ProductionSubsystems::makeCustomAIServices(m_userDefaults);
    }

    // The engine, with the streaming sessions, the focused text field it pastes into and the Fn
    // key's tap it listens to.
    void buildDictationEngine()
    {
        AppDependencies::StreamingSessionFactory streaming
            = ProductionSubsystems::makeStreamingSessionFactory(
                m_configuration, m_sessionManager, m_customAI);

        FocusedTextTargetHandler::Collaborators targetCollaborators;
        targetCollaborators.desktop = makeSystemAccessibilityDesktop();
        targetCollaborators.processes = std::make_shared<ProcfsProcessTable>();
        targetCollaborators.diagnostics = m_diagnosticRelay;
        // One owner of the clipboard for the paste and for the result window's Copy, so that
        // whatever of the user's it holds at the end is handed on once.
        m_clipboard = std::make_shared<X11ClipboardSelection>();
        targetCollaborators.pasteInserter = std::make_shared<TransientPasteInserter>(
            std::make_shared<SystemPasteboardTransaction>(m_clipboard),
            std::make_shared<XTestPasteCommandPoster>(), std::make_shared<SystemMonotonicClock>(),
            m_diagnosticRelay);
        // An insertion waits until the shortcut's keys are up; the hotkey monitor's key grabs
        // say which keys those are.
        targetCollaborators.shortcutRelease = X11ShortcutRelease::application();
        auto target = std::make_shared<FocusedTextTargetHandler>(std::move(targetCollaborators));

        // The Fn key's tap, under the tap-safety back-off; the shortcut editor borrows it while it
        // records.
        const std::shared_ptr<EvdevFunctionKeyEventTap> functionKeyTap = makeProductionFunctionKeyEventTap();
        m_parts.functionKeyTap = functionKeyTap;
        auto hotkeyMonitor
            = std::make_shared<FunctionKeyMonitor>(std::make_shared<HotkeyMonitor>(functionKeyTap));

        const std::weak_ptr<ProductBillingControlling> weakBilling = m_parts.billing;
        m_parts.dictation = ProductionDictationRuntime::production(
            m_sessionManager, target, hotkeyMonitor, m_inputDevices, std::move(streaming),
            std::make_shared<ProductFinalTextPreparer>(m_dictionary), m_diagnosticRelay,
            [weakBilling]() -> QCoro::Task<> {
                if (const std::shared_ptr<ProductBillingControlling> billing = weakBilling.lock())
                    co_await billing->refreshUsage();
            },
            invalidationForwarder(m_invalidation), m_userDefaults, m_audioServer);
    }

    // The product flow: sign-in, onboarding and permissions over the engine.
    void buildProductFlow()
    {
        ProductionDictationRuntime* const dictation = m_parts.dictation.get();
        const auto system = std::make_shared<LinuxSystemPermissions>(
            LinuxSystemPermissions::systemReaders(m_audioServer, m_defaultSource));
        m_parts.stopSystemReads = [weakSystem = std::weak_ptr<LinuxSystemPermissions>(system)] {
            if (const std::shared_ptr<LinuxSystemPermissions> permissions = weakSystem.lock())
                permissions->stopReads();
        };
        m_permissions = std::make_shared<ProductPermissionService>(
            std::make_shared<UserDefaultsVoiceTestCompletionStore>(*m_userDefaults), system,
            [dictation] { return dictation->shortcut(); });
        ProductCoordinator::Dependencies product;
        product.authentication = m_authentication;
        product.session = std::make_shared<AvailabilityRestoringSession>(m_sessionManager, dictation);
        product.permissions = m_permissions;
        product.microphoneCalibration
            = std::make_shared<ProductReadyMicrophoneCalibrationService>(m_inputDevices);
        product.dictation = dictation;
        product.reloadDictationPreferences = [dictation] { dictation->reloadPreferences(); };
        product.currentShortcut = [dictation] { return dictation->shortcut(); };
        product.diagnosticLog = m_diagnosticLog;
        product.diagnosticRecorder = m_diagnosticRelay;
        product.onboardingCompletionStore
            = std::make_shared<UserDefaultsOnboardingCompletionStore>(*m_userDefaults);
        product.cloudDisclosureStore
            = std::make_shared<UserDefaultsCloudDisclosureAcceptanceStore>(*m_userDefaults);
        product.allowsNewDictation = [updateAvailability = m_updateAvailability] {
            const std::shared_ptr<ProductUpdateLifecycle> updates = updateAvailability->target.lock();
            return !updates || !updates->blocksNewDictation();
        };
        product.newDictationRefused = [updateAvailability = m_updateAvailability] {
            if (const std::shared_ptr<ProductUpdateLifecycle> updates = updateAvailability->target.lock())
                updates->newDictationRefused();
        };
        product.wallClock = m_wallClock;
        product.clock = m_continuousClock;
        product.network = std::make_shared<QtNetworkReachability>();
        m_parts.coordinator = std::make_unique<ProductCoordinator>(std::move(product));
        m_invalidation->coordinator = m_parts.coordinator.get();
    }

    // Diagnostics, which from now on receives every incident the relay is given.
    void buildDiagnostics()
    {
        m_diagnostics = ProductionSubsystems::makeDiagnostics(
            m_configuration, m_info, *m_parts.coordinator, *m_parts.dictation, m_permissions);
        m_diagnosticRelay->setTarget(m_diagnostics.recorder);
        m_parts.diagnostics = m_diagnostics.lifecycle;
    }

    // Software updates, which may block new dictations and ask the application to quit.
    void buildUpdates()
    {
        const QPointer<ProductCoordinator> coordinator(m_parts.coordinator.get());
        const QPointer<ProductionDictationRuntime> dictation(m_parts.dictation.get());
        // The runtime does not exist yet: an installation that needs the application to quit asks
        // it through this relay, and the entry's deferred quit decides.
        m_quitRelay = std::make_shared<QPointer<ProductRuntime>>();
        m_parts.updates = ProductionSubsystems::makeUpdates(
            m_info, m_userDefaults,
            [coordinator] {
                return coordinator ? coordinator->language() : VantroLanguage::simplifiedChinese;
            },
            [dictation] { return dictation ? dictation->state() : DictationState::starting(); },
            [quitRelay = m_quitRelay] {
                if (*quitRelay)
                    Q_EMIT(*quitRelay)->quitRequested();
            });
        m_updateAvailability->target = m_parts.updates;
    }

    // The windows and settings surfaces, then the runtime over all of it.
    std::unique_ptr<ProductRuntime> finish()
    {
        ProductFeedbackSurfaces surfaces = ProductFeedbackSurfaces::make(*m_parts.dictation, m_clipboard);
        m_parts.overlay = std::move(surfaces.overlay);
        m_parts.fallback = std::move(surfaces.fallback);
        m_parts.customAISettings = ProductionSubsystems::makeCustomAISettings(m_customAI,
            ProductionSubsystems::makeMicrophoneCaptureFactory(m_inputDevices, m_audioServer),
            m_continuousClock);
        m_parts.dictionarySettings = ProductionSubsystems::makeDictionarySettings(m_dictionary);
        m_parts.sessionManager = m_sessionManager;
        m_parts.kept = {
            .userDefaults = m_userDefaults,
            .invalidation = m_invalidation,
            .insertionRecorder = m_insertionRecorder,
            .diagnosticRelay = m_diagnosticRelay,
            .updateAvailability = m_updateAvailability,
            .apiTransport = m_apiTransport,
            .audioServer = m_audioServer,
            .defaultSource = m_defaultSource,
            .inputDevices = m_inputDevices,
            .dictionary = m_dictionary,
            .diagnosticsRecorder = m_diagnostics.recorder,
            .quitRelay = m_quitRelay,
            .feedback = std::move(surfaces.collaborators),
        };
        auto runtime = std::make_unique<ProductRuntime>(std::move(m_parts));
        *m_quitRelay = runtime.get();
        return runtime;
    }

    const ProductConfiguration& m_configuration;
    const QJsonObject& m_info;
    AuthenticationDiagnosticLogger m_diagnosticLog;
    std::shared_ptr<UserDefaultsStoring> m_userDefaults;
    std::shared_ptr<WallClock> m_wallClock;
    std::shared_ptr<ContinuousClock> m_continuousClock;

    std::shared_ptr<SessionInvalidationRelay> m_invalidation;
    std::shared_ptr<SystemInsertionDiagnosticRecorder> m_insertionRecorder;
    std::shared_ptr<ProductDiagnosticRelay> m_diagnosticRelay;
    std::shared_ptr<UpdateAvailabilityRelay> m_updateAvailability;
    std::shared_ptr<QPointer<ProductRuntime>> m_quitRelay;

    std::shared_ptr<NetworkAPITransport> m_apiTransport;
    std::shared_ptr<OpenAPIAuthenticationService> m_authentication;
    std::shared_ptr<SessionManager> m_sessionManager;
    std::shared_ptr<PulseAudioConnection> m_audioServer;
    std::shared_ptr<PulseDefaultSourceMonitor> m_defaultSource;
    std::shared_ptr<PulseAudioInputDeviceProvider> m_inputDevices;
    std::shared_ptr<X11ClipboardSelection> m_clipboard;
    std::shared_ptr<ProductDictionaryRuntime> m_dictionary;
    ProductionSubsystems::CustomAIServices m_customAI;
    std::shared_ptr<ProductPermissionService> m_permissions;
    ProductionSubsystems::Diagnostics m_diagnostics;

    ProductRuntime::Parts m_parts;
};

} // namespace

std::unique_ptr<ProductRuntime> ProductRuntime::bootstrap(const QJsonObject& info, const QProcessEnvironment&)
{
    const std::optional<ProductConfiguration> configuration = ProductConfigurationLoader::load(info);
    if (!configuration)
        return unavailable();
    // `info` names the build that runs (the caller read it through withInstalledBuild), the
    // build every other line of the log names.
    AuthenticationDiagnosticLogger log
        = AuthenticationDiagnosticLogger::localTextFile(AuthenticationDiagnosticLogger::defaultFileURL(),
            AuthenticationDiagnosticLogger::productionMaximumBytes, info);
    return production(*configuration, info, std::move(log));
}

std::unique_ptr<ProductRuntime> ProductRuntime::production(const ProductConfiguration& configuration,
    const QJsonObject& info, AuthenticationDiagnosticLogger diagnosticLog,
    std::shared_ptr<UserDefaultsStoring> userDefaults)
{
    return ProductionAssembly(configuration, info, std::move(diagnosticLog), std::move(userDefaults)).build();
}

} // namespace vantro
