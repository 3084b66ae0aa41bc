#pragma once

#include "Authentication/StoredRefreshCredential.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace vantro {

// The store of the refresh credential. Every implementation carries out its operations
// strictly in the order they were called, each one finished before the next begins, so a
// deletion asked for after a replacement always wins.
class CredentialStoring {
public:
    virtual ~CredentialStoring() = default;

    // None means nothing is stored; it is not an error.
    virtual QCoro::Task<std::optional<StoredRefreshCredential>> load() = 0;
    // Afterwards load() returns exactly this credential.
    virtual QCoro::Task<> replace(StoredRefreshCredential credential) = 0;
    // Deleting when nothing is stored succeeds.
    virtual QCoro::Task<> deleteCredential() = 0;
};

} // namespace vantro
