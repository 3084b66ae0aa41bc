#pragma once

#include "CustomAI/CustomAISecretReference.h"
#include "Support/Redacted.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace vantro {

// Where the custom providers' credentials live, one item per secret reference.
class CustomAISecretStoring {
public:
    virtual ~CustomAISecretStoring() = default;

    // The stored value, or none when there is no item.
    virtual QCoro::Task<std::optional<SecretString>> load(CustomAISecretReference reference) = 0;
    // Stores the value, updating the item or adding it.
    virtual QCoro::Task<> replace(SecretString value, CustomAISecretReference reference) = 0;
    // Removes the item; removing an absent item succeeds.
    virtual QCoro::Task<> remove(CustomAISecretReference reference) = 0;
};

} // namespace vantro
