#pragma once

#include "App/AppDependencies.h"
#include "Domain/DictationState.h"
#include "Product/ProductConfiguration.h"
#include "UI/VantroLanguage.h"

#include <QJsonObject>

#include <functional>
#include <memory>

namespace vantro {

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
class UserDefaultsStoring;

// The construction points of the subsystems that plug into the production runtime. Each
// builds what the runtime holds of one subsystem; ProductRuntime::production() calls each once,
// in the order of its comment below. Where a subsystem is not part of the product yet, its point
// says what stands in for it.
struct ProductionSubsystems {
    // Billing over the product's API (the billing coordinator over OpenAPIBillingService), with
    // the signed-in session's access tokens. Called before the dictation runtime.
    static std::shared_ptr<ProductBillingControlling> makeBilling(const ProductConfiguration& configuration,
        std::shared_ptr<DictationAccessTokenProviding> accessTokens);

    // The streaming session of each dictation: the custom AI providers when they are switched on
    // (the connection router over the custom AI configuration and secret stores), else the cloud
    // service. Called before the dictation runtime.
    static AppDependencies::StreamingSessionFactory makeStreamingSessionFactory(
        const ProductConfiguration& configuration,
        std::shared_ptr<DictationAccessTokenProviding> accessTokens,
        std::shared_ptr<UserDefaultsStoring> userDefaults);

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

    // The software-update runtime, when the information dictionary configures updates (none
    // otherwise: new dictations are then never blocked). Called after the diagnostics.
    static std::shared_ptr<ProductUpdateLifecycle> makeUpdates(const QJsonObject& info,
        std::shared_ptr<UserDefaultsStoring> userDefaults, std::function<VantroLanguage()> language,
        std::function<DictationState()> dictationState, std::function<void()> quitApplication);

    // The custom AI settings surface. Not built yet: the ready screen does not offer it.
    static std::shared_ptr<ProductSettingsSurface> makeCustomAISettings();

    // The dictionary settings surface: the settings coordinator over the dictionary runtime.
    static std::shared_ptr<ProductSettingsSurface> makeDictionarySettings(
        std::shared_ptr<ProductDictionaryRuntime> dictionary);
};

} // namespace vantro
