#pragma once

#include "Support/CodedError.h"
#include "Support/RawValueTable.h"

#include <cstddef>
#include <ostream>

namespace vantro {

enum class BillingServiceErrorCode {
    contractUnavailable, // billing is not available in this configuration
    authenticationRequired, // the session is gone; sign in again
    sessionReplaced, // another sign-in replaced this session
    sessionExpired, // the session ended
    accountDisabled, // the account may not be used
    priceUnavailable, // the product is not configured on the service
    salesUnavailable, // sales are paused
    orderPendingUnknown, // the account already has a pending order the client does not know
    membershipActive, // a membership is already active
    paymentException, // the payment needs manual handling
    rateLimited, // too many requests
    serviceUnavailable, // the service or the network cannot be reached
    invalidResponse, // the answer broke the contract
};

// The closed error set of the billing service. It carries no text: every screen that shows
// one chooses its own words.
class BillingServiceError : public CodedError<BillingServiceError, BillingServiceErrorCode> {
public:
    using CodedError::CodedError;

    static const char* describe(Code code) noexcept;

    // The four cases after which the signed-in session is over for billing.
    bool isSignInError() const noexcept { return isSignInError(code()); }
    static bool isSignInError(Code code) noexcept;

    friend void PrintTo(const BillingServiceError& error, std::ostream* out)
    {
        *out << describe(error.code());
    }
};

// The case names, for logs and test output.
inline constexpr RawValueTable<BillingServiceErrorCode, 13> billingServiceErrorCodeNames { {
    u"contractUnavailable",
    u"authenticationRequired",
    u"sessionReplaced",
    u"sessionExpired",
    u"accountDisabled",
    u"priceUnavailable",
    u"salesUnavailable",
    u"orderPendingUnknown",
    u"membershipActive",
    u"paymentException",
    u"rateLimited",
    u"serviceUnavailable",
    u"invalidResponse",
} };

void PrintTo(BillingServiceErrorCode code, std::ostream* out);

std::size_t qHash(const BillingServiceError& error, std::size_t seed = 0);

} // namespace vantro
