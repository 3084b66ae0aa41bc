#pragma once

#include "CustomAI/CustomAIConfiguration.h"
#include "CustomAI/CustomAIFieldDescriptor.h"
#include "CustomAI/CustomAIRuntimeConfiguration.h"
#include "CustomAI/CustomAISecretReference.h"
#include "CustomAI/CustomAIServiceCategory.h"
#include "CustomAI/CustomAITestScope.h"

#include <QList>
#include <QString>

#include <map>
#include <optional>
#include <set>

namespace vantro {

// What the custom-provider settings edit: the drafted document and secrets, the baseline they
// are compared with (as last loaded or saved), which secrets differ from it, and the provider
// open in the configuration sheet with the snapshot its cancellation returns to. Secret values
// are overwritten before they are dropped, whichever way they go.
class CustomAISettingsDrafts {
public:
    using SecretMap = std::map<CustomAISecretReference, QString>;

    CustomAISettingsDrafts() = default;
    CustomAISettingsDrafts(const CustomAISettingsDrafts&) = delete;
    CustomAISettingsDrafts& operator=(const CustomAISettingsDrafts&) = delete;
    ~CustomAISettingsDrafts();

    // Every secret the offered providers can have, in catalog order.
    static const QList<CustomAISecretReference>& allSecretReferences();
    // Overwrites a secret value (or every value of a map) and empties it.
    static void wipe(QString& value);
    static void wipe(SecretMap& secrets);

    const CustomAIConfiguration& configuration() const { return m_configuration; }
    const CustomAIConfiguration& baselineConfiguration() const { return m_baselineConfiguration; }
    const SecretMap& secrets() const { return m_secretDrafts; }
    const SecretMap& baselineSecrets() const { return m_baselineSecrets; }
    const std::set<CustomAISecretReference>& dirtySecretReferences() const { return m_dirtySecretReferences; }
    std::optional<CustomAIServiceCategory> editingCategory() const { return m_editingCategory; }
    std::optional<CustomAIASRProviderID> editingASRProviderID() const { return m_editingASRProviderID; }
    std::optional<CustomAIOptimizationProviderID> editingOptimizationProviderID() const
    {
        return m_editingOptimizationProviderID;
    }

    // Whether anything drafted differs from the baseline.
    bool hasUnsavedChanges() const;

    // The edits; the ones answering bool tell whether the drafts changed.
    void beginEditingASRProvider(CustomAIASRProviderID id);
    void beginEditingOptimizationProvider(CustomAIOptimizationProviderID id);
    bool selectModel(const QString& modelID, CustomAIServiceCategory category);
    bool setField(CustomAIFieldID field, const QString& value, CustomAIServiceCategory category);
    QString fieldValue(CustomAIFieldID field, CustomAIServiceCategory category) const;
    void setEnabled(bool enabled) { m_configuration.isEnabled = enabled; }
    // Closes the sheet keeping its edits.
    void finishEditing();
    // Closes the sheet returning to the drafts as they were when it opened; false when no
    // snapshot was taken (the sheet is closed all the same).
    bool cancelEditing();
    // Selects the provider open in the sheet and closes it.
    void commitEditing();
    // The drafts as they were last loaded or saved; the sheet is closed.
    void revertToBaseline();

    bool isASRProviderConfigured(CustomAIASRProviderID id) const;
    bool isOptimizationProviderConfigured(CustomAIOptimizationProviderID id) const;
    // Throws CustomAIRuntimeConfigurationError when the drafts cannot serve the scope.
    CustomAIRuntimeConfiguration buildRuntimeConfiguration(CustomAITestScope scope) const;

    // Drafts and baseline both become `configuration` and `secrets` (as read, or as known
    // without secrets); the sheet is closed.
    void reset(CustomAIConfiguration configuration, SecretMap secrets);
    // What was written becomes the baseline; drafts edited while it was written stay
    // drafts, and stay unsaved.
    void adoptSaved(const CustomAIConfiguration& configuration, SecretMap secrets);
    // Overwrites and drops every secret draft and baseline and the snapshot of the sheet, and
    // closes the sheet. The drafted document is left as it is.
    void clearEditingState();

private:
    struct EditingSnapshot {
        CustomAIConfiguration configuration;
        SecretMap secrets;
        std::set<CustomAISecretReference> dirtySecretReferences;
    };

    void beginEditing(CustomAIServiceCategory category);
    void dropEditingSnapshot();
    std::optional<CustomAIASRProviderID> activeASRProviderID() const;
    std::optional<CustomAIOptimizationProviderID> activeOptimizationProviderID() const;
    std::optional<QString> activeProviderRawID(CustomAIServiceCategory category) const;
    std::optional<CustomAIFieldDescriptor> fieldDescriptor(
        CustomAIFieldID field, CustomAIServiceCategory category) const;
    std::optional<CustomAISecretReference> secretReference(
        CustomAIFieldID field, CustomAIServiceCategory category) const;
    void updateDirtiness(const CustomAISecretReference& reference);

    CustomAIConfiguration m_configuration = CustomAIConfiguration::defaultConfiguration();
    CustomAIConfiguration m_baselineConfiguration = CustomAIConfiguration::defaultConfiguration();
    SecretMap m_baselineSecrets;
    SecretMap m_secretDrafts;
    std::set<CustomAISecretReference> m_dirtySecretReferences;
    std::optional<EditingSnapshot> m_editingSnapshot;
    std::optional<CustomAIServiceCategory> m_editingCategory;
    std::optional<CustomAIASRProviderID> m_editingASRProviderID;
    std::optional<CustomAIOptimizationProviderID> m_editingOptimizationProviderID;
};

} // namespace vantro
