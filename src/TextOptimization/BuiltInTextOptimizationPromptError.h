#pragma once

#include "Support/CodedError.h"

namespace vantro {

enum class BuiltInTextOptimizationPromptErrorCode {
    invalidManifest, // the manifest is not the approved prompt
    missingResource, // the manifest is not among the application's resources
};

// Why the built-in prompt cannot be used.
class BuiltInTextOptimizationPromptError
    : public CodedError<BuiltInTextOptimizationPromptError, BuiltInTextOptimizationPromptErrorCode> {
public:
    using CodedError::CodedError;

    static const char* describe(Code code) noexcept
    {
        switch (code) {
        case Code::invalidManifest:
            return "the built-in prompt manifest is not the approved prompt";
        case Code::missingResource:
            return "the built-in prompt manifest is missing";
        }
        return "built-in prompt error";
    }
};

} // namespace vantro
