/*
 * Moves the document and its secrets between the stores and the drafts, one awaited step at a
 * time. A read loads the document, then each catalog secret, then migrates, normalises and checks
 * the result, asking after its awaits whether it is still wanted. A write goes through the dirty
 * references, then the document, and keeps a list of finished secret writes so that it can undo
 * them. In both, secret maps are guarded so that they are wiped on every way out except a
 * successful hand-over.
 */
#include "CustomAI/CustomAISettingsPersistence.h"

#include "CustomAI/CustomAIConfigurationStoreError.h"
#include "CustomAI/CustomAIRuntimeConfigurationError.h"
#include "Support/Attempt.h"
#include "Support/CancellationError.h"

#include <utility>
#include <vector>

namespace vantro {

namespace {

using RuntimeError = CustomAIRuntimeConfigurationError;

void throwIfStopped(const std::stop_token& token)
{
    if (token.stop_requested())
        throw CancellationError();
}

// Secrets read so far are wiped however the read ends, unless they were handed on.
struct WipedUnlessHandedOn {
    CustomAISettingsDrafts::SecretMap& secrets;
    // Refers to the map instead of copying it, so it must be declared after the map. Handing on is
    // done with std::exchange, which leaves an empty map and nothing to wipe here.
    ~WipedUnlessHandedOn() { CustomAISettingsDrafts::wipe(secrets); }
};

} // namespace

CustomAISettingsPersistence::CustomAISettingsPersistence(
    std::shared_ptr<CustomAIConfigurationStoring> configurations,
    std::shared_ptr<CustomAISecretStoring> secrets)
    : m_configurations(std::move(configurations))
    , m_secrets(std::move(secrets))
{
}

QCoro::Task<std::optional<CustomAISettingsPersistence::Loaded>> CustomAISettingsPersistence::read(
    std::stop_token token, IsCurrent isCurrent)
{
    SecretMap loadedSecrets;
    const WipedUnlessHandedOn wiping { loadedSecrets };
    CustomAIConfiguration loaded = co_await m_configurations->load();
    // A store may complete normally although a stop was requested meanwhile, so the token is
    // checked again after the await.
    throwIfStopped(token);
    if (!isCurrent())
        co_return std::nullopt;
    for (const auto& reference : CustomAISettingsDrafts::allSecretReferences()) {
        std::optional<SecretString> value = co_await m_secrets->load(reference);
        if (value)
            loadedSecrets.emplace(reference, std::move(*value).reveal());
        throwIfStopped(token);
        if (!isCurrent())
            co_return std::nullopt;
    }
    // Migration is told only which secrets exist, not their values.
    std::set<CustomAISecretReference> present;
    for (const auto& [reference, value] : loadedSecrets)
        present.insert(reference);
    const CustomAIConfiguration migrated = loaded.migrated(present);
    // Has to be asked of the migrated document, because the next step turns such a selection off.
    const bool unavailable = migrated.hasUnavailableSelectedProvider();
    const CustomAIConfiguration normalized = migrated.disablingUnavailableProviderSelection();
    // Checked before saving, so a document that is not valid for the catalog is never written
    // back.
    if (!normalized.isCatalogValid())
        throw RuntimeError(RuntimeError::Code::invalidConfiguration);
    // Compared with the migrated document, not the loaded one, so a change made by migration alone
    // is not saved here.
    if (normalized != migrated)
        co_await m_configurations->save(normalized);
    throwIfStopped(token);
    if (!isCurrent())
        co_return std::nullopt;
    co_return Loaded { normalized, std::exchange(loadedSecrets, {}), unavailable };
}

bool CustomAISettingsPersistence::failedReadAllowsReset(const std::exception_ptr& error)
{
    // A stored document that cannot be read or used is replaced only by saving a new one.
    if (const auto* failure = exceptionAs<CustomAIConfigurationStoreError>(error))
        return failure->code() != CustomAIConfigurationStoreError::Code::encodingFailed;
    // Errors of other types, such as a cancellation, answer false.
    return exceptionAs<RuntimeError>(error) != nullptr;
}

QCoro::Task<std::optional<CustomAISettingsPersistence::SecretMap>> CustomAISettingsPersistence::write(
    Write pending)
{
    const std::shared_ptr<CustomAISecretStoring> secretStore = m_secrets;
    const std::shared_ptr<CustomAIConfigurationStoring> documentStore = m_configurations;
    const WipedUnlessHandedOn wipingBaseline { pending.baseline };
    const WipedUnlessHandedOn wipingSecrets { pending.secrets };
    std::vector<CustomAISecretReference> written;
    // C++ does not allow co_await inside a catch handler, so the outcome is kept in a flag and the
    // undoing is done after the try block.
    bool succeeded = false;
    try {
        for (const auto& reference : pending.dirty) {
            // A dirty reference without a draft stands for a secret the user cleared.
            if (const auto found = pending.secrets.find(reference); found != pending.secrets.end())
                co_await secretStore->replace(SecretString(found->second), reference);
            else
                co_await secretStore->remove(reference);
            // Recorded only once the store has finished. If the second of three writes throws,
            // only the first is undone.
            written.push_back(reference);
        }
        co_await documentStore->save(pending.configuration);
        succeeded = true;
    } catch (...) {
    }
    // Hands back the whole map of drafts, including the unchanged ones.
    if (succeeded)
        co_return std::exchange(pending.secrets, {});
    // Undone in reverse order, each step in its own try block, so that one failing step does not
    // keep the others from being put back.
    for (auto reference = written.rbegin(); reference != written.rend(); ++reference) {
        try {
            if (const auto found = pending.baseline.find(*reference); found != pending.baseline.end())
                co_await secretStore->replace(SecretString(found->second), *reference);
            else
                co_await secretStore->remove(*reference);
        } catch (...) {
        }
    }
    co_return std::nullopt;
}

} // namespace vantro
