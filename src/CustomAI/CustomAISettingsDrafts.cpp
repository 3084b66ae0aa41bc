/*
 * Each edit goes into the drafts, while the baseline and the sheet's snapshot are the two states
 * it can return to. A category yields the active provider, the provider's catalog entry yields the
 * field descriptor, and the descriptor decides whether a value belongs in the secret map or in the
 * provider's profile in the document. Document changes are found by comparing whole documents,
 * secret changes through a set of references that has to follow the secret drafts and their
 * baseline. Whether the drafts are usable is answered by a validation object built for the one
 * call.
 */
#include "CustomAI/CustomAISettingsDrafts.h"

#include "CustomAI/CustomAIProviderCatalog.h"
#include "CustomAI/CustomAISettingsDraftValidation.h"
#include "Support/SecureZero.h"

namespace vantro {

namespace {

using Category = CustomAIServiceCategory;

template <typename Descriptor>
std::optional<CustomAIFieldDescriptor> findField(const Descriptor& provider, CustomAIFieldID field)
{
    // Answers a copy, because callers look the provider up into a local optional and a pointer
    // into its fields would dangle once they return.
    for (const auto& descriptor : provider.fields)
        if (descriptor.id == field)
            return descriptor;
    return std::nullopt;
}

template <typename Profiles>
std::map<CustomAIFieldID, QString> nonsecretValuesOf(const Profiles& profiles, const QString& providerID)
{
    // A provider without a profile reads as one with no stored values, so the caller falls back to
    // the field's default.
    const auto found = profiles.find(providerID);
    return found == profiles.end() ? std::map<CustomAIFieldID, QString> {} : found->second.nonsecretValues;
}

// Is `first` the same text as `second`, counting an absent value as a value of its own?
bool sameSecret(const CustomAISettingsDrafts::SecretMap& first,
    const CustomAISettingsDrafts::SecretMap& second, const CustomAISecretReference& reference)
{
    const auto a = first.find(reference);
    const auto b = second.find(reference);
    // Only absent on both sides counts as equal here. Absent against a stored empty string is a
    // difference, which is why setField erases a cleared secret instead of keeping an empty one.
    if (a == first.end() || b == second.end())
        return a == first.end() && b == second.end();
    return a->second == b->second;
}

template <typename Descriptor>
std::map<CustomAIFieldID, QString> defaultNonsecretValues(const Descriptor& provider)
{
    std::map<CustomAIFieldID, QString> values;
    // Secret fields are passed over even if they have a default, so no secret enters the document
    // this way.
    for (const auto& field : provider.fields)
        if (!field.isSecret && field.defaultValue)
            values.emplace(field.id, *field.defaultValue);
    return values;
}

// A provider opened for the first time starts with its first model and its default values.
template <typename Selection, typename Profiles, typename ID, typename Descriptor>
void addProfileIfMissing(Profiles& profiles, ID id, const std::optional<Descriptor>& provider)
{
    const QString key = rawValue(id);
    // An existing profile keeps its model and values. The check for models must come before
    // first(), which may not be called on an empty list.
    if (profiles.contains(key) || !provider || provider->models.isEmpty())
        return;
    profiles.emplace(key, Selection { id, provider->models.first().id, defaultNonsecretValues(*provider) });
}

} // namespace

CustomAISettingsDrafts::~CustomAISettingsDrafts()
{
    // The maps would free their strings without overwriting them, so the wiping has to happen
    // before the members are destroyed.
    clearEditingState();
}

const QList<CustomAISecretReference>& CustomAISettingsDrafts::allSecretReferences()
{
    // Built once, on the first call, and shared by later callers, so the returned reference stays
    // valid. Secrets of asr providers come before those of optimization providers.
    static const QList<CustomAISecretReference> references = [] {
        QList<CustomAISecretReference> list;
        for (const auto& provider : CustomAIProviderCatalog::asr())
            for (const auto& field : provider.fields)
                if (field.isSecret)
                    list.append({ Category::asr, rawValue(provider.id), field.id });
        for (const auto& provider : CustomAIProviderCatalog::optimization())
            for (const auto& field : provider.fields)
                if (field.isSecret)
                    list.append({ Category::optimization, rawValue(provider.id), field.id });
        return list;
    }();
    return references;
}

void CustomAISettingsDrafts::wipe(QString& value)
{
    // Calling data() on a shared QString first makes a private copy, and the overwrite would then
    // hit that copy instead of the shared text. So only a sole owner overwrites its buffer; a
    // sharer just lets go of it in clear().
    if (value.isDetached())
        secureZero(value.data(), static_cast<std::size_t>(value.size()) * sizeof(QChar));
    value.clear();
}

void CustomAISettingsDrafts::wipe(SecretMap& secrets)
{
    // The values are bound by reference, so the strings in the map itself are overwritten, and
    // this must come before clear() frees them.
    for (auto& [reference, value] : secrets)
        wipe(value);
    secrets.clear();
}

bool CustomAISettingsDrafts::hasUnsavedChanges() const
{
    // Secrets are not part of the document, so a changed key shows up only in the dirty set.
    return m_configuration != m_baselineConfiguration || !m_dirtySecretReferences.empty();
}

// ---- Whole drafts

void CustomAISettingsDrafts::clearEditingState()
{
    // Drafts, baseline and snapshot may share one buffer for the same secret. With three holders,
    // the first two wipes merely let go and the third, by then the sole owner, overwrites the
    // text, so all three have to be wiped.
    wipe(m_secretDrafts);
    wipe(m_baselineSecrets);
    m_dirtySecretReferences.clear();
    dropEditingSnapshot();
}

void CustomAISettingsDrafts::reset(CustomAIConfiguration configuration, SecretMap secrets)
{
    // Comes first because assigning over the old maps would drop their strings without overwriting
    // them. It also empties the dirty set, which is right for drafts and baseline that are about
    // to be equal.
    clearEditingState();
    m_configuration = configuration;
    m_baselineConfiguration = std::move(configuration);
    m_secretDrafts = secrets;
    m_baselineSecrets = std::move(secrets);
}

void CustomAISettingsDrafts::adoptSaved(const CustomAIConfiguration& configuration, SecretMap secrets)
{
    m_baselineConfiguration = configuration;
    wipe(m_baselineSecrets);
    m_baselineSecrets = std::move(secrets);
    m_dirtySecretReferences.clear();
    // The drafts may have moved on since the write began, so dirtiness is worked out again instead
    // of just being cleared. If "k1" was written and the draft now says "k2", the reference is
    // dirty again; if it still says "k1", it is not. Going through the catalog also finds secrets
    // that were written but have since been removed from the drafts.
    for (const auto& reference : allSecretReferences())
        updateDirtiness(reference);
    // Covers drafts whose reference is not in the catalog list.
    for (const auto& [reference, value] : m_secretDrafts)
        updateDirtiness(reference);
}

void CustomAISettingsDrafts::revertToBaseline()
{
    // The dirty set can simply be emptied because the drafts become a copy of the baseline.
    // Closing the sheet drops its snapshot too, so a later cancelEditing cannot bring the
    // discarded edits back.
    m_configuration = m_baselineConfiguration;
    wipe(m_secretDrafts);
    m_secretDrafts = m_baselineSecrets;
    m_dirtySecretReferences.clear();
    finishEditing();
}

// ---- The sheet

void CustomAISettingsDrafts::dropEditingSnapshot()
{
    // The snapshot holds secrets of its own, which have to be wiped before reset() destroys them.
    if (m_editingSnapshot)
        wipe(m_editingSnapshot->secrets);
    m_editingSnapshot.reset();
    m_editingCategory.reset();
    m_editingASRProviderID.reset();
    m_editingOptimizationProviderID.reset();
}

void CustomAISettingsDrafts::beginEditing(Category category)
{
    // Only the first opening takes a snapshot. If another provider is opened before the sheet is
    // closed, cancelling still goes back to the state before the first one.
    if (!m_editingSnapshot)
        m_editingSnapshot = EditingSnapshot { m_configuration, m_secretDrafts, m_dirtySecretReferences };
    m_editingCategory = category;
}

void CustomAISettingsDrafts::beginEditingASRProvider(CustomAIASRProviderID id)
{
    // The snapshot has to be taken before the profile is added, so that cancelling removes the
    // added profile as well.
    beginEditing(Category::asr);
    m_editingASRProviderID = id;
    addProfileIfMissing<CustomAIASRSelection>(
        m_configuration.asrProfiles, id, CustomAIProviderCatalog::asrProvider(id));
}

void CustomAISettingsDrafts::beginEditingOptimizationProvider(CustomAIOptimizationProviderID id)
{
    // The same order as for asr: snapshot first, then the new profile. An asr provider opened
    // earlier in the same sheet keeps its ID, but the category now points here.
    beginEditing(Category::optimization);
    m_editingOptimizationProviderID = id;
    addProfileIfMissing<CustomAIOptimizationSelection>(
        m_configuration.optimizationProfiles, id, CustomAIProviderCatalog::optimizationProvider(id));
}

void CustomAISettingsDrafts::finishEditing()
{
    dropEditingSnapshot();
}

bool CustomAISettingsDrafts::cancelEditing()
{
    // Without a snapshot the drafts stay as they are, but the category and provider IDs are still
    // cleared.
    if (!m_editingSnapshot) {
        finishEditing();
        return false;
    }
    m_configuration = m_editingSnapshot->configuration;
    // The edited secrets are wiped before the assignment would drop them. The dirty set comes from
    // the same snapshot, so it matches the restored secrets without being worked out again.
    wipe(m_secretDrafts);
    m_secretDrafts = std::move(m_editingSnapshot->secrets);
    m_dirtySecretReferences = m_editingSnapshot->dirtySecretReferences;
    finishEditing();
    return true;
}

void CustomAISettingsDrafts::commitEditing()
{
    // The category decides which ID counts, since both can be set when providers of both kinds
    // were opened in turn. With no sheet open nothing is selected.
    if (m_editingCategory == Category::optimization && m_editingOptimizationProviderID)
        m_configuration.selectOptimizationProvider(*m_editingOptimizationProviderID);
    else if (m_editingCategory == Category::asr && m_editingASRProviderID)
        m_configuration.selectASRProvider(*m_editingASRProviderID);
    finishEditing();
}

// ---- Fields

std::optional<CustomAIASRProviderID> CustomAISettingsDrafts::activeASRProviderID() const
{
    // While the sheet shows this category, edits go to the provider open in it, even if another
    // one is selected. When the sheet is closed or shows the other category, they go to the
    // selected provider.
    if (m_editingCategory == Category::asr)
        return m_editingASRProviderID;
    return m_configuration.selectedASRProviderID;
}

std::optional<CustomAIOptimizationProviderID> CustomAISettingsDrafts::activeOptimizationProviderID() const
{
    if (m_editingCategory == Category::optimization)
        return m_editingOptimizationProviderID;
    return m_configuration.selectedOptimizationProviderID;
}

std::optional<QString> CustomAISettingsDrafts::activeProviderRawID(Category category) const
{
    if (category == Category::asr) {
        if (const auto id = activeASRProviderID())
            return rawValue(*id);
        return std::nullopt;
    }
    if (const auto id = activeOptimizationProviderID())
        return rawValue(*id);
    return std::nullopt;
}

std::optional<CustomAIFieldDescriptor> CustomAISettingsDrafts::fieldDescriptor(
    CustomAIFieldID field, Category category) const
{
    // Empty when no provider is active, when the catalog does not have it, or when it has no such
    // field. A descriptor in the answer therefore also means that a provider is active.
    if (category == Category::asr) {
        const auto id = activeASRProviderID();
        const auto provider = id ? CustomAIProviderCatalog::asrProvider(*id) : std::nullopt;
        return provider ? findField(*provider, field) : std::nullopt;
    }
    const auto id = activeOptimizationProviderID();
    const auto provider = id ? CustomAIProviderCatalog::optimizationProvider(*id) : std::nullopt;
    return provider ? findField(*provider, field) : std::nullopt;
}

std::optional<CustomAISecretReference> CustomAISettingsDrafts::secretReference(
    CustomAIFieldID field, Category category) const
{
    const auto providerID = activeProviderRawID(category);
    if (!providerID)
        return std::nullopt;
    return CustomAISecretReference { category, *providerID, field };
}

bool CustomAISettingsDrafts::selectModel(const QString& modelID, Category category)
{
    // A generic lambda, as the two categories have different provider types. A model ID the active
    // provider does not list is refused, so it never reaches the profile.
    const auto hasModel = [&](const auto& provider) {
        for (const auto& model : provider.models)
            if (model.id == modelID)
                return true;
        return false;
    };
    if (category == Category::asr) {
        const auto id = activeASRProviderID();
        const auto provider = id ? CustomAIProviderCatalog::asrProvider(*id) : std::nullopt;
        if (!provider || !hasModel(*provider))
            return false;
        // Uses find() so that a provider without a profile is refused instead of getting a
        // half-filled one.
        const auto profile = m_configuration.asrProfiles.find(rawValue(*id));
        if (profile == m_configuration.asrProfiles.end())
            return false;
        profile->second.modelID = modelID;
    } else {
        const auto id = activeOptimizationProviderID();
        const auto provider = id ? CustomAIProviderCatalog::optimizationProvider(*id) : std::nullopt;
        if (!provider || !hasModel(*provider))
            return false;
        const auto profile = m_configuration.optimizationProfiles.find(rawValue(*id));
        if (profile == m_configuration.optimizationProfiles.end())
            return false;
        profile->second.modelID = modelID;
    }
    return true;
}

void CustomAISettingsDrafts::updateDirtiness(const CustomAISecretReference& reference)
{
    // Must run after every change to one secret's draft or baseline. With baseline "k1", typing
    // "k2" inserts the reference and typing "k1" again erases it, so an edit that was undone is no
    // longer unsaved.
    if (sameSecret(m_baselineSecrets, m_secretDrafts, reference))
        m_dirtySecretReferences.erase(reference);
    else
        m_dirtySecretReferences.insert(reference);
}

bool CustomAISettingsDrafts::setField(CustomAIFieldID field, const QString& value, Category category)
{
    const auto descriptor = fieldDescriptor(field, category);
    if (!descriptor)
        return false;
    if (descriptor->isSecret) {
        const auto reference = secretReference(field, category);
        if (!reference)
            return false;
        // An empty value removes the secret altogether. A write then finds the reference dirty but
        // without a draft, and removes it from the store.
        if (value.isEmpty()) {
            if (const auto found = m_secretDrafts.find(*reference); found != m_secretDrafts.end()) {
                wipe(found->second);
                m_secretDrafts.erase(found);
            }
        } else {
            auto& draft = m_secretDrafts[*reference];
            // The old text is overwritten before the assignment replaces it; for a new entry there
            // is nothing to overwrite.
            wipe(draft);
            draft = value;
        }
        updateDirtiness(*reference);
        return true;
    }
    const auto providerID = activeProviderRawID(category);
    if (!providerID)
        return false;
    const auto apply = [&](auto& profiles) {
        const auto profile = profiles.find(*providerID);
        if (profile == profiles.end())
            return false;
        // Clearing a plain field erases its entry, so fieldValue shows the default again: with
        // default "a" and stored "b", an empty value brings back "a".
        if (value.isEmpty())
            profile->second.nonsecretValues.erase(field);
        else
            profile->second.nonsecretValues[field] = value;
        return true;
    };
    return category == Category::asr ? apply(m_configuration.asrProfiles)
                                     : apply(m_configuration.optimizationProfiles);
}

QString CustomAISettingsDrafts::fieldValue(CustomAIFieldID field, Category category) const
{
    const auto descriptor = fieldDescriptor(field, category);
    if (!descriptor)
        return {};
    if (descriptor->isSecret) {
        const auto reference = secretReference(field, category);
        // A missing reference and a missing draft both end up as end(), and so as an empty string.
        // Secrets do not fall back to a default.
        const auto found = reference ? m_secretDrafts.find(*reference) : m_secretDrafts.end();
        return found == m_secretDrafts.end() ? QString() : found->second;
    }
    const auto providerID = activeProviderRawID(category);
    // providerID can be dereferenced unchecked, because the descriptor found above could only come
    // from an active provider.
    const auto values = category == Category::asr
        ? nonsecretValuesOf(m_configuration.asrProfiles, *providerID)
        : nonsecretValuesOf(m_configuration.optimizationProfiles, *providerID);
    if (const auto found = values.find(field); found != values.end())
        return found->second;
    return descriptor->defaultValue.value_or(QString());
}

// ---- As a dictation would read them

bool CustomAISettingsDrafts::isASRProviderConfigured(CustomAIASRProviderID id) const
{
    return CustomAISettingsDraftValidation(m_configuration, m_secretDrafts).isASRProviderConfigured(id);
}

bool CustomAISettingsDrafts::isOptimizationProviderConfigured(CustomAIOptimizationProviderID id) const
{
    return CustomAISettingsDraftValidation(m_configuration, m_secretDrafts)
        .isOptimizationProviderConfigured(id);
}

CustomAIRuntimeConfiguration CustomAISettingsDrafts::buildRuntimeConfiguration(CustomAITestScope scope) const
{
    // Both IDs are passed whatever the category; with no sheet open both are empty and the
    // selected providers are used.
    return CustomAISettingsDraftValidation(m_configuration, m_secretDrafts)
        .buildRuntimeConfiguration(scope, m_editingASRProviderID, m_editingOptimizationProviderID);
}

} // namespace vantro
