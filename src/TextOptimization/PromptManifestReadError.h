#pragma once

#include "Support/CodedError.h"

namespace vantro {

enum class PromptManifestReadErrorCode {
    unreadable, // the resource exists but cannot be read
    malformedJson, // its bytes are not JSON
};

// A failure of the platform underneath the prompt loader: the manifest resource exists but
// cannot be read, or its bytes are not JSON.
class PromptManifestReadError : public CodedError<PromptManifestReadError, PromptManifestReadErrorCode> {
public:
    using CodedError::CodedError;

    static const char* describe(Code code) noexcept
    {
        return code == Code::unreadable ? "the prompt manifest cannot be read"
                                        : "the prompt manifest is not JSON";
    }
};

} // namespace vantro
