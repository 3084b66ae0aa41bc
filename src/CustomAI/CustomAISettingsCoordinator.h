#pragma once

#include "CustomAI/CustomAIConfiguration.h"
#include "CustomAI/CustomAIConfigurationStoring.h"
#include "CustomAI/CustomAIConfigurationTesting.h"
#include "CustomAI/CustomAIFieldDescriptor.h"
#include "CustomAI/CustomAIProviderChecks.h"
#include "CustomAI/CustomAISecretReference.h"
#include "CustomAI/CustomAISecretStoring.h"
#include "CustomAI/CustomAISettingsAlert.h"
#include "CustomAI/CustomAISettingsDrafts.h"
#include "CustomAI/CustomAISettingsPersistence.h"
#include "CustomAI/CustomAITestScope.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>

namespace vantro {

// The model behind the custom-provider settings. Keeps the stored state (document and
// secrets), a baseline copy of it as last loaded or saved, and the drafts the user edits
// apart: nothing typed reaches a store before save(), which writes the changed secrets and
// then the document and undoes the secret writes already made when a step fails.
//
// It composes the drafts (CustomAISettingsDrafts), their reading and ordered writing
// (CustomAISettingsPersistence) and the provider checks (CustomAIProviderChecks), and adds
// the load generations, the alert and the close.
//
// Main thread only. Every change of the published state is announced by changed().
class CustomAISettingsCoordinator : public QObject {
    Q_OBJECT

public:
    using SecretMap = CustomAISettingsDrafts::SecretMap;
    using CloseHandler = std::function<void()>;

    CustomAISettingsCoordinator(std::shared_ptr<CustomAIConfigurationStoring> configurations,
        std::shared_ptr<CustomAISecretStoring> secrets, std::shared_ptr<CustomAIConfigurationTesting> tester,
        CloseHandler close = {}, QObject* parent = nullptr);
    ~CustomAISettingsCoordinator() override;

    // Published state.
    const CustomAIConfiguration& configuration() const { return m_drafts.configuration(); }
    CustomAISettingsLoadState loadState() const { return m_loadState; }
    CustomAITestStatus testStatus(CustomAITestScope scope) const;
    std::optional<CustomAITestFailureCategory> testFailureCategory(CustomAITestScope scope) const;
    std::optional<CustomAISettingsAlert> alert() const { return m_alert; }
    bool isSaving() const { return m_isSaving; }
    std::optional<CustomAIServiceCategory> editingCategory() const { return m_drafts.editingCategory(); }
    std::optional<CustomAIASRProviderID> editingASRProviderID() const
    {
        return m_drafts.editingASRProviderID();
    }
    std::optional<CustomAIOptimizationProviderID> editingOptimizationProviderID() const
    {
        return m_drafts.editingOptimizationProviderID();
    }
    // True while saving or while any test runs; save and test actions are refused then.
    bool actionsDisabled() const;
    // Whether anything drafted differs from the baseline.
    bool hasUnsavedChanges() const;
    // Whether save() would be accepted now as far as the last load is concerned: after a
    // load that could not read the keyring, writing would replace secrets the user never saw.
    bool canSave() const;
    std::uint64_t loadGeneration() const { return m_loadGeneration; }

    // Every secret the offered providers can have, in catalog order.
    static const QList<CustomAISecretReference>& allSecretReferences();

    void setCloseHandler(CloseHandler close);

    // Reads the stored state into drafts and baseline. Only the newest load applies.
    QCoro::Task<> load(std::stop_token token = {});
    // Makes every load in flight stale.
    void cancelLoading();

    void beginEditingASRProvider(CustomAIASRProviderID id);
    void beginEditingOptimizationProvider(CustomAIOptimizationProviderID id);
    void selectModel(const QString& modelID, CustomAIServiceCategory category);
    void setField(CustomAIFieldID field, const QString& value, CustomAIServiceCategory category);
    QString fieldValue(CustomAIFieldID field, CustomAIServiceCategory category) const;
    bool isASRProviderConfigured(CustomAIASRProviderID id) const;
    bool isOptimizationProviderConfigured(CustomAIOptimizationProviderID id) const;
    void setEnabled(bool enabled);
    void finishEditing();
    void cancelEditing();
    void commitEditingAndEnable();
    void dismissAlert();

    // Writes the drafts; true on success.
    QCoro::Task<bool> save();
    void requestClose();
    void discardAndClose();
    // The settings were left by any route: secret drafts and baselines are overwritten and
    // dropped, and nothing may be saved until the next load applies.
    void forgetSecrets();

    // Runs one test of the drafts and records its outcome.
    QCoro::Task<> test(CustomAITestScope scope, std::stop_token token = {});

    // The runtime configuration the drafts describe for a scope; throws
    // CustomAIRuntimeConfigurationError when they are incomplete.
    CustomAIRuntimeConfiguration buildRuntimeConfiguration(CustomAITestScope scope) const;

    static bool isValidFieldValue(const QString& value);

Q_SIGNALS:
    void changed();

private:
    // Runs the provider check of `scope` against the configuration the drafts make now.
    QCoro::Task<> testAgainstDrafts(CustomAITestScope scope, std::stop_token token);
    void invalidateTests();
    void applyFailedLoad(bool saveMayReset);
    void setAlert(std::optional<CustomAISettingsAlert> alert);
    void publish() { Q_EMIT changed(); }

    CustomAISettingsPersistence m_persistence;
    CustomAIProviderChecks m_checks;
    CustomAISettingsDrafts m_drafts;
    CloseHandler m_close;

    CustomAISettingsLoadState m_loadState = CustomAISettingsLoadState::loading;
    std::optional<CustomAISettingsAlert> m_alert;
    bool m_isSaving = false;
    std::uint64_t m_loadGeneration = 0;
    // Whether save() is allowed while loadState is failed: only after a document that cannot
    // be used at all, where writing a fresh one is the way out.
    bool m_failedLoadAllowsReset = false;
};

} // namespace vantro
