#pragma once

#include <exception>

namespace vantro {

// The one error of the engine's dependency bundle: the token provider gave a token that
// is empty or holds white space.
class AppDependencyError : public std::exception {
public:
    enum class Code { invalidAccessToken };

    explicit AppDependencyError(Code code = Code::invalidAccessToken)
        : m_code(code)
    {
    }

    Code code() const { return m_code; }
    const char* what() const noexcept override { return "invalidAccessToken"; }

    friend bool operator==(const AppDependencyError& a, const AppDependencyError& b) { return a.m_code == b.m_code; }

private:
    Code m_code;
};

} // namespace vantro
