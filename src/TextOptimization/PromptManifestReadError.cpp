/*
 * Chooses between two literal messages; a kind other than unreadable is described as not being
 * JSON.
 */
#include "TextOptimization/PromptManifestReadError.h"

namespace vantro {

const char* PromptManifestReadError::what() const noexcept
{
    return m_kind == Kind::unreadable ? "the prompt manifest cannot be read"
                                      : "the prompt manifest is not JSON";
}

} // namespace vantro
