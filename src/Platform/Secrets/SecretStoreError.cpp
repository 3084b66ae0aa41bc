/*
 * Maps a failure's code to a string literal, so what() allocates nothing and its text stays valid
 * for good; a value without a case gives the bare type name.
 */
#include "Platform/Secrets/SecretStoreError.h"

namespace vantro {

const char* SecretStoreError::what() const noexcept
{
    switch (m_code) {
    case Code::unexpectedData:
        return "SecretStoreError.unexpectedData";
    case Code::unavailable:
        return "SecretStoreError.unavailable";
    case Code::locked:
        return "SecretStoreError.locked";
    case Code::denied:
        return "SecretStoreError.denied";
    case Code::failed:
        return "SecretStoreError.failed";
    }
    return "SecretStoreError";
}

} // namespace vantro
