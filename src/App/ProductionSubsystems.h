#pragma once

#include "Dictation/AppDependencies.h"
#include "CustomAI/CustomAIMicrophoneTestAudioProvider.h"
#include "Diagnostics/DiagnosticRuntime.h"
#include "Diagnostics/DiagnosticServiceMode.h"
#include "Domain/DictationState.h"
#include "Product/ProductConfiguration.h"
#include "Support/VantroLanguage.h"

#include <QJsonObject>

#include <functional>
#include <memory>

namespace vantro {

class ContinuousClock;
class CustomAIProviderService;
class CustomAISecretStoring;
class DiagnosticIncidentRecording;
class DictationAccessTokenProviding;
class ProductBillingControlling;
class ProductCoordinator;
class ProductDiagnosticLifecycle;
class ProductDictionaryRuntime;
class ProductSettingsSurface;
class ProductUpdateLifecycle;
class ProductPermissionServing;
class ProductionDictationRuntime;
class UserDefaultsCustomAIConfigurationStore;
class UserDefaultsStoring;
class PulseAudioConnection;
class VantroInputDeviceProviding;

// The construction points of the subsystems that plug into the production runtime. Each
// builds what the runtime holds of one subsystem; ProductRuntime::production() calls each once,
// in the order of its comment below. Where a subsystem is not part of the product yet, its point
// says what stands in for it.
struct ProductionSubsystems {
    // Billing over the product's API (the billing coordinator over OpenAPIBillingService), with
    // the signed-in session's access tokens. Called before the dictation runtime.
    static std::shared_ptr<ProductBillingControlling> makeBilling(const ProductConfiguration& configuration,
        std::shared_ptr<DictationAccessTokenProviding> accessTokens);

    // The custom AI providers' state and services, built once and shared by everything that
    // reads or writes them: the connection router of each dictation, the settings surface and
    // the diagnostics' service mode. A setting saved on the surface is what the next dictation
    // resolves, because both read the same stores.
    struct CustomAIServices {
        std::shared_ptr<UserDefaultsCustomAIConfigurationStore> configurations;
        std::shared_ptr<CustomAISecretStoring> secrets;
        std::shared_ptr<CustomAIProviderService> providers;
    };
    // The document in the user defaults, the secrets in the Secret Service, the providers over
    // the network. Called before the dictation runtime.
    static CustomAIServices makeCustomAIServices(std::shared_ptr<UserDefaultsStoring> userDefaults);

    // The streaming session of each dictation: the custom AI providers when they are switched on
    // (the connection router over the shared custom AI stores), else the cloud service. Called
    // before the dictation runtime.
    static AppDependencies::StreamingSessionFactory makeStreamingSessionFactory(
        const ProductConfiguration& configuration,
        std::shared_ptr<DictationAccessTokenProviding> accessTokens, const CustomAIServices& customAI);

    // The diagnostics runtime: the recorder every incident raised so far is forwarded to (through
    // the diagnostic relay), its part in launch and termination, and its consent window. Called
    // once the product coordinator exists.
    struct Diagnostics {
        std::shared_ptr<DiagnosticIncidentRecording> recorder;
        std::shared_ptr<ProductDiagnosticLifecycle> lifecycle;
    };
    static Diagnostics makeDiagnostics(const ProductConfiguration& configuration, const QJsonObject& info,
        ProductCoordinator& coordinator, ProductionDictationRuntime& dictation,
        std::shared_ptr<ProductPermissionServing> permissions);
    // What the diagnostics runtime reads from the product: the language (Simplified Chinese
    // once the coordinator is gone), the installation identifier, `info`, the permissions as
    // ProductionDiagnosticSnapshotProvider::permissions maps them, the service mode (always
    // the product's own service) and whether a dictation is under way (never once the
    // dictation runtime is gone).
    static DiagnosticRuntime::ProductionInputs makeDiagnosticInputs(const QJsonObject& info,
        ProductCoordinator* coordinator, ProductionDictationRuntime* dictation,
        std::shared_ptr<ProductPermissionServing> permissions);

    // The software-update runtime, when the information dictionary configures updates (none
    // otherwise: new dictations are then never blocked). Called after the diagnostics.
    static std::shared_ptr<ProductUpdateLifecycle> makeUpdates(const QJsonObject& info,
        std::shared_ptr<UserDefaultsStoring> userDefaults, std::function<VantroLanguage()> language,
        std::function<DictationState()> dictationState, std::function<void()> quitApplication);

    // The custom AI settings surface: the settings runtime over the shared stores, testing the
    // drafts with the shared provider service and samples from `captureFactory` (a fresh
    // microphone capture per sample, apart from the dictation engine's).
    static std::shared_ptr<ProductSettingsSurface> makeCustomAISettings(const CustomAIServices& customAI,
        CustomAIMicrophoneTestAudioProvider::CaptureFactory captureFactory,
        std::shared_ptr<ContinuousClock> clock);
    // Fresh captures of the default microphone through the given audio server connection.
    static CustomAIMicrophoneTestAudioProvider::CaptureFactory makeMicrophoneCaptureFactory(
        std::shared_ptr<const VantroInputDeviceProviding> inputDevices,
        std::shared_ptr<PulseAudioConnection> audioServer);

    // The dictionary settings surface: the settings coordinator over the dictionary runtime.
    static std::shared_ptr<ProductSettingsSurface> makeDictionarySettings(
        std::shared_ptr<ProductDictionaryRuntime> dictionary);
};

} // namespace vantro
