/*
 * Decides whether drafted provider settings are complete and turns them into the configuration a
 * test or run uses. Both jobs read fields through draftValue() and judge them by
 * isValidFieldValue(), so the "configured" mark and the runtime build agree on required fields.
 * The marks answer with a plain bool, while the build throws and can name the missing field.
 * buildRuntimeConfiguration() picks a provider for each category, and runtimeSelection() then
 * gathers its values. The drafts themselves are only read.
 */
#include "CustomAI/CustomAISettingsDraftValidation.h"

#include "CustomAI/CustomAIProviderCatalog.h"
#include "CustomAI/CustomAIRuntimeConfigurationError.h"
#include "CustomAI/CustomAITextValidity.h"

namespace vantro {

namespace {
using Category = CustomAIServiceCategory;
using RuntimeError = CustomAIRuntimeConfigurationError;
} // namespace

bool CustomAISettingsDraftValidation::isValidFieldValue(const QString& value)
{
    return CustomAITextValidity::isValidValue(value);
}

std::optional<QString> CustomAISettingsDraftValidation::draftValue(Category category,
    const QString& providerID, const CustomAIFieldDescriptor& field,
    const std::map<CustomAIFieldID, QString>& nonsecretValues) const
{
    // A secret comes from the secret drafts alone: when it is absent the answer is none, and the
    // field's default is not consulted.
    if (field.isSecret) {
        // The key includes category and provider, so the same field ID under two providers refers
        // to two separate secrets.
        const auto found = m_secretDrafts.find({ category, providerID, field.id });
        if (found == m_secretDrafts.end())
            return std::nullopt;
        return found->second;
    }
    // A stored value wins over the default even if it is invalid; the callers do the judging.
    if (const auto found = nonsecretValues.find(field.id); found != nonsecretValues.end())
        return found->second;
    return field.defaultValue;
}

bool CustomAISettingsDraftValidation::isASRProviderConfigured(CustomAIASRProviderID id) const
{
    const auto provider = CustomAIProviderCatalog::asrProvider(id);
    const auto profile = m_configuration.asrProfiles.find(rawValue(id));
    // A provider needs both a catalog entry and a profile. With those present, one that has no
    // required fields counts as configured.
    if (!provider || profile == m_configuration.asrProfiles.end())
        return false;
    for (const auto& field : provider->fields) {
        if (!field.isRequired)
            continue;
        const auto value = draftValue(Category::asr, rawValue(id), field, profile->second.nonsecretValues);
        if (!value || !isValidFieldValue(*value))
            return false;
    }
    return true;
}

bool CustomAISettingsDraftValidation::isOptimizationProviderConfigured(
    CustomAIOptimizationProviderID id) const
{
    const auto provider = CustomAIProviderCatalog::optimizationProvider(id);
    const auto profile = m_configuration.optimizationProfiles.find(rawValue(id));
    if (!provider || profile == m_configuration.optimizationProfiles.end())
        return false;
    // Optional fields do not count here, even when they hold an invalid value, and the model ID is
    // not examined.
    for (const auto& field : provider->fields) {
        if (!field.isRequired)
            continue;
        const auto value
            = draftValue(Category::optimization, rawValue(id), field, profile->second.nonsecretValues);
        if (!value || !isValidFieldValue(*value))
            return false;
    }
    return true;
}
CustomAIRuntimeSelection CustomAISettingsDraftValidation::runtimeSelection(
    Category category, bool required, const std::optional<QString>& providerID) const
{
    // No provider is an error only for a category the scope requires; otherwise the selection
    // stays empty.
    if (!providerID) {
        if (required)
            throw RuntimeError(RuntimeError::Code::invalidConfiguration);
        return {};
    }
    // Generic because the two categories have different provider and profile types.
    const auto resolve = [&](const auto& provider, const auto& profiles) {
        const auto profile = profiles.find(*providerID);
        // Thrown whether or not the category is required: a provider that is named must exist in
        // the catalog and have a profile.
        if (!provider || profile == profiles.end())
            throw RuntimeError(RuntimeError::Code::invalidConfiguration);
        CustomAIRuntimeSelection selection { *providerID, profile->second.modelID, {} };
        for (const auto& field : provider->fields) {
            const auto value = draftValue(category, *providerID, field, profile->second.nonsecretValues);
            // An invalid value is treated like an absent one. For scope `asr`, an optimization
            // provider lacking a required key is returned without that value, while the same gap
            // in the ASR provider throws and names the field.
            if (value && isValidFieldValue(*value)) {
                selection.values.emplace(field.id, SecretString(*value));
            } else if (field.isRequired && required) {
                throw RuntimeError::missingRequiredField({ category, *providerID, field.id });
            }
        }
        return selection;
    };
    if (category == Category::asr) {
        // An unknown identifier gives no ID and so no provider, which resolve() rejects.
        const auto id = customAIASRProviderIDFromRawValue(*providerID);
        return resolve(
            id ? CustomAIProviderCatalog::asrProvider(*id) : std::nullopt, m_configuration.asrProfiles);
    }
    const auto id = customAIOptimizationProviderIDFromRawValue(*providerID);
    return resolve(id ? CustomAIProviderCatalog::optimizationProvider(*id) : std::nullopt,
        m_configuration.optimizationProfiles);
}

CustomAIRuntimeConfiguration CustomAISettingsDraftValidation::buildRuntimeConfiguration(
    CustomAITestScope scope, std::optional<CustomAIASRProviderID> editingASRProviderID,
    std::optional<CustomAIOptimizationProviderID> editingOptimizationProviderID) const
{
    // A document that is switched on must name both providers, but that rule belongs to the
    // scope here: `all` requires both selections below, while a sheet's test needs only the
    // provider it tests. Checked with the switch, the first provider set up on a page just
    // switched on could never be tested: nothing is selected before a sheet selects its own.
    CustomAIConfiguration document = m_configuration;
    document.isEnabled = false;
    if (!document.isCatalogValid())
        throw RuntimeError(RuntimeError::Code::invalidConfiguration);
    // The provider open in a sheet replaces the selected one only for a test of its own category.
    // With A selected and B being edited, scope `asr` uses B and scope `all` still uses A.
    auto asrID = m_configuration.selectedASRProviderID;
    if (scope == CustomAITestScope::asr && editingASRProviderID)
        asrID = editingASRProviderID;
    auto optimizationID = m_configuration.selectedOptimizationProviderID;
    if (scope == CustomAITestScope::optimization && editingOptimizationProviderID)
        optimizationID = editingOptimizationProviderID;
    const auto raw = [](const auto& id) { return id ? std::optional<QString>(rawValue(*id)) : std::nullopt; };
    CustomAIRuntimeConfiguration result;
    // Scope `asr` requires only this selection, `optimization` only the next, and `all` both. ASR
    // is resolved first, so when both are incomplete the exception concerns ASR.
    result.asr = runtimeSelection(Category::asr, scope != CustomAITestScope::optimization, raw(asrID));
    result.optimization
        = runtimeSelection(Category::optimization, scope != CustomAITestScope::asr, raw(optimizationID));
    return result;
}
} // namespace vantro
