#pragma once

#include "Support/CodedError.h"

namespace vantro {

enum class SecureFileErrorCode {
    // The path or a name is unacceptable, a directory on the way is a symbolic link or
    // not a directory, or the entry exists and is not a regular file.
    unsafePath,
    // The file, or what was read of it, exceeds the caller's byte limit, or the limit
    // is negative.
    oversized,
    // A system call failed; systemErrorCode() holds its errno.
    systemError,
};

// The failure of a secure file operation. The code is a closed set; a system call failure
// keeps its errno value and nothing else (no path, no content).
class SecureFileError : public CodedError<SecureFileError, SecureFileErrorCode, int> {
public:
    static SecureFileError unsafePath() noexcept { return SecureFileError(Code::unsafePath, 0); }
    static SecureFileError oversized() noexcept { return SecureFileError(Code::oversized, 0); }
    static SecureFileError system(int errorCode) noexcept
    {
        return SecureFileError(Code::systemError, errorCode);
    }

    // The errno value for systemError, 0 otherwise.
    int systemErrorCode() const noexcept { return detail(); }

    static const char* describe(Code code) noexcept
    {
        switch (code) {
        case Code::unsafePath:
            return "unsafe path";
        case Code::oversized:
            return "file exceeds its size limit";
        case Code::systemError:
            return "file system call failed";
        }
        return "file operation failed";
    }

private:
    SecureFileError(Code code, int errorCode) noexcept
        : CodedError(code, errorCode)
    {
    }
};

} // namespace vantro
