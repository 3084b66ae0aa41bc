/*
 * Gives each kind a fixed message; being string literals, they need no allocation and stay valid
 * after the exception is gone.
 */
#include "TextOptimization/BuiltInTextOptimizationPromptError.h"

namespace vantro {

const char* BuiltInTextOptimizationPromptError::what() const noexcept
{
    switch (m_kind) {
    case Kind::invalidManifest:
        return "the built-in prompt manifest is not the approved prompt";
    case Kind::missingResource:
        return "the built-in prompt manifest is missing";
    }
    return "built-in prompt error";
}

} // namespace vantro
