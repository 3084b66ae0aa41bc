#pragma once

#include "Support/CodedError.h"

namespace vantro {

enum class AppDependencyErrorCode { invalidAccessToken };

// The one error of the engine's dependency bundle: the token provider gave a token that
// is empty or holds white space.
class AppDependencyError : public CodedError<AppDependencyError, AppDependencyErrorCode> {
public:
    using CodedError::CodedError;
    AppDependencyError() noexcept
        : CodedError(Code::invalidAccessToken)
    {
    }

    static const char* describe(Code) noexcept { return "invalidAccessToken"; }
};

} // namespace vantro
