#pragma once

#include <QString>

#include <exception>

namespace vantro {

// The identity of the running installation: stays the same across launches of one
// installed program and differs once the program is installed again.
class BundleInstallationIdentity {
public:
    class Error : public std::exception {
    public:
        enum class Code { unavailable };
        explicit Error(Code code = Code::unavailable)
            : m_code(code)
        {
        }
        Code code() const { return m_code; }
        const char* what() const noexcept override { return "BundleInstallationIdentity.Error.unavailable"; }
        friend bool operator==(const Error& a, const Error& b) { return a.m_code == b.m_code; }

    private:
        Code m_code;
    };

    // The running executable's canonical path with its device, inode and modification time:
    // installing the program again writes a new file. Throws unavailable when the executable
    // cannot be examined.
    static QString current();
};

} // namespace vantro
