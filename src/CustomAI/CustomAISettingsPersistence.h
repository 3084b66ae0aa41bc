#pragma once

#include "CustomAI/CustomAIConfiguration.h"
#include "CustomAI/CustomAIConfigurationStoring.h"
#include "CustomAI/CustomAISecretReference.h"
#include "CustomAI/CustomAISecretStoring.h"
#include "CustomAI/CustomAISettingsDrafts.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>

namespace vantro {

// Reads and writes what the custom-provider settings edit: the document and the secrets. A
// write is ordered, the changed secrets first and the document last, and undoes the secret
// writes already made when a step fails, so the keyring never holds secrets a document that
// was not written does not describe.
class CustomAISettingsPersistence {
public:
    using SecretMap = CustomAISettingsDrafts::SecretMap;
    using IsCurrent = std::function<bool()>;

    struct Loaded {
        CustomAIConfiguration configuration;
        SecretMap secrets;
        // The stored selection named a provider no longer offered; it was turned off.
        bool hadUnavailableProvider = false;
    };

    // What a write needs: the drafts as they were when it began.
    struct Write {
        CustomAIConfiguration configuration;
        SecretMap secrets;
        SecretMap baseline;
        std::set<CustomAISecretReference> dirty; // ordered by account
    };

    CustomAISettingsPersistence(std::shared_ptr<CustomAIConfigurationStoring> configurations,
        std::shared_ptr<CustomAISecretStoring> secrets);

    // Reads the document and every secret, migrates and normalises the document (writing it
    // back when normalising changed it). Nothing when `isCurrent` says the read no longer
    // matters; throws CancellationError when `token` stops, and what the stores throw, or
    // CustomAIRuntimeConfigurationError for a document that is not valid for the catalog.
    QCoro::Task<std::optional<Loaded>> read(std::stop_token token, IsCurrent isCurrent);
    // Whether a failed read leaves the user a way out by saving: only after a document that
    // cannot be used at all.
    static bool failedReadAllowsReset(const std::exception_ptr& error);

    // Writes the dirty secrets in order, then the document; answers the secrets written when
    // all of it was, nothing otherwise. On a failure the secrets written are put back as the
    // baseline had them. The stores are held by the write: it finishes even if this object
    // goes away meanwhile.
    QCoro::Task<std::optional<SecretMap>> write(Write pending);

private:
    std::shared_ptr<CustomAIConfigurationStoring> m_configurations;
    std::shared_ptr<CustomAISecretStoring> m_secrets;
};

} // namespace vantro
