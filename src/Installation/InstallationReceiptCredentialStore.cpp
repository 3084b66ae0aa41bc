/*
 * Runs load, replace and delete through one queue, so that preparation and the access to the
 * wrapped store form a single queued step. An exception from prepare() leaves the step before the
 * store is reached.
 */
#include "Installation/InstallationReceiptCredentialStore.h"

#include "Installation/ProductInstallationPreparing.h"

namespace vantro {

InstallationReceiptCredentialStore::InstallationReceiptCredentialStore(
    std::shared_ptr<CredentialStoring> credentials,
    std::shared_ptr<ProductInstallationPreparing> bootstrapper)
    : m_credentials(std::move(credentials))
    , m_bootstrapper(std::move(bootstrapper))
{
}

QCoro::Task<std::optional<StoredRefreshCredential>> InstallationReceiptCredentialStore::load()
{
    // The captures of a coroutine lambda live in the function object, not in the coroutine, so the
    // queue has to keep the object until its task ends.
    std::function<QCoro::Task<std::optional<StoredRefreshCredential>>()> operation
        = [credentials = m_credentials,
              bootstrapper = m_bootstrapper]() -> QCoro::Task<std::optional<StoredRefreshCredential>> {
        co_await bootstrapper->prepare();
        co_return co_await credentials->load();
    };
    return m_queue.run(std::move(operation));
}

QCoro::Task<> InstallationReceiptCredentialStore::replace(StoredRefreshCredential credential)
{
    // The credential is captured by value because the parameter is gone once replace() returns its
    // task.
    std::function<QCoro::Task<>()> operation
        = [credentials = m_credentials, bootstrapper = m_bootstrapper, credential]() -> QCoro::Task<> {
        co_await bootstrapper->prepare();
        co_await credentials->replace(credential);
    };
    return m_queue.run(std::move(operation));
}

QCoro::Task<> InstallationReceiptCredentialStore::deleteCredential()
{
    std::function<QCoro::Task<>()> operation
        = [credentials = m_credentials]() -> QCoro::Task<> { co_await credentials->deleteCredential(); };
    return m_queue.run(std::move(operation));
}

} // namespace vantro
