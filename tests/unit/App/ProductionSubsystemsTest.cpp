// What the production composition reads of the custom AI settings outside the settings page:
// the back end a diagnostic report names, from the document the settings saved.
#include "App/ProductionSubsystems.h"
#include "CustomAI/CustomAIConfigurationCoding.h"
#include "CustomAI/UserDefaultsCustomAIConfigurationStore.h"
#include "Platform/Defaults/InMemoryUserDefaults.h"

#include "../CustomAI/FakeCustomAISettingsStores.h"

#include <gtest/gtest.h>

namespace vantro {
namespace {

CustomAIConfiguration document(bool enabled, CustomAIASRProviderID asr)
{
    CustomAIConfiguration configuration;
    configuration.isEnabled = enabled;
    configuration.asrProfiles.emplace(rawValue(asr), CustomAIASRSelection { asr, QString(), {} });
    configuration.selectedASRProviderID = asr;
    configuration.optimizationProfiles.emplace("deepseek",
        CustomAIOptimizationSelection { CustomAIOptimizationProviderID::deepSeek, "deepseek-v4-flash", {} });
    configuration.selectedOptimizationProviderID = CustomAIOptimizationProviderID::deepSeek;
    return configuration;
}

TEST(ProductionSubsystemsTest, DiagnosticServiceModeFollowsTheStoredEnableSwitch)
{
    using Mode = DiagnosticServiceMode;
    struct Case {
        const char* name;
        std::optional<QByteArray> stored;
        Mode expected;
    };
    const Case cases[] = {
        { "nothing stored", std::nullopt, Mode::vantroCloud },
        { "switched on", CustomAIConfigurationCoding::encode(document(true, CustomAIASRProviderID::volcengine)),
            Mode::custom },
        { "switched off",
            CustomAIConfigurationCoding::encode(document(false, CustomAIASRProviderID::volcengine)),
            Mode::vantroCloud },
        // Dictation switches off a document whose provider is no longer offered; so does the report.
        { "selected provider withdrawn",
            CustomAIConfigurationCoding::encode(document(true, CustomAIASRProviderID::openAI)), Mode::vantroCloud },
        { "unreadable", QByteArray("{\"isEnabled\":true"), Mode::vantroCloud },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto defaults = std::make_shared<InMemoryUserDefaults>();
        if (c.stored)
            defaults->setData(UserDefaultsCustomAIConfigurationStore::currentKey, *c.stored);
        ProductionSubsystems::CustomAIServices services {
            std::make_shared<UserDefaultsCustomAIConfigurationStore>(defaults),
            std::make_shared<test::FakeCustomAISecretStore>(), nullptr };
        const auto serviceMode = ProductionSubsystems::diagnosticServiceMode(services);
        EXPECT_EQ(serviceMode(), c.expected);
        // Read at each report, not once: a later save is what the next report names.
        defaults->setData(UserDefaultsCustomAIConfigurationStore::currentKey,
            CustomAIConfigurationCoding::encode(document(true, CustomAIASRProviderID::alibabaBailian)));
        EXPECT_EQ(serviceMode(), Mode::custom);
    }
}

} // namespace
} // namespace vantro
