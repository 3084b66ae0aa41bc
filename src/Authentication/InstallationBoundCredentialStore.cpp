/*
 * Puts an installation check in front of another credential store. load() and replace() each wrap
 * the check and the forwarded call in one closure, and m_queue runs these closures one at a time,
 * so m_isPrepared and the delete-then-record sequence are not touched by two operations at once.
 */
#include "Authentication/InstallationBoundCredentialStore.h"

#include "Authentication/BundleInstallationIdentity.h"

namespace vantro {

InstallationBoundCredentialStore::InstallationBoundCredentialStore(
    std::shared_ptr<CredentialStoring> credentials, std::shared_ptr<InstallationIdentityStoring> identities,
    CurrentIdentity currentIdentity)
    : m_credentials(std::move(credentials))
    , m_identities(std::move(identities))
    , m_currentIdentity(std::move(currentIdentity))
{
}

QCoro::Task<bool> InstallationBoundCredentialStore::prepareForCurrentInstallation()
{
    if (m_isPrepared)
        co_return false;
    const QString current = m_currentIdentity();
    // Thrown before anything is deleted or recorded; m_isPrepared stays false, so the next load()
    // or replace() tries the check again.
    if (current.isEmpty())
        throw BundleInstallationIdentity::Error(BundleInstallationIdentity::Error::Code::unavailable);
    const std::optional<QString> recorded = co_await m_identities->recordedIdentity();
    if (recorded == current) {
        m_isPrepared = true;
        co_return false;
    }
    // Deletion comes first: if it throws, the old identity still stands and a later check deletes
    // again. Recording first could leave another installation's credential behind a matching
    // identity.
    co_await m_credentials->deleteCredential();
    co_await m_identities->replace(current);
    m_isPrepared = true;
    co_return true;
}

QCoro::Task<std::optional<StoredRefreshCredential>> InstallationBoundCredentialStore::load()
{
    std::function<QCoro::Task<std::optional<StoredRefreshCredential>>()> operation
        = [this]() -> QCoro::Task<std::optional<StoredRefreshCredential>> {
        if (co_await prepareForCurrentInstallation())
            co_return std::nullopt;
        co_return co_await m_credentials->load();
    };
    return m_queue.run(std::move(operation));
}

QCoro::Task<> InstallationBoundCredentialStore::replace(StoredRefreshCredential credential)
{
    std::function<QCoro::Task<>()> operation = [this, credential]() -> QCoro::Task<> {
        // A check that throws ends the operation here, before anything is written.
        co_await prepareForCurrentInstallation();
        co_await m_credentials->replace(credential);
    };
    return m_queue.run(std::move(operation));
}

QCoro::Task<> InstallationBoundCredentialStore::deleteCredential()
{
    // Queued like the others, so it is never overtaken by an earlier replace, but without a
    // preparation of its own.
    std::function<QCoro::Task<>()> operation
        = [this]() -> QCoro::Task<> { co_await m_credentials->deleteCredential(); };
    return m_queue.run(std::move(operation));
}

} // namespace vantro
