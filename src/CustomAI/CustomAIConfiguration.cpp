/*
 * Checks the configuration document against the provider catalog, migrates version 1 documents and
 * keeps selections tied to profiles. Validation and migration look providers up in the compatible
 * catalog, while the availability check asks for the offered ones, so a valid document can still
 * name a provider that has to be switched off. Migration judges the two categories separately
 * through one shared template. The two select methods change the document in place; the other
 * methods leave it alone and return a result or a changed copy.
 */
#include "CustomAI/CustomAIConfiguration.h"

#include "CustomAI/CustomAIProviderCatalog.h"

#include <algorithm>

namespace vantro {

namespace {

// The profiles a version 1 document carried before the user changed anything.
const QString fallbackASRModel = QStringLiteral("fun-asr-flash-2026-06-15");
// Both default model ids are compared exactly in shouldPreserve, so changing one would make
// untouched version 1 documents count as the user's own.
const QString fallbackOptimizationModel = QStringLiteral("qwen3.7-plus");

template <typename Descriptor> bool hasModel(const Descriptor& provider, const QString& modelID)
{
    return std::any_of(provider.models.begin(), provider.models.end(),
        [&](const CustomAIModelDescriptor& model) { return model.id == modelID; });
}

// A secret field does not count as plain, so a profile that lists one among its nonsecretValues
// fails isValid.
template <typename Descriptor> bool isPlainField(const Descriptor& provider, CustomAIFieldID field)
{
    return std::any_of(
        provider.fields.begin(), provider.fields.end(), [&](const CustomAIFieldDescriptor& descriptor) {
            return descriptor.id == field && !descriptor.isSecret;
        });
}

// A profile with no values passes the field check, because all_of holds for an empty map. A
// missing required field is therefore not an error here.
bool isValid(const CustomAIASRSelection& selection, bool allowingLegacyVolcengineFields)
{
    const auto provider = CustomAIProviderCatalog::compatibleASRProvider(selection.providerID);
    if (!provider || !hasModel(*provider, selection.modelID))
        return false;
    // The exception needs both the caller's permission, which isCatalogValid gives for version 1,
    // and a Volcengine profile. In version 2 the same two fields must pass isPlainField like the
    // rest.
    const bool legacy
        = allowingLegacyVolcengineFields && selection.providerID == CustomAIASRProviderID::volcengine;
    return std::all_of(
        selection.nonsecretValues.begin(), selection.nonsecretValues.end(), [&](const auto& entry) {
            if (legacy
                && (entry.first == CustomAIFieldID::appID || entry.first == CustomAIFieldID::resourceID))
                return true;
            return isPlainField(*provider, entry.first);
        });
}

bool isValid(const CustomAIOptimizationSelection& selection)
{
    const auto provider = CustomAIProviderCatalog::compatibleOptimizationProvider(selection.providerID);
    if (!provider || !hasModel(*provider, selection.modelID))
        return false;
    return std::all_of(selection.nonsecretValues.begin(), selection.nonsecretValues.end(),
        [&](const auto& entry) { return isPlainField(*provider, entry.first); });
}

// Whether a version 1 selection is the user's own rather than an untouched default: the rules
// are the same for both categories, only the catalog, the default model and the category differ.
template <typename ProviderID, typename Selection, typename Descriptor>
bool shouldPreserve(const std::optional<ProviderID>& selected, const std::map<QString, Selection>& profiles,
    bool isEnabled, const QString& fallbackModel, const std::optional<Descriptor>& alibaba,
    CustomAIServiceCategory category, const std::set<CustomAISecretReference>& references)
{
    if (!selected)
        return false;
    // A selection without a profile is not worth keeping: isCatalogValid would refuse it after
    // migration.
    const auto profile = profiles.find(rawValue(*selected));
    if (profile == profiles.end())
        return false;
    // An enabled document keeps each selection that has a profile, since isCatalogValid requires
    // both selections while isEnabled is set.
    if (isEnabled || *selected != ProviderID::alibabaBailian)
        return true;
    // From here on the document is switched off with Alibaba Bailian selected. An optimization
    // profile with "qwen3.7-plus" and no plain values still looks untouched; another model or a
    // single stored value marks it as the user's.
    if (profile->second.modelID != fallbackModel || !profile->second.nonsecretValues.empty())
        return true;
    if (alibaba) {
        for (const CustomAIFieldDescriptor& field : alibaba->fields) {
            // A stored value for a required secret is the last sign of use that counts; an
            // optional secret alone does not save the selection.
            if (field.isSecret && field.isRequired
                && references.contains({ category, rawValue(ProviderID::alibabaBailian), field.id }))
                return true;
        }
    }
    return false;
}

} // namespace

bool CustomAIConfiguration::isCatalogValid() const
{
    if (schemaVersion != 1 && schemaVersion != 2)
        return false;
    if (selectedASRProviderID && !asrProfiles.contains(rawValue(*selectedASRProviderID)))
        return false;
    if (selectedOptimizationProviderID
        && !optimizationProfiles.contains(rawValue(*selectedOptimizationProviderID)))
        return false;
    if (isEnabled && (!selectedASRProviderID || !selectedOptimizationProviderID))
        return false;
    for (const auto& [key, selection] : asrProfiles) {
        // Selections find their profile by raw identifier, so a profile filed under another
        // provider's key would be used for the wrong provider.
        if (key != rawValue(selection.providerID) || !isValid(selection, schemaVersion == 1))
            return false;
    }
    for (const auto& [key, selection] : optimizationProfiles) {
        if (key != rawValue(selection.providerID) || !isValid(selection))
            return false;
    }
    return true;
}

bool CustomAIConfiguration::shouldPreserveASRSelection(
    const std::set<CustomAISecretReference>& references) const
{
    return shouldPreserve(selectedASRProviderID, asrProfiles, isEnabled, fallbackASRModel,
        CustomAIProviderCatalog::compatibleASRProvider(CustomAIASRProviderID::alibabaBailian),
        CustomAIServiceCategory::asr, references);
}

bool CustomAIConfiguration::shouldPreserveOptimizationSelection(
    const std::set<CustomAISecretReference>& references) const
{
    return shouldPreserve(selectedOptimizationProviderID, optimizationProfiles, isEnabled,
        fallbackOptimizationModel,
        CustomAIProviderCatalog::compatibleOptimizationProvider(
            CustomAIOptimizationProviderID::alibabaBailian),
        CustomAIServiceCategory::optimization, references);
}

CustomAIConfiguration CustomAIConfiguration::migrated(
    const std::set<CustomAISecretReference>& secretReferencesWithValues) const
{
    // The rules below would misread a version 2 document, where a switched-off default may be a
    // deliberate choice. Returning early also makes a second migration change nothing.
    if (schemaVersion != 1)
        return *this;
    CustomAIConfiguration result = *this;
    result.schemaVersion = 2;
    // The test reads this object, not the copy. Only the selection is cleared; the profile stays,
    // so selectASRProvider can still choose it later.
    if (!shouldPreserveASRSelection(secretReferencesWithValues))
        result.selectedASRProviderID.reset();
    if (!shouldPreserveOptimizationSelection(secretReferencesWithValues))
        result.selectedOptimizationProviderID.reset();
    // Values of fields the provider no longer has (the earlier Volcengine app id and
    // resource id) are dropped.
    for (auto& [key, selection] : result.asrProfiles) {
        const auto provider = CustomAIProviderCatalog::compatibleASRProvider(selection.providerID);
        // Left in place, such values would fail isCatalogValid, which makes no exception once the
        // version is 2. For a provider the compatible catalog does not know, all plain values go
        // but the profile remains.
        std::erase_if(selection.nonsecretValues,
            [&](const auto& entry) { return !provider || !isPlainField(*provider, entry.first); });
    }
    return result;
}

bool CustomAIConfiguration::hasUnavailableSelectedProvider() const
{
    // An empty selection is not unavailable, so a document with nothing selected gives false.
    if (selectedASRProviderID && !CustomAIProviderCatalog::asrProvider(*selectedASRProviderID))
        return true;
    return selectedOptimizationProviderID
        && !CustomAIProviderCatalog::optimizationProvider(*selectedOptimizationProviderID);
}

CustomAIConfiguration CustomAIConfiguration::disablingUnavailableProviderSelection() const
{
    CustomAIConfiguration result = *this;
    // This can only turn the flag off; a document that is already off stays off even when both
    // providers are offered.
    result.isEnabled = isEnabled && !hasUnavailableSelectedProvider();
    return result;
}

void CustomAIConfiguration::selectASRProvider(CustomAIASRProviderID id)
{
    // The guard keeps the rule that a selection is backed by a profile, so the profile has to be
    // added before this call.
    if (asrProfiles.contains(rawValue(id)))
        selectedASRProviderID = id;
}

void CustomAIConfiguration::selectOptimizationProvider(CustomAIOptimizationProviderID id)
{
    if (optimizationProfiles.contains(rawValue(id)))
        selectedOptimizationProviderID = id;
}

} // namespace vantro
