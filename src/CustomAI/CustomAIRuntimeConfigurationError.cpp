/*
 * Maps each code to a fixed name without the missing field's details; the last return serves a
 * value outside the enumeration.
 */
#include "CustomAI/CustomAIRuntimeConfigurationError.h"

namespace vantro {

const char* CustomAIRuntimeConfigurationError::describe(Code code) noexcept
{
    switch (code) {
    case Code::missingRequiredField:
        return "CustomAIRuntimeConfigurationError.missingRequiredField";
    case Code::invalidConfiguration:
        return "CustomAIRuntimeConfigurationError.invalidConfiguration";
    }
    return "CustomAIRuntimeConfigurationError";
}

} // namespace vantro
