#pragma once

#include "CustomAI/CustomAIFieldID.h"
#include "CustomAI/CustomAIServiceCategory.h"

#include <QString>

#include <compare>

namespace vantro {

// The name of one secret value in the secret store. Never persisted itself: only its
// account string reaches the store.
struct CustomAISecretReference {
    CustomAIServiceCategory category;
    QString providerID; // the provider's raw identifier
    CustomAIFieldID fieldID;

    // "<category>.<provider>.<field>", for example "asr.alibaba-bailian.api-key".
    QString account() const;

    friend bool operator==(const CustomAISecretReference&, const CustomAISecretReference&) = default;
    // By the account string, so sets of references have one order everywhere.
    friend bool operator<(const CustomAISecretReference& lhs, const CustomAISecretReference& rhs)
    {
        return lhs.account() < rhs.account();
    }
};

} // namespace vantro
