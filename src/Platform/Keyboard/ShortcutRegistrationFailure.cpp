/*
 * Gives a registration failure's enumerator name as a string literal, which callers must not free.
 */
#include "Platform/Keyboard/ShortcutRegistrationFailure.h"

namespace vantro {

const char* debugName(ShortcutRegistrationFailure failure)
{
    switch (failure) {
    case ShortcutRegistrationFailure::conflict:
        return "conflict";
    case ShortcutRegistrationFailure::unavailable:
        return "unavailable";
    case ShortcutRegistrationFailure::unsupported:
        return "unsupported";
    }
    // Reached only by a value that matches no enumerator.
    return "?";
}

} // namespace vantro
