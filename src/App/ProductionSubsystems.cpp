#include "App/ProductionSubsystems.h"

#include "App/UnavailableProductBilling.h"
#include "Product/CloudDictationSessionFactory.h"

namespace vantro {

std::shared_ptr<ProductBillingControlling> ProductionSubsystems::makeBilling(
    const ProductConfiguration&, std::shared_ptr<DictationAccessTokenProviding>)
{
    return std::make_shared<UnavailableProductBilling>();
}

AppDependencies::StreamingSessionFactory ProductionSubsystems::makeStreamingSessionFactory(
    const ProductConfiguration& configuration, std::shared_ptr<DictationAccessTokenProviding> accessTokens)
{
    auto cloud = std::make_shared<CloudDictationSessionFactory>(configuration, std::move(accessTokens));
    return [cloud] { return cloud->makeSession(); };
}

ProductionSubsystems::Diagnostics ProductionSubsystems::makeDiagnostics(
    const ProductConfiguration&, ProductCoordinator&)
{
    return {};
}

std::shared_ptr<ProductUpdateLifecycle> ProductionSubsystems::makeUpdates(const QJsonObject&,
    std::function<VantroLanguage()>, std::function<DictationState()>, std::function<void()>)
{
    return nullptr;
}

std::shared_ptr<ProductSettingsSurface> ProductionSubsystems::makeCustomAISettings()
{
    return nullptr;
}

std::shared_ptr<ProductSettingsSurface> ProductionSubsystems::makeDictionarySettings(
    std::shared_ptr<ProductDictionaryRuntime>)
{
    return nullptr;
}

} // namespace vantro
