#pragma once

#include <exception>

namespace vantro {

// The failure of a secure file operation. The kind is a closed set; a system call failure
// keeps its errno value and nothing else (no path, no content).
class SecureFileError : public std::exception {
public:
    enum class Kind {
        // The path or a name is unacceptable, a directory on the way is a symbolic link or
        // not a directory, or the entry exists and is not a regular file.
        unsafePath,
        // The file, or what was read of it, exceeds the caller's byte limit, or the limit
        // is negative.
        oversized,
        // A system call failed; systemErrorCode() holds its errno.
        systemError,
    };

    static SecureFileError unsafePath() { return SecureFileError(Kind::unsafePath, 0); }
    static SecureFileError oversized() { return SecureFileError(Kind::oversized, 0); }
    static SecureFileError system(int errorCode) { return SecureFileError(Kind::systemError, errorCode); }

    Kind kind() const noexcept { return m_kind; }
    // The errno value for systemError, 0 otherwise.
    int systemErrorCode() const noexcept { return m_errorCode; }

    const char* what() const noexcept override;

    friend bool operator==(const SecureFileError& lhs, const SecureFileError& rhs) noexcept
    {
        return lhs.m_kind == rhs.m_kind && lhs.m_errorCode == rhs.m_errorCode;
    }

private:
    SecureFileError(Kind kind, int errorCode) noexcept
        : m_kind(kind)
        , m_errorCode(errorCode)
    {
    }

    Kind m_kind;
    int m_errorCode;
};

} // namespace vantro
