/*
 * Maps each store error code to a string literal, so the pointer stays valid without allocation; a
 * value outside the enumerators gets the bare class name.
 */
#include "CustomAI/CustomAIConfigurationStoreError.h"

namespace vantro {

const char* CustomAIConfigurationStoreError::describe(Code code) noexcept
{
    switch (code) {
    case Code::invalidConfiguration:
        return "CustomAIConfigurationStoreError.invalidConfiguration";
    case Code::oversizedConfiguration:
        return "CustomAIConfigurationStoreError.oversizedConfiguration";
    case Code::encodingFailed:
        return "CustomAIConfigurationStoreError.encodingFailed";
    }
    return "CustomAIConfigurationStoreError";
}

} // namespace vantro
