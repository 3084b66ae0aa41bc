/*
 * Translates each failure code to a string literal, so describing an error allocates nothing and
 * cannot throw.
 */
#include "CustomAI/CustomAISecretStoreError.h"

namespace vantro {

const char* CustomAISecretStoreError::describe(Code code) noexcept
{
    // There is no default case, so compilers can warn when a new code is not handled; an unlisted
    // number gets the bare class name.
    switch (code) {
    case Code::invalidValue:
        return "CustomAISecretStoreError.invalidValue";
    case Code::unreadableItem:
        return "CustomAISecretStoreError.unreadableItem";
    case Code::unavailable:
        return "CustomAISecretStoreError.unavailable";
    case Code::locked:
        return "CustomAISecretStoreError.locked";
    case Code::denied:
        return "CustomAISecretStoreError.denied";
    case Code::failed:
        return "CustomAISecretStoreError.failed";
    }
    return "CustomAISecretStoreError";
}

} // namespace vantro
