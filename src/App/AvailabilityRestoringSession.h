#pragma once

#include "Authentication/ProductSessionManaging.h"

#include <QPointer>

#include <memory>

namespace vantro {

class ProductionDictationRuntime;

// The product flow's session manager in the composed product: after a session has been
// installed, the engine leaves the `unavailable` state an earlier loss of the session put it
// in, so the new session can dictate at once. Everything else passes through unchanged.
class AvailabilityRestoringSession final : public ProductSessionManaging {
public:
    AvailabilityRestoringSession(
        std::shared_ptr<ProductSessionManaging> session, ProductionDictationRuntime* dictation);

    // The installation's errors pass through, and then the engine is left as it was.
    QCoro::Task<> install(AuthenticatedSession session) override;
    QCoro::Task<std::optional<AccountSummary>> restore() override;
    QCoro::Task<> logout() override;
    QCoro::Task<AccountIdentity> resolveAccountIdentity() override;

private:
    const std::shared_ptr<ProductSessionManaging> m_session;
    const QPointer<ProductionDictationRuntime> m_dictation;
};

} // namespace vantro
