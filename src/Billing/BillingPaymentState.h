#pragma once

#include "Support/RawValueTable.h"

#include <ostream>

namespace vantro {

// Progress of the payment dialog, as the billing coordinator sets it.
enum class BillingPaymentState {
    idle, // no payment activity
    loading, // an order is being created
    qrReady, // the known order is pending and its QR payload can be shown
    confirming, // part of the vocabulary the payment presentation maps; the coordinator never sets it
    unconfirmed, // pending, but no usable QR payload is known, or the state is not confirmed
    synchronizing, // the order is being fetched
    restoring, // a new QR code is being requested
    activatingMembership, // paid; the allowance is being fetched again
    membershipSyncPending, // paid, but the allowance does not show the membership yet
    success, // paid, and the allowance shows the membership
    expired, // the order expired
    paymentException, // the payment needs manual handling by the service
    unavailable, // refunded, or creating an order failed
};

// The case names, for logs and test output.
inline constexpr RawValueTable<BillingPaymentState, 13> billingPaymentStateNames { {
    u"idle",
    u"loading",
    u"qrReady",
    u"confirming",
    u"unconfirmed",
    u"synchronizing",
    u"restoring",
    u"activatingMembership",
    u"membershipSyncPending",
    u"success",
    u"expired",
    u"paymentException",
    u"unavailable",
} };

inline void PrintTo(BillingPaymentState state, std::ostream* out)
{
    *out << billingPaymentStateNames.rawValue(state).toStdString();
}

} // namespace vantro
