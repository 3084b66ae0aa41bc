#pragma once

#include "Support/CodedError.h"

#include <QString>

namespace vantro {

// The identity of the running installation: stays the same across launches of one
// installed program and differs once the program is installed again.
class BundleInstallationIdentity {
public:
    enum class ErrorCode { unavailable };
    class Error : public CodedError<Error, ErrorCode> {
    public:
        using CodedError::CodedError;
        Error() noexcept
            : CodedError(Code::unavailable)
        {
        }
        static const char* describe(Code) noexcept { return "BundleInstallationIdentity.Error.unavailable"; }
    };

    // The running executable's canonical path with its device, inode and modification time:
    // installing the program again writes a new file. Throws unavailable when the executable
    // cannot be examined.
    static QString current();
};

} // namespace vantro
