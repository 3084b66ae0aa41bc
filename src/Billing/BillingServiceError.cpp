/*
 * Maps billing error codes to fixed names, to the sign-in group and to a hash value. Each function
 * works from the code alone and keeps no state, so errors with equal codes give equal results for
 * the same seed.
 */
#include "Billing/BillingServiceError.h"

#include <QHashFunctions>

namespace vantro {

// Returns string literals, so the pointer stays valid for the whole run and the caller must not
// free it. The return after the switch serves a value that matches no case.
const char* BillingServiceError::describe(Code code) noexcept
{
    switch (code) {
    case Code::contractUnavailable:
        return "BillingServiceError.contractUnavailable";
    case Code::authenticationRequired:
        return "BillingServiceError.authenticationRequired";
    case Code::sessionReplaced:
        return "BillingServiceError.sessionReplaced";
    case Code::sessionExpired:
        return "BillingServiceError.sessionExpired";
    case Code::accountDisabled:
        return "BillingServiceError.accountDisabled";
    case Code::priceUnavailable:
        return "BillingServiceError.priceUnavailable";
    case Code::salesUnavailable:
        return "BillingServiceError.salesUnavailable";
    case Code::orderPendingUnknown:
        return "BillingServiceError.orderPendingUnknown";
    case Code::membershipActive:
        return "BillingServiceError.membershipActive";
    case Code::paymentException:
        return "BillingServiceError.paymentException";
    case Code::rateLimited:
        return "BillingServiceError.rateLimited";
    case Code::serviceUnavailable:
        return "BillingServiceError.serviceUnavailable";
    case Code::invalidResponse:
        return "BillingServiceError.invalidResponse";
    }
    return "BillingServiceError";
}

bool BillingServiceError::isSignInError(Code code) noexcept
{
    // The purchase flow stops on these codes before it marks the payment unavailable, so adding a
    // code here also changes what a failed order creation shows.
    return code == Code::authenticationRequired || code == Code::sessionReplaced
        || code == Code::sessionExpired || code == Code::accountDisabled;
}

void PrintTo(BillingServiceErrorCode code, std::ostream* out)
{
    *out << billingServiceErrorCodeNames.rawValue(code).toStdString();
}

std::size_t qHash(const BillingServiceError& error, std::size_t seed)
{
    return qHashMulti(seed, static_cast<int>(error.code()));
}

} // namespace vantro
