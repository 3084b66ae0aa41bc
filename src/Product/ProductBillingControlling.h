#pragma once

#include <QCoro/QCoroTask>

#include <functional>

namespace vantro {

// The runtime's handle on billing: the refreshes it starts and the clearing of everything
// billing knows about the signed-in account. Main thread.
class ProductBillingControlling {
public:
    virtual ~ProductBillingControlling() = default;

    // The offer and the status; joins a refresh in progress. Never throws.
    virtual QCoro::Task<> refresh() = 0;
    // The refresh and then the account's current order. Never throws.
    virtual QCoro::Task<> refreshMembershipContext() = 0;
    // The status alone (the usage figures). Never throws.
    virtual QCoro::Task<> refreshUsage() = 0;
    // Forgets the offer, status, order and errors and stops every billing task, at once.
    virtual void clearSensitiveState() = 0;
    // Called after every change of billing's published state; one handler, replaced by the next.
    virtual void setChangeHandler(std::function<void()> handler) = 0;
};

} // namespace vantro
