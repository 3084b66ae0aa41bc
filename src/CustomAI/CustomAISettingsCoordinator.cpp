#include "CustomAI/CustomAISettingsCoordinator.h"

#include "CustomAI/CustomAIConfigurationStoreError.h"
#include "CustomAI/CustomAIProviderCatalog.h"
#include "CustomAI/CustomAIRuntimeConfigurationError.h"
#include "CustomAI/CustomAISettingsDraftValidation.h"
#include "CustomAI/CustomAITestFailureClassification.h"
#include "Support/Attempt.h"
#include "Support/CancellationError.h"
#include "Support/SecureZero.h"

#include <QPointer>

namespace vantro {

namespace {

using Category = CustomAIServiceCategory;
using RuntimeError = CustomAIRuntimeConfigurationError;

void wipe(QString& value)
{
    if (value.isDetached())
        secureZero(value.data(), static_cast<std::size_t>(value.size()) * sizeof(QChar));
    value.clear();
}

void wipe(CustomAISettingsCoordinator::SecretMap& secrets)
{
    for (auto& [reference, value] : secrets)
        wipe(value);
    secrets.clear();
}

void throwIfStopped(const std::stop_token& token)
{
    if (token.stop_requested())
        throw CancellationError();
}

// The catalog entry and profile of one provider, whichever its category.
template <typename Descriptor>
std::optional<CustomAIFieldDescriptor> findField(const Descriptor& provider, CustomAIFieldID field)
{
    for (const auto& descriptor : provider.fields)
        if (descriptor.id == field)
            return descriptor;
    return std::nullopt;
}

template <typename Profiles>
std::map<CustomAIFieldID, QString> nonsecretValuesOf(const Profiles& profiles, const QString& providerID)
{
    const auto found = profiles.find(providerID);
    return found == profiles.end() ? std::map<CustomAIFieldID, QString> {} : found->second.nonsecretValues;
}

// Is `first` the same text as `second`, counting an absent value as a value of its own?
bool sameSecret(const CustomAISettingsCoordinator::SecretMap& first,
    const CustomAISettingsCoordinator::SecretMap& second, const CustomAISecretReference& reference)
{
    const auto a = first.find(reference);
    const auto b = second.find(reference);
    if (a == first.end() || b == second.end())
        return a == first.end() && b == second.end();
    return a->second == b->second;
}

template <typename Descriptor>
std::map<CustomAIFieldID, QString> defaultNonsecretValues(const Descriptor& provider)
{
    std::map<CustomAIFieldID, QString> values;
    for (const auto& field : provider.fields)
        if (!field.isSecret && field.defaultValue)
            values.emplace(field.id, *field.defaultValue);
    return values;
}

} // namespace

CustomAISettingsCoordinator::CustomAISettingsCoordinator(
    std::shared_ptr<CustomAIConfigurationStoring> configurations,
    std::shared_ptr<CustomAISecretStoring> secrets, std::shared_ptr<CustomAIConfigurationTesting> tester,
    CloseHandler close, QObject* parent)
    : QObject(parent)
    , m_configurations(std::move(configurations))
    , m_secrets(std::move(secrets))
    , m_tester(std::move(tester))
    , m_close(std::move(close))
{
    resetTests();
}

CustomAISettingsCoordinator::~CustomAISettingsCoordinator()
{
    wipe(m_secretDrafts);
    wipe(m_baselineSecrets);
    if (m_editingSnapshot)
        wipe(m_editingSnapshot->secrets);
}

const QList<CustomAISecretReference>& CustomAISettingsCoordinator::allSecretReferences()
{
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

void CustomAISettingsCoordinator::setCloseHandler(CloseHandler close)
{
    m_close = std::move(close);
}

CustomAITestStatus CustomAISettingsCoordinator::testStatus(CustomAITestScope scope) const
{
    const auto found = m_testStatus.find(scope);
    return found == m_testStatus.end() ? CustomAITestStatus::idle : found->second;
}

std::optional<CustomAITestFailureCategory> CustomAISettingsCoordinator::testFailureCategory(
    CustomAITestScope scope) const
{
    const auto found = m_testFailureCategories.find(scope);
    if (found == m_testFailureCategories.end())
        return std::nullopt;
    return found->second;
}

bool CustomAISettingsCoordinator::actionsDisabled() const
{
    if (m_isSaving)
        return true;
    for (const auto& [scope, status] : m_testStatus)
        if (status == CustomAITestStatus::running)
            return true;
    return false;
}

bool CustomAISettingsCoordinator::hasUnsavedChanges() const
{
    return m_configuration != m_baselineConfiguration || !m_dirtySecretReferences.empty();
}

bool CustomAISettingsCoordinator::canSave() const
{
    switch (m_loadState) {
    case CustomAISettingsLoadState::ready:
        return true;
    case CustomAISettingsLoadState::failed:
        return m_failedLoadAllowsReset;
    case CustomAISettingsLoadState::loading:
        return false;
    }
    return false;
}

// ---- Loading

QCoro::Task<> CustomAISettingsCoordinator::load(std::stop_token token)
{
    if (token.stop_requested())
        co_return;
    QPointer<CustomAISettingsCoordinator> self(this);
    const std::uint64_t generation = ++m_loadGeneration;
    const auto isCurrent = [&] { return self && m_loadGeneration == generation; };
    m_loadState = CustomAISettingsLoadState::loading;
    m_alert.reset();
    m_testFailureCategories.clear();
    ++m_testGeneration;
    publish();

    SecretMap loadedSecrets;
    try {
        CustomAIConfiguration loaded = co_await m_configurations->load();
        throwIfStopped(token);
        if (!isCurrent())
            co_return;
        for (const auto& reference : allSecretReferences()) {
            std::optional<SecretString> value = co_await m_secrets->load(reference);
            if (value)
                loadedSecrets.emplace(reference, std::move(*value).reveal());
            throwIfStopped(token);
            if (!isCurrent()) {
                wipe(loadedSecrets);
                co_return;
            }
        }
        std::set<CustomAISecretReference> present;
        for (const auto& [reference, value] : loadedSecrets)
            present.insert(reference);
        const CustomAIConfiguration migrated = loaded.migrated(present);
        const bool unavailable = migrated.hasUnavailableSelectedProvider();
        const CustomAIConfiguration normalized = migrated.disablingUnavailableProviderSelection();
        if (!normalized.isCatalogValid())
            throw RuntimeError(RuntimeError::Code::invalidConfiguration);
        if (normalized != migrated)
            co_await m_configurations->save(normalized);
        throwIfStopped(token);
        if (!isCurrent()) {
            wipe(loadedSecrets);
            co_return;
        }

        m_configuration = normalized;
        m_baselineConfiguration = normalized;
        wipe(m_secretDrafts);
        wipe(m_baselineSecrets);
        m_secretDrafts = loadedSecrets;
        m_baselineSecrets = std::move(loadedSecrets);
        m_dirtySecretReferences.clear();
        if (m_editingSnapshot)
            wipe(m_editingSnapshot->secrets);
        m_editingSnapshot.reset();
        m_editingCategory.reset();
        m_editingASRProviderID.reset();
        m_editingOptimizationProviderID.reset();
        resetTests();
        m_loadState = CustomAISettingsLoadState::ready;
        m_failedLoadAllowsReset = false;
        if (unavailable)
            m_alert = CustomAISettingsAlert::unavailableProvider;
        publish();
    } catch (const CancellationError&) {
        wipe(loadedSecrets);
        throw;
    } catch (const CustomAIConfigurationStoreError& failure) {
        wipe(loadedSecrets);
        // A stored document that cannot be read or used is replaced only by saving a new one.
        const bool unusableDocument = failure.code() != CustomAIConfigurationStoreError::Code::encodingFailed;
        if (isCurrent() && !token.stop_requested())
            applyFailedLoad(unusableDocument);
    } catch (const RuntimeError&) {
        wipe(loadedSecrets);
        if (isCurrent() && !token.stop_requested())
            applyFailedLoad(true);
    } catch (...) {
        wipe(loadedSecrets);
        if (isCurrent() && !token.stop_requested())
            applyFailedLoad(false);
    }
}

void CustomAISettingsCoordinator::applyFailedLoad(bool saveMayReset)
{
    m_configuration = CustomAIConfiguration::defaultConfiguration();
    m_baselineConfiguration = CustomAIConfiguration::defaultConfiguration();
    wipe(m_secretDrafts);
    wipe(m_baselineSecrets);
    m_dirtySecretReferences.clear();
    if (m_editingSnapshot)
        wipe(m_editingSnapshot->secrets);
    m_editingSnapshot.reset();
    m_editingCategory.reset();
    m_editingASRProviderID.reset();
    m_editingOptimizationProviderID.reset();
    m_loadState = CustomAISettingsLoadState::failed;
    m_failedLoadAllowsReset = saveMayReset;
    m_alert = CustomAISettingsAlert::loadFailed;
    publish();
}

void CustomAISettingsCoordinator::cancelLoading()
{
    ++m_loadGeneration;
}

// ---- Editing

std::optional<CustomAIASRProviderID> CustomAISettingsCoordinator::activeASRProviderID() const
{
    if (m_editingCategory == Category::asr)
        return m_editingASRProviderID;
    return m_configuration.selectedASRProviderID;
}

std::optional<CustomAIOptimizationProviderID>
CustomAISettingsCoordinator::activeOptimizationProviderID() const
{
    if (m_editingCategory == Category::optimization)
        return m_editingOptimizationProviderID;
    return m_configuration.selectedOptimizationProviderID;
}

std::optional<QString> CustomAISettingsCoordinator::activeProviderRawID(Category category) const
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

std::optional<CustomAIFieldDescriptor> CustomAISettingsCoordinator::fieldDescriptor(
    CustomAIFieldID field, Category category) const
{
    if (category == Category::asr) {
        const auto id = activeASRProviderID();
        const auto provider = id ? CustomAIProviderCatalog::asrProvider(*id) : std::nullopt;
        return provider ? findField(*provider, field) : std::nullopt;
    }
    const auto id = activeOptimizationProviderID();
    const auto provider = id ? CustomAIProviderCatalog::optimizationProvider(*id) : std::nullopt;
    return provider ? findField(*provider, field) : std::nullopt;
}

std::optional<CustomAISecretReference> CustomAISettingsCoordinator::secretReference(
    CustomAIFieldID field, Category category) const
{
    const auto providerID = activeProviderRawID(category);
    if (!providerID)
        return std::nullopt;
    return CustomAISecretReference { category, *providerID, field };
}

void CustomAISettingsCoordinator::beginEditing(Category category)
{
    if (!m_editingSnapshot)
        m_editingSnapshot = EditingSnapshot { m_configuration, m_secretDrafts, m_dirtySecretReferences };
    m_editingCategory = category;
}

void CustomAISettingsCoordinator::beginEditingASRProvider(CustomAIASRProviderID id)
{
    beginEditing(Category::asr);
    m_editingASRProviderID = id;
    const QString key = rawValue(id);
    if (!m_configuration.asrProfiles.contains(key)) {
        const auto provider = CustomAIProviderCatalog::asrProvider(id);
        if (provider && !provider->models.isEmpty())
            m_configuration.asrProfiles.emplace(key,
                CustomAIASRSelection { id, provider->models.first().id, defaultNonsecretValues(*provider) });
    }
    publish();
}

void CustomAISettingsCoordinator::beginEditingOptimizationProvider(CustomAIOptimizationProviderID id)
{
    beginEditing(Category::optimization);
    m_editingOptimizationProviderID = id;
    const QString key = rawValue(id);
    if (!m_configuration.optimizationProfiles.contains(key)) {
        const auto provider = CustomAIProviderCatalog::optimizationProvider(id);
        if (provider && !provider->models.isEmpty())
            m_configuration.optimizationProfiles.emplace(key,
                CustomAIOptimizationSelection {
                    id, provider->models.first().id, defaultNonsecretValues(*provider) });
    }
    publish();
}

void CustomAISettingsCoordinator::selectModel(const QString& modelID, Category category)
{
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
            return;
        const auto profile = m_configuration.asrProfiles.find(rawValue(*id));
        if (profile == m_configuration.asrProfiles.end())
            return;
        profile->second.modelID = modelID;
    } else {
        const auto id = activeOptimizationProviderID();
        const auto provider = id ? CustomAIProviderCatalog::optimizationProvider(*id) : std::nullopt;
        if (!provider || !hasModel(*provider))
            return;
        const auto profile = m_configuration.optimizationProfiles.find(rawValue(*id));
        if (profile == m_configuration.optimizationProfiles.end())
            return;
        profile->second.modelID = modelID;
    }
    invalidateTests();
    publish();
}

void CustomAISettingsCoordinator::updateDirtiness(const CustomAISecretReference& reference)
{
    if (sameSecret(m_baselineSecrets, m_secretDrafts, reference))
        m_dirtySecretReferences.erase(reference);
    else
        m_dirtySecretReferences.insert(reference);
}

void CustomAISettingsCoordinator::setField(CustomAIFieldID field, const QString& value, Category category)
{
    const auto descriptor = fieldDescriptor(field, category);
    if (!descriptor)
        return;
    if (descriptor->isSecret) {
        const auto reference = secretReference(field, category);
        if (!reference)
            return;
        if (value.isEmpty()) {
            if (const auto found = m_secretDrafts.find(*reference); found != m_secretDrafts.end()) {
                wipe(found->second);
                m_secretDrafts.erase(found);
            }
        } else {
            auto& draft = m_secretDrafts[*reference];
            wipe(draft);
            draft = value;
        }
        updateDirtiness(*reference);
    } else {
        const auto providerID = activeProviderRawID(category);
        if (!providerID)
            return;
        const auto apply = [&](auto& profiles) {
            const auto profile = profiles.find(*providerID);
            if (profile == profiles.end())
                return false;
            if (value.isEmpty())
                profile->second.nonsecretValues.erase(field);
            else
                profile->second.nonsecretValues[field] = value;
            return true;
        };
        const bool stored = category == Category::asr ? apply(m_configuration.asrProfiles)
                                                      : apply(m_configuration.optimizationProfiles);
        if (!stored)
            return;
    }
    invalidateTests();
    publish();
}

QString CustomAISettingsCoordinator::fieldValue(CustomAIFieldID field, Category category) const
{
    const auto descriptor = fieldDescriptor(field, category);
    if (!descriptor)
        return {};
    if (descriptor->isSecret) {
        const auto reference = secretReference(field, category);
        const auto found = reference ? m_secretDrafts.find(*reference) : m_secretDrafts.end();
        return found == m_secretDrafts.end() ? QString() : found->second;
    }
    const auto providerID = activeProviderRawID(category);
    const auto values = category == Category::asr
        ? nonsecretValuesOf(m_configuration.asrProfiles, *providerID)
        : nonsecretValuesOf(m_configuration.optimizationProfiles, *providerID);
    if (const auto found = values.find(field); found != values.end())
        return found->second;
    return descriptor->defaultValue.value_or(QString());
}

bool CustomAISettingsCoordinator::isValidFieldValue(const QString& value)
{
    return CustomAISettingsDraftValidation::isValidFieldValue(value);
}

bool CustomAISettingsCoordinator::isASRProviderConfigured(CustomAIASRProviderID id) const
{
    return CustomAISettingsDraftValidation(m_configuration, m_secretDrafts).isASRProviderConfigured(id);
}

bool CustomAISettingsCoordinator::isOptimizationProviderConfigured(CustomAIOptimizationProviderID id) const
{
    return CustomAISettingsDraftValidation(m_configuration, m_secretDrafts)
        .isOptimizationProviderConfigured(id);
}

void CustomAISettingsCoordinator::setEnabled(bool enabled)
{
    m_configuration.isEnabled = enabled;
    invalidateTests();
    publish();
}

void CustomAISettingsCoordinator::finishEditing()
{
    if (m_editingSnapshot)
        wipe(m_editingSnapshot->secrets);
    m_editingSnapshot.reset();
    m_editingCategory.reset();
    m_editingASRProviderID.reset();
    m_editingOptimizationProviderID.reset();
    publish();
}

void CustomAISettingsCoordinator::cancelEditing()
{
    if (!m_editingSnapshot) {
        finishEditing();
        return;
    }
    m_configuration = m_editingSnapshot->configuration;
    wipe(m_secretDrafts);
    m_secretDrafts = std::move(m_editingSnapshot->secrets);
    m_dirtySecretReferences = m_editingSnapshot->dirtySecretReferences;
    finishEditing();
    invalidateTests();
    publish();
}

void CustomAISettingsCoordinator::commitEditingAndEnable()
{
    if (m_editingCategory == Category::optimization && m_editingOptimizationProviderID)
        m_configuration.selectOptimizationProvider(*m_editingOptimizationProviderID);
    else if (m_editingCategory == Category::asr && m_editingASRProviderID)
        m_configuration.selectASRProvider(*m_editingASRProviderID);
    finishEditing();
    invalidateTests();
    publish();
}

void CustomAISettingsCoordinator::dismissAlert()
{
    setAlert(std::nullopt);
}

void CustomAISettingsCoordinator::setAlert(std::optional<CustomAISettingsAlert> alert)
{
    m_alert = alert;
    publish();
}

CustomAIRuntimeConfiguration CustomAISettingsCoordinator::buildRuntimeConfiguration(
    CustomAITestScope scope) const
{
    return CustomAISettingsDraftValidation(m_configuration, m_secretDrafts)
        .buildRuntimeConfiguration(scope, m_editingASRProviderID, m_editingOptimizationProviderID);
}

// ---- Saving and closing

QCoro::Task<bool> CustomAISettingsCoordinator::save()
{
    if (actionsDisabled() || !canSave())
        co_return false;
    QPointer<CustomAISettingsCoordinator> self(this);
    m_isSaving = true;
    publish();

    if (m_configuration.isEnabled) {
        try {
            (void)buildRuntimeConfiguration(CustomAITestScope::all);
        } catch (const RuntimeError&) {
            m_alert = CustomAISettingsAlert::invalidConfiguration;
            m_isSaving = false;
            publish();
            co_return false;
        }
    }

    // What is written is the drafts as they are now; edits made while the writes are under
    // way stay drafts and stay unsaved.
    const CustomAIConfiguration configuration = m_configuration;
    SecretMap secrets = m_secretDrafts;
    SecretMap baseline = m_baselineSecrets;
    const std::set<CustomAISecretReference> dirty = m_dirtySecretReferences; // ordered by account
    // The stores are held here: the rollback must finish even if the settings go away meanwhile.
    const std::shared_ptr<CustomAISecretStoring> secretStore = m_secrets;
    const std::shared_ptr<CustomAIConfigurationStoring> documentStore = m_configurations;
    std::vector<CustomAISecretReference> written;
    bool succeeded = false;
    try {
        for (const auto& reference : dirty) {
            if (const auto found = secrets.find(reference); found != secrets.end())
                co_await secretStore->replace(SecretString(found->second), reference);
            else
                co_await secretStore->remove(reference);
            written.push_back(reference);
        }
        co_await documentStore->save(configuration);
        succeeded = true;
    } catch (...) {
    }
    if (!succeeded) {
        for (auto reference = written.rbegin(); reference != written.rend(); ++reference) {
            try {
                if (const auto found = baseline.find(*reference); found != baseline.end())
                    co_await secretStore->replace(SecretString(found->second), *reference);
                else
                    co_await secretStore->remove(*reference);
            } catch (...) {
            }
        }
    }
    wipe(baseline);
    if (!self) {
        wipe(secrets);
        co_return false;
    }
    m_isSaving = false;
    if (!succeeded) {
        wipe(secrets);
        m_alert = CustomAISettingsAlert::saveFailed;
        publish();
        co_return false;
    }
    m_baselineConfiguration = configuration;
    wipe(m_baselineSecrets);
    m_baselineSecrets = std::move(secrets);
    m_dirtySecretReferences.clear();
    for (const auto& reference : allSecretReferences())
        updateDirtiness(reference);
    for (const auto& [reference, value] : m_secretDrafts)
        updateDirtiness(reference);
    finishEditing();
    m_alert.reset();
    publish();
    if (!hasUnsavedChanges() && m_close)
        m_close();
    co_return true;
}

void CustomAISettingsCoordinator::requestClose()
{
    if (!hasUnsavedChanges()) {
        if (m_close)
            m_close();
        return;
    }
    setAlert(CustomAISettingsAlert::unsavedChanges);
}

void CustomAISettingsCoordinator::discardAndClose()
{
    m_configuration = m_baselineConfiguration;
    wipe(m_secretDrafts);
    m_secretDrafts = m_baselineSecrets;
    m_dirtySecretReferences.clear();
    finishEditing();
    m_alert.reset();
    publish();
    if (m_close)
        m_close();
}

void CustomAISettingsCoordinator::forgetSecrets()
{
    wipe(m_secretDrafts);
    wipe(m_baselineSecrets);
    m_dirtySecretReferences.clear();
    if (m_editingSnapshot)
        wipe(m_editingSnapshot->secrets);
    m_editingSnapshot.reset();
    m_editingCategory.reset();
    m_editingASRProviderID.reset();
    m_editingOptimizationProviderID.reset();
    m_configuration = m_baselineConfiguration;
    m_alert.reset();
    // Without its secrets the draft no longer describes what is stored: nothing may be saved
    // before the next load.
    m_loadState = CustomAISettingsLoadState::loading;
    m_failedLoadAllowsReset = false;
    ++m_testGeneration;
    publish();
}

// ---- Tests

void CustomAISettingsCoordinator::resetTests()
{
    for (const auto scope : allCustomAITestScopes)
        m_testStatus[scope] = CustomAITestStatus::idle;
    m_testFailureCategories.clear();
    ++m_testGeneration;
}

void CustomAISettingsCoordinator::invalidateTests()
{
    resetTests();
    if (m_alert == CustomAISettingsAlert::invalidConfiguration
        || m_alert == CustomAISettingsAlert::unavailableProvider
        || m_alert == CustomAISettingsAlert::saveFailed)
        m_alert.reset();
}

QCoro::Task<> CustomAISettingsCoordinator::testAgainstDrafts(CustomAITestScope scope, std::stop_token token)
{
    const CustomAIRuntimeConfiguration configuration = buildRuntimeConfiguration(scope);
    QCoro::Task<> testing = m_tester->test(scope, configuration, token);
    co_await std::move(testing);
}

QCoro::Task<> CustomAISettingsCoordinator::test(CustomAITestScope scope, std::stop_token token)
{
    if (actionsDisabled())
        co_return;
    QPointer<CustomAISettingsCoordinator> self(this);
    const std::uint64_t generation = m_testGeneration;
    m_testStatus[scope] = CustomAITestStatus::running;
    m_testFailureCategories.erase(scope);
    publish();

    // A result describes the drafts it ran against; after an edit or a load it says nothing.
    QCoro::Task<Attempt<void>> testing
        = attempt(testAgainstDrafts(scope, token), [&] { return self && m_testGeneration == generation; });
    const Attempt<void> tested = co_await std::move(testing);
    if (tested.stale())
        co_return;
    if (tested.failed()) {
        m_testStatus[scope] = CustomAITestStatus::failed;
        m_testFailureCategories[scope] = CustomAITestFailureClassification::categorize(tested.error());
    } else {
        m_testStatus[scope] = CustomAITestStatus::passed;
    }
    publish();
}

} // namespace vantro
