/*
 * Resolves the stored document in a fixed order: load it, collect the secret references that a
 * version 1 migration needs, migrate, and, only if the result is enabled, check the catalog,
 * selections, profiles and providers. Field values are read last, speech recognition before
 * optimisation, so an unusable document fails before resolveValues() asks for a credential. Both
 * helpers take their fields from the provider catalog and look secrets up by the same kind of
 * reference. The steps are awaited one after another, not in parallel.
 */
#include "CustomAI/CustomAIRuntimeConfigurationResolver.h"

#include "CustomAI/CustomAIKeychainSecretStore.h"
#include "CustomAI/CustomAIProviderCatalog.h"

namespace vantro {

namespace {

using Code = CustomAIRuntimeConfigurationError::Code;

// Being noreturn, it lets the checks in resolve() act as guards: the dereferences after them are
// reached only with a value present.
[[noreturn]] void invalidConfiguration()
{
    throw CustomAIRuntimeConfigurationError(Code::invalidConfiguration);
}

} // namespace

CustomAIRuntimeConfigurationResolver::CustomAIRuntimeConfigurationResolver(
    std::shared_ptr<CustomAIConfigurationStoring> configurations,
    std::shared_ptr<CustomAISecretStoring> secrets)
    : m_configurations(std::move(configurations))
    , m_secrets(std::move(secrets))
{
}

QCoro::Task<std::optional<CustomAIRuntimeConfiguration>> CustomAIRuntimeConfigurationResolver::resolve()
{
    auto loading = m_configurations->loadDecoded();
    const CustomAIConfiguration stored = co_await loading;
    // The references must be complete before migrated() runs, since it takes them as its argument;
    // for a document that is not version 1 the set is empty.
    auto collecting = legacyMigrationSecretReferences(stored);
    const std::set<CustomAISecretReference> references = co_await collecting;
    // The migrated document lives only in this call; nothing here writes it back.
    const CustomAIConfiguration document
        = stored.migrated(references).disablingUnavailableProviderSelection();

    // Switched off: the cloud service serves the dictation, whatever the profiles hold, so a
    // stale profile can never keep the user from dictating. The store has already refused
    // anything it could not read.
    if (!document.isEnabled)
        co_return std::nullopt;
    if (!document.isCatalogValid())
        invalidConfiguration();

    if (!document.selectedASRProviderID)
        invalidConfiguration();
    // Profiles are keyed by the provider's raw identifier, not by the enumeration value.
    const auto asrProfile = document.asrProfiles.find(rawValue(*document.selectedASRProviderID));
    if (asrProfile == document.asrProfiles.end())
        invalidConfiguration();
    if (!document.selectedOptimizationProviderID)
        invalidConfiguration();
    const auto optimizationProfile
        = document.optimizationProfiles.find(rawValue(*document.selectedOptimizationProviderID));
    if (optimizationProfile == document.optimizationProfiles.end())
        invalidConfiguration();
    // From here on the profile's own providerID counts, not the key it was found under: it picks
    // the catalog entry, names the secrets and goes into the result.
    const auto asrProvider = CustomAIProviderCatalog::asrProvider(asrProfile->second.providerID);
    if (!asrProvider)
        invalidConfiguration();
    const auto optimizationProvider
        = CustomAIProviderCatalog::optimizationProvider(optimizationProfile->second.providerID);
    if (!optimizationProvider)
        invalidConfiguration();

    const QString asrProviderID = rawValue(asrProfile->second.providerID);
    auto resolvingASR = resolveValues(
        CustomAIServiceCategory::asr, asrProviderID, asrProvider->fields, asrProfile->second.nonsecretValues);
    // Awaited before the optimisation values are requested, so when both providers lack a required
    // field the error names the speech recognition one.
    auto asrValues = co_await resolvingASR;
    const QString optimizationProviderID = rawValue(optimizationProfile->second.providerID);
    auto resolvingOptimization = resolveValues(CustomAIServiceCategory::optimization, optimizationProviderID,
        optimizationProvider->fields, optimizationProfile->second.nonsecretValues);
    auto optimizationValues = co_await resolvingOptimization;

    // The braces follow the member order of CustomAIRuntimeSelection: provider, model, values. The
    // first two are both strings, so swapping them would still compile.
    CustomAIRuntimeConfiguration configuration {
        { asrProviderID, asrProfile->second.modelID, std::move(asrValues) },
        { optimizationProviderID, optimizationProfile->second.modelID, std::move(optimizationValues) },
    };
    co_return configuration;
}

QCoro::Task<std::set<CustomAISecretReference>>
CustomAIRuntimeConfigurationResolver::legacyMigrationSecretReferences(CustomAIConfiguration document)
{
    std::set<CustomAISecretReference> references;
    // For other versions the secret store is not asked at all.
    if (document.schemaVersion != 1)
        co_return references;

    std::vector<CustomAISecretReference> candidates;
    if (document.selectedASRProviderID) {
        if (const auto provider = CustomAIProviderCatalog::asrProvider(*document.selectedASRProviderID)) {
            for (const CustomAIFieldDescriptor& field : provider->fields) {
                // Optional secrets and plain fields are left out; only required secrets of the
                // selected providers become candidates.
                if (field.isSecret && field.isRequired)
                    candidates.push_back({ CustomAIServiceCategory::asr, rawValue(provider->id), field.id });
            }
        }
    }
    if (document.selectedOptimizationProviderID) {
        if (const auto provider
            = CustomAIProviderCatalog::optimizationProvider(*document.selectedOptimizationProviderID)) {
            for (const CustomAIFieldDescriptor& field : provider->fields) {
                if (field.isSecret && field.isRequired)
                    candidates.push_back(
                        { CustomAIServiceCategory::optimization, rawValue(provider->id), field.id });
            }
        }
    }
    for (const CustomAISecretReference& reference : candidates) {
        auto loading = m_secrets->load(reference);
        // Only the presence of a secret counts; its value is neither checked nor kept. An error
        // from the store passes through and ends resolve().
        if (co_await loading)
            references.insert(reference);
    }
    co_return references;
}

// The parameters are taken by value so that the coroutine owns them while it is suspended in a
// load.
QCoro::Task<std::map<CustomAIFieldID, SecretString>> CustomAIRuntimeConfigurationResolver::resolveValues(
    CustomAIServiceCategory category, QString providerID, QList<CustomAIFieldDescriptor> fields,
    std::map<CustomAIFieldID, QString> nonsecret)
{
    std::map<CustomAIFieldID, SecretString> values;
    for (const CustomAIFieldDescriptor& field : fields) {
        std::optional<SecretString> value;
        // Each field has one source. A secret comes from the store alone, without falling back to
        // a default; a plain field uses its stored value, and the default only when none is
        // stored. A stored value that fails the test below is therefore not replaced by the
        // default.
        if (field.isSecret) {
            auto loading = m_secrets->load({ category, providerID, field.id });
            value = co_await loading;
        } else if (const auto stored = nonsecret.find(field.id); stored != nonsecret.end()) {
            value = SecretString(stored->second);
        } else if (field.defaultValue) {
            value = SecretString(*field.defaultValue);
        }
        // Plain values must pass the same test as secrets.
        if (value && CustomAIKeychainSecretStore::isValidSecret(value->reveal())) {
            values.emplace(field.id, std::move(*value));
        } else if (field.isRequired) {
            // The first required field without a valid value, in catalog order, ends the loop. An
            // optional one is just left out of the map, so hasValue() is false for it.
            throw CustomAIRuntimeConfigurationError::missingRequiredField({ category, providerID, field.id });
        }
    }
    co_return values;
}

} // namespace vantro
