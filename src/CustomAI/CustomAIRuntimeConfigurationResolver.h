#pragma once

#include "CustomAI/CustomAIConfigurationStoring.h"
#include "CustomAI/CustomAIFieldDescriptor.h"
#include "CustomAI/CustomAIRuntimeConfiguration.h"
#include "CustomAI/CustomAIRuntimeConfigurationError.h"
#include "CustomAI/CustomAISecretStoring.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <map>
#include <memory>
#include <optional>
#include <set>

namespace vantro {

// Turns the stored configuration document and the stored credentials into what one custom
// dictation uses. Nothing is cached: every call reads the document and the credentials anew,
// so a change saved in the settings takes effect at the next dictation.
//
// resolve() migrates a version 1 document, switches off a document whose selected provider
// is no longer offered, and returns none when the document is switched off: the dictation
// then runs on the cloud service. A switched-off document is never examined further, so an
// invalid profile in it cannot block cloud dictation; a document that cannot be read at all
// (undecodable, oversized) still fails. Store and secret-store errors pass through unchanged;
// an unusable enabled document fails with CustomAIRuntimeConfigurationError. Main thread only.
class CustomAIRuntimeConfigurationResolver {
public:
    CustomAIRuntimeConfigurationResolver(std::shared_ptr<CustomAIConfigurationStoring> configurations,
        std::shared_ptr<CustomAISecretStoring> secrets);

    QCoro::Task<std::optional<CustomAIRuntimeConfiguration>> resolve();

private:
    QCoro::Task<std::set<CustomAISecretReference>> legacyMigrationSecretReferences(
        CustomAIConfiguration document);
    QCoro::Task<std::map<CustomAIFieldID, SecretString>> resolveValues(CustomAIServiceCategory category,
        QString providerID, QList<CustomAIFieldDescriptor> fields,
        std::map<CustomAIFieldID, QString> nonsecret);

    const std::shared_ptr<CustomAIConfigurationStoring> m_configurations;
    const std::shared_ptr<CustomAISecretStoring> m_secrets;
};

} // namespace vantro
