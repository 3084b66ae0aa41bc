#pragma once

#include "Authentication/CredentialOperationQueue.h"
#include "Authentication/CredentialStoring.h"

#include "support/Gate.h"

#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace vantro::test {

// A credential store in memory, with the contract of the real ones: operations run strictly
// in the order they were called. A test can make an operation fail (the error stays until it
// is cleared), hold it at a gate before it takes effect, and read which operations ran.
class InMemoryCredentialStore final : public CredentialStoring {
public:
    QCoro::Task<std::optional<StoredRefreshCredential>> load() override;
    QCoro::Task<> replace(StoredRefreshCredential credential) override;
    QCoro::Task<> deleteCredential() override;

    std::optional<StoredRefreshCredential> stored;

    std::exception_ptr loadError;
    std::exception_ptr replaceError;
    std::exception_ptr deleteError;

    // When set, each operation of that kind waits here before it takes effect.
    Gate* loadGate = nullptr;
    Gate* replaceGate = nullptr;
    Gate* deleteGate = nullptr;

    // "load", "replace", "delete" as each took effect (or failed), in that order.
    std::vector<std::string> calls;
    int count(const std::string& call) const;

private:
    CredentialOperationQueue m_queue;
};

} // namespace vantro::test
