/*
 * Keeps one credential in a member and sends each operation through a shared queue. Each operation
 * waits at its gate if one is set, records its name, throws the configured error if there is one,
 * and only then touches the stored value. The queued lambdas hold this, so the store must outlive
 * them.
 */
#include "support/InMemoryCredentialStore.h"

#include <algorithm>

namespace vantro::test {

QCoro::Task<std::optional<StoredRefreshCredential>> InMemoryCredentialStore::load()
{
    std::function<QCoro::Task<std::optional<StoredRefreshCredential>>()> operation
        = [this]() -> QCoro::Task<std::optional<StoredRefreshCredential>> {
        if (loadGate)
            co_await loadGate->wait();
        calls.emplace_back("load");
        // Looked at after the gate, so an error set while the operation is held still applies.
        if (loadError)
            std::rethrow_exception(loadError);
        auto copy = stored;
        co_return copy;
    };
    return m_queue.run(std::move(operation));
}

QCoro::Task<> InMemoryCredentialStore::replace(StoredRefreshCredential credential)
{
    // The credential is captured by value, as the operation may run long after the call.
    std::function<QCoro::Task<>()> operation = [this, credential]() -> QCoro::Task<> {
        if (replaceGate)
            co_await replaceGate->wait();
        calls.emplace_back("replace");
        if (replaceError)
            std::rethrow_exception(replaceError);
        stored = credential;
    };
    return m_queue.run(std::move(operation));
}

QCoro::Task<> InMemoryCredentialStore::deleteCredential()
{
    std::function<QCoro::Task<>()> operation = [this]() -> QCoro::Task<> {
        if (deleteGate)
            co_await deleteGate->wait();
        calls.emplace_back("delete");
        if (deleteError)
            std::rethrow_exception(deleteError);
        stored.reset();
    };
    return m_queue.run(std::move(operation));
}

int InMemoryCredentialStore::count(const std::string& call) const
{
    // Failed operations count too, since the name is recorded before the error is thrown.
    return static_cast<int>(std::ranges::count(calls, call));
}

} // namespace vantro::test
