/*
 * Maps an availability to its enumerator's name, as a static string the caller must not free.
 */
#include "Domain/DictationAvailability.h"

namespace vantro {

const char* debugName(DictationAvailability availability)
{
    switch (availability) {
    case DictationAvailability::authenticationRequired:
        return "authenticationRequired";
    case DictationAvailability::sessionReplaced:
        return "sessionReplaced";
    case DictationAvailability::sessionExpired:
        return "sessionExpired";
    case DictationAvailability::accountDisabled:
        return "accountDisabled";
    case DictationAvailability::prerequisitesMissing:
        return "prerequisitesMissing";
    }
    // Reached only by a value outside the enum; without a default, compilers can warn about a
    // forgotten case.
    return "?";
}

} // namespace vantro
