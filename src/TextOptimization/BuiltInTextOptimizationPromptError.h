#pragma once

#include <exception>

namespace vantro {

// Why the built-in prompt cannot be used.
class BuiltInTextOptimizationPromptError : public std::exception {
public:
    enum class Kind {
        invalidManifest, // the manifest is not the approved prompt
        missingResource, // the manifest is not among the application's resources
    };

    explicit BuiltInTextOptimizationPromptError(Kind kind) noexcept
        : m_kind(kind)
    {
    }

    Kind kind() const noexcept { return m_kind; }
    const char* what() const noexcept override;

    friend bool operator==(
        const BuiltInTextOptimizationPromptError& lhs, const BuiltInTextOptimizationPromptError& rhs) noexcept
    {
        return lhs.m_kind == rhs.m_kind;
    }

private:
    Kind m_kind;
};

} // namespace vantro
