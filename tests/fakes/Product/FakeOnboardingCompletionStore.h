#pragma once

#include "Product/OnboardingCompletionStoring.h"

#include <algorithm>
#include <vector>

namespace vantro::test {

// Keeps the completed accounts by identity in memory; `writesStick` false makes every mark
// fail. Every mark is recorded.
class FakeOnboardingCompletionStore final : public OnboardingCompletionStoring {
public:
    bool isCompleted(const AccountSummary& account) const override
    {
        return account.identity
            && std::find(completed.begin(), completed.end(), *account.identity) != completed.end();
    }
    bool markCompleted(const AccountSummary& account) override
    {
        marks.push_back(account);
        if (!account.identity || !writesStick)
            return false;
        completed.push_back(*account.identity);
        return true;
    }

    std::vector<AccountIdentity> completed;
    std::vector<AccountSummary> marks;
    bool writesStick = true;
};

} // namespace vantro::test
