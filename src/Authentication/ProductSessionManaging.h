#pragma once

#include "Authentication/AccountIdentity.h"
#include "Authentication/AccountSummary.h"
#include "Authentication/AuthenticatedSession.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace vantro {

// What the product flow needs of the signed-in session. Errors are
// AuthenticationServiceError, CancellationError or the credential store's own error.
class ProductSessionManaging {
public:
    virtual ~ProductSessionManaging() = default;

    // Makes a freshly verified session the current one and stores its refresh credential.
    virtual QCoro::Task<> install(AuthenticatedSession session) = 0;
    // At launch: none when no credential is stored, else the account (with its identity
    // when that could be resolved).
    virtual QCoro::Task<std::optional<AccountSummary>> restore() = 0;
    // Ends the session locally and, best effort, on the service.
    virtual QCoro::Task<> logout() = 0;
    virtual QCoro::Task<AccountIdentity> resolveAccountIdentity() = 0;
};

} // namespace vantro
