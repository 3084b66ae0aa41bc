/*
 * Builds the subsystem objects that the production runtime is put together from and keeps no state
 * itself: whatever has to last is held by the returned pointers and closures. The result of
 * makeCustomAIServices feeds both makeStreamingSessionFactory and makeCustomAISettings, so a
 * dictation's router and the settings surface work on the same store objects. makeDiagnostics
 * needs a finished coordinator and dictation runtime, and watches both without owning them. The
 * factories set up their shared parts once, then make a session or a capture each time they are
 * called.
 */
#include "App/ProductionSubsystems.h"

#include "App/BillingCoordinatorControl.h"
#include "App/CustomAISettingsSurface.h"
#include "App/DictionarySettingsSurface.h"
#include "App/ProductionDictationRuntime.h"
#include "Audio/AudioCapture.h"
#include "Billing/BillingCoordinator.h"
#include "Billing/OpenAPIBillingService.h"
#include "CustomAI/CustomAIDictationConnectionRouter.h"
#include "CustomAI/CustomAIKeychainSecretStore.h"
#include "CustomAI/CustomAINetworkTransport.h"
#include "CustomAI/CustomAIProviderService.h"
#include "CustomAI/CustomAIRuntimeConfigurationResolver.h"
#include "CustomAI/CustomAISettingsRuntime.h"
#include "CustomAI/UserDefaultsCustomAIConfigurationStore.h"
#include "Diagnostics/DiagnosticRuntime.h"
#include "Diagnostics/ProductionDiagnosticSnapshotProvider.h"
#include "Dictionary/DictionarySettingsCoordinator.h"
#include "Dictionary/ProductDictionaryRuntime.h"
#include "Installation/ProductInstallReceiptReader.h"
#include "Permissions/ProductPermissionServing.h"
#include "Platform/Audio/PulseAudioInputEngine.h"
#include "Platform/FileManager/SystemDictionaryFileRevealing.h"
#include "Platform/Secrets/SecretServiceItemStore.h"
#include "Product/CloudDictationSessionFactory.h"
#include "Product/ProductCoordinator.h"
#include "Support/SystemMonotonicClock.h"
#include "Support/Worker.h"
#include "Updates/SoftwareUpdateEngine.h"
#include "Updates/SoftwareUpdateRuntime.h"

#include <QPointer>

