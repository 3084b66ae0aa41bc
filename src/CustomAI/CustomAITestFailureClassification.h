#pragma once

#include "CustomAI/CustomAITestScope.h"

#include <exception>

namespace vantro {

// Sorts the failure of a settings test into the category the user is shown.
class CustomAITestFailureClassification {
public:
    CustomAITestFailureClassification() = delete;
    static CustomAITestFailureCategory categorize(std::exception_ptr error);
};

} // namespace vantro
