/*
 * Gives a secure file failure its fixed message, a string literal, so the returned pointer
 * outlives the exception.
 */
#include "Support/SecureFileError.h"

namespace vantro {

const char* SecureFileError::what() const noexcept
{
    switch (m_kind) {
    case Kind::unsafePath:
        return "unsafe path";
    case Kind::oversized:
        return "file exceeds its size limit";
    case Kind::systemError:
        return "file system call failed";
    }
    return "file operation failed";
}

} // namespace vantro