namespace vantro {

// Neither the service nor the coordinator is kept here, so the returned control is the caller's
// one handle on this billing stack.
std::shared_ptr<ProductBillingControlling> ProductionSubsystems::makeBilling(
    const ProductConfiguration& configuration, std::shared_ptr<DictationAccessTokenProviding> accessTokens)
{
    auto service = std::make_shared<OpenAPIBillingService>(std::move(accessTokens), configuration.apiBaseURL);
    return std::make_shared<BillingCoordinatorControl>(std::make_shared<BillingCoordinator>(service));
}

ProductionSubsystems::CustomAIServices ProductionSubsystems::makeCustomAIServices(
    std::shared_ptr<UserDefaultsStoring> userDefaults)
{
    // The braces fill the members of CustomAIServices in their declared order, so a change to the
    // order of the struct has to be made here too. The item store takes its schema name from
    // CustomAIKeychainSecretStore, which keeps that name defined in one place.
    return {
        std::make_shared<UserDefaultsCustomAIConfigurationStore>(std::move(userDefaults)),
        std::make_shared<CustomAIKeychainSecretStore>(
            std::make_shared<SecretServiceItemStore>(CustomAIKeychainSecretStore::schemaName())),
        std::make_shared<CustomAIProviderService>(std::make_shared<CustomAINetworkTransport>()),
    };
}

AppDependencies::StreamingSessionFactory ProductionSubsystems::makeStreamingSessionFactory(
    const ProductConfiguration& configuration, std::shared_ptr<DictationAccessTokenProviding> accessTokens,
    const CustomAIServices& customAI)
{
    auto cloud = std::make_shared<CloudDictationSessionFactory>(configuration, std::move(accessTokens));
    auto resolver
        = std::make_shared<CustomAIRuntimeConfigurationResolver>(customAI.configurations, customAI.secrets);
    // The same provider service fills two of the router's parameters. The cloud side is passed as
    // a closure, so makeSession() runs when the router calls it and not while the factory is being
    // built.
    auto router = std::make_shared<CustomAIDictationConnectionRouter>(
        resolver, customAI.providers, customAI.providers, [cloud] { return cloud->makeSession(); });
    // Capturing the router keeps it alive as long as the session factory. connection() is called
    // anew for each session rather than once here, which lets a setting saved in between take
    // effect.
    return [router] { return router->connection(); };
}

DiagnosticRuntime::ProductionInputs ProductionSubsystems::makeDiagnosticInputs(const QJsonObject& info,
    ProductCoordinator* coordinator, ProductionDictationRuntime* dictation,
    std::shared_ptr<ProductPermissionServing> permissions)
{
    // A QPointer turns null when its object is destroyed, so the closures below may outlive the
    // coordinator and the dictation runtime. It gives no protection between threads: they must be
    // called on the thread where those objects are destroyed.
    const QPointer<ProductCoordinator> product(coordinator);
    const QPointer<ProductionDictationRuntime> engine(dictation);
    DiagnosticRuntime::ProductionInputs inputs;
    inputs.language = [product] { return product ? product->language() : VantroLanguage::simplifiedChinese; };
    // The receipt is loaded again at each call, so the identifier is the one on record when it is
    // asked for.
    inputs.installationID = [] { return ProductInstallReceiptReader::production().load().installationID; };
    inputs.bundleInfo = [info] { return info; };
    // A coroutine lambda reaches its captures through the closure, not through a copy in its
    // frame, so whoever holds this function must keep it until the task has finished.
    inputs.permissions = [permissions]() -> QCoro::Task<ProductionDiagnosticSnapshotProvider::Permissions> {
        const ProductPermissionSnapshot snapshot = co_await permissions->snapshot();
        co_return ProductionDiagnosticSnapshotProvider::permissions(snapshot);
    };
    // A report names the product's own service whatever back end dictation uses: which providers
    // a user chose stays on the machine.
    inputs.serviceMode = [] { return DiagnosticServiceMode::vantroCloud; };
    inputs.isDictationBusy = [engine] {
        if (!engine)
            return false;
        // Busy runs from starting to inserting: listening gives true, while completed and
        // resultFallback fall to the default and give false. A kind added to the enumeration
        // counts as not busy until it is listed here.
        switch (engine->state().kind()) {
        case DictationState::Kind::starting:
        case DictationState::Kind::listening:
        case DictationState::Kind::finalizing:
        case DictationState::Kind::organizing:
        case DictationState::Kind::inserting:
            return true;
        default:
            return false;
        }
    };
    return inputs;
}

ProductionSubsystems::Diagnostics ProductionSubsystems::makeDiagnostics(
    const ProductConfiguration& configuration, const QJsonObject& info, ProductCoordinator& coordinator,
    ProductionDictationRuntime& dictation, std::shared_ptr<ProductPermissionServing> permissions)
{
    DiagnosticRuntime::ProductionInputs inputs
        = makeDiagnosticInputs(info, &coordinator, &dictation, std::move(permissions));
    std::shared_ptr<DiagnosticRuntime> runtime
        = DiagnosticRuntime::production(configuration, std::move(inputs));
    // One object fills both roles under two interfaces, so it lives until the recorder and the
    // lifecycle pointer have both been released.
    return { runtime, runtime };
}

// quitApplication is needed twice, by the runtime and by the engine factory, and is copied for
// both: the order in which arguments are evaluated is not fixed, so moving it into one could leave
// the other an empty function.
std::shared_ptr<ProductUpdateLifecycle> ProductionSubsystems::makeUpdates(const QJsonObject& info,
    std::shared_ptr<UserDefaultsStoring> userDefaults, std::function<VantroLanguage()> language,
    std::function<DictationState()> dictationState, std::function<void()> quitApplication)
{
    // The updater reads the running build's number from the installed tree it replaces, never
    // from the information dictionary (which a test or trial may hand over from outside).
    return SoftwareUpdateRuntime::production(info, std::move(language), std::move(dictationState),
        quitApplication, SoftwareUpdateEngine::productionFactory(std::move(userDefaults), quitApplication));
}

std::shared_ptr<ProductSettingsSurface> ProductionSubsystems::makeCustomAISettings(
    const CustomAIServices& customAI, CustomAIMicrophoneTestAudioProvider::CaptureFactory captureFactory,
    std::shared_ptr<ContinuousClock> clock)
{
    // The stores and the provider service are passed on as shared pointers, so the surface does
    // not depend on the caller's CustomAIServices struct staying alive.
    std::shared_ptr<CustomAISettingsRuntime> runtime
        = CustomAISettingsRuntime::makeProduction(customAI.configurations, customAI.secrets,
            customAI.providers, std::move(captureFactory), std::move(clock));
    return std::make_shared<CustomAISettingsSurface>(std::move(runtime));
}

CustomAIMicrophoneTestAudioProvider::CaptureFactory ProductionSubsystems::makeMicrophoneCaptureFactory(
    std::shared_ptr<const VantroInputDeviceProviding> inputDevices,
    std::shared_ptr<PulseAudioConnection> audioServer)
{
    // A worker of its own: a test sample never queues behind the dictation engine's audio.
    auto worker = std::make_shared<Worker>(QStringLiteral("vantro-audio-test"));
    // The clock, the worker and the engine factory are made once and captured, so the samples of
    // one factory share them; only the AudioCapture is new at each call.
    auto monotonicClock = std::make_shared<SystemMonotonicClock>();
    return [inputDevices = std::move(inputDevices),
               engines = PulseAudioInputEngine::factory(std::move(audioServer)), monotonicClock,
               worker]() -> std::shared_ptr<DictationAudioCapturing> {
        return std::make_shared<AudioCapture>(inputDevices, engines, monotonicClock, worker);
    };
}

std::shared_ptr<ProductSettingsSurface> ProductionSubsystems::makeDictionarySettings(
    std::shared_ptr<ProductDictionaryRuntime> dictionary)
{
    return std::make_shared<DictionarySettingsSurface>(std::make_shared<DictionarySettingsCoordinator>(
        std::move(dictionary), makeSystemDictionaryFileRevealer()));
}

} // namespace vantro
