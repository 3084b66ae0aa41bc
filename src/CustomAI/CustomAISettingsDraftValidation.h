#pragma once

#include "CustomAI/CustomAIConfiguration.h"
#include "CustomAI/CustomAIFieldDescriptor.h"
#include "CustomAI/CustomAIRuntimeConfiguration.h"
#include "CustomAI/CustomAISecretReference.h"
#include "CustomAI/CustomAITestScope.h"

#include <map>
#include <optional>

namespace vantro {

// Reads the settings' drafts (the drafted document and the drafted secrets) as a dictation
// would: whether a provider has every required value, and the runtime configuration a test
// or a save checks. Holds references to the drafts for one question.
class CustomAISettingsDraftValidation {
public:
    using SecretMap = std::map<CustomAISecretReference, QString>;

    CustomAISettingsDraftValidation(const CustomAIConfiguration& configuration, const SecretMap& secretDrafts)
        : m_configuration(configuration)
        , m_secretDrafts(secretDrafts)
    {
    }

    // Trimmed, not empty, at most 16,384 UTF-8 bytes, no control characters.
    static bool isValidFieldValue(const QString& value);
    bool isASRProviderConfigured(CustomAIASRProviderID id) const;
    bool isOptimizationProviderConfigured(CustomAIOptimizationProviderID id) const;
    // Throws CustomAIRuntimeConfigurationError when the drafts cannot serve the scope. For
    // asr and optimization the provider open in the sheet stands in for the selected one.
    CustomAIRuntimeConfiguration buildRuntimeConfiguration(CustomAITestScope scope,
        std::optional<CustomAIASRProviderID> editingASRProviderID,
        std::optional<CustomAIOptimizationProviderID> editingOptimizationProviderID) const;

private:
    std::optional<QString> draftValue(CustomAIServiceCategory category, const QString& providerID,
        const CustomAIFieldDescriptor& field,
        const std::map<CustomAIFieldID, QString>& nonsecretValues) const;
    CustomAIRuntimeSelection runtimeSelection(
        CustomAIServiceCategory category, bool required, const std::optional<QString>& providerID) const;

    const CustomAIConfiguration& m_configuration;
    const SecretMap& m_secretDrafts;
};

} // namespace vantro
