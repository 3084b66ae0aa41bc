#pragma once

#include "Authentication/AccountSummary.h"

namespace vantro {

// Remembers, per account, that onboarding was completed.
class OnboardingCompletionStoring {
public:
    virtual ~OnboardingCompletionStoring() = default;
    // True when the account has an identity and completed onboarding.
    virtual bool isCompleted(const AccountSummary& account) const = 0;
    // True when the account has an identity and its record was stored and read back.
    virtual bool markCompleted(const AccountSummary& account) = 0;
};

} // namespace vantro
