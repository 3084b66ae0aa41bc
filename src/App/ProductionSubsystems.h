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

// The construction points of the subsystems that plug into the production runtime. Each
// builds what the runtime holds of one subsystem; ProductRuntime::production() calls each once,
// in the order of its comment below. Where a subsystem is not part of the product yet, its point
// says what stands in for it.
struct ProductionSubsystems {
    // Billing over the product's API, with the signed-in session's access tokens. Called before
    // the dictation runtime. Stands in: UnavailableProductBilling (nothing fetched or shown).
    static std::shared_ptr<ProductBillingControlling> makeBilling(const ProductConfiguration& configuration,
        std::shared_ptr<DictationAccessTokenProviding> accessTokens);

    // The streaming session of each dictation: the custom AI providers when they are configured,
    // else the cloud service. Called before the dictation runtime. Stands in: the cloud alone
    // (CloudDictationSessionFactory).
    static AppDependencies::StreamingSessionFactory makeStreamingSessionFactory(
        const ProductConfiguration& configuration,
        std::shared_ptr<DictationAccessTokenProviding> accessTokens);

    // The diagnostics runtime: the recorder that every incident raised so far is forwarded to,
    // and its part in launch and termination. Called once the product coordinator exists.
    // Stands in: nothing (incidents are dropped, as by DisabledDiagnosticIncidentRecorder).
    struct Diagnostics {
        std::shared_ptr<DiagnosticIncidentRecording> recorder;
        std::shared_ptr<ProductDiagnosticLifecycle> lifecycle;
    };
    static Diagnostics makeDiagnostics(
        const ProductConfiguration& configuration, ProductCoordinator& coordinator);

    // The software-update runtime, when the information dictionary configures updates. Called
    // after the diagnostics. Stands in: none (new dictations are never blocked).
    static std::shared_ptr<ProductUpdateLifecycle> makeUpdates(const QJsonObject& info,
        std::function<VantroLanguage()> language, std::function<DictationState()> dictationState,
        std::function<void()> quitApplication);

    // The custom AI settings surface. Stands in: none (the ready screen does not offer it).
    static std::shared_ptr<ProductSettingsSurface> makeCustomAISettings();

    // The dictionary settings surface over the dictionary runtime. Stands in: none.
    static std::shared_ptr<ProductSettingsSurface> makeDictionarySettings(
        std::shared_ptr<ProductDictionaryRuntime> dictionary);
};

} // namespace vantro
