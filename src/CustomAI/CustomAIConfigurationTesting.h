#pragma once

#include "CustomAI/CustomAIRuntimeConfiguration.h"
#include "CustomAI/CustomAITestScope.h"

#include <QCoro/QCoroTask>

#include <stop_token>

namespace vantro {

// Tries a drafted configuration against the live providers. Returns when every step of the
// scope worked and throws the first failure unchanged otherwise.
class CustomAIConfigurationTesting {
public:
    virtual ~CustomAIConfigurationTesting() = default;
    virtual QCoro::Task<> test(
        CustomAITestScope scope, CustomAIRuntimeConfiguration configuration, std::stop_token token)
        = 0;
};

} // namespace vantro
