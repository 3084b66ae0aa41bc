#pragma once

#include <exception>

namespace vantro {

// A failure of the platform underneath the prompt loader: the manifest resource exists but
// cannot be read, or its bytes are not JSON. Carries the Qt error code and nothing else.
class PromptManifestReadError : public std::exception {
public:
    enum class Kind {
        unreadable, // code: QFileDevice::FileError
        malformedJson, // code: QJsonParseError::ParseError
    };

    PromptManifestReadError(Kind kind, int code) noexcept
        : m_kind(kind)
        , m_code(code)
    {
    }

    Kind kind() const noexcept { return m_kind; }
    int code() const noexcept { return m_code; }
    const char* what() const noexcept override;

private:
    Kind m_kind;
    int m_code;
};

} // namespace vantro
