#pragma once

#include <exception>

namespace vantro {

// The detail of an error that carries nothing but its code.
struct NoErrorDetail {
    friend bool operator==(NoErrorDetail, NoErrorDetail) noexcept = default;
};

// The one shape of the project's error types: an exception that carries a closed code and
// nothing else, so no message can leak a resource name, a secret or text a server sent.
//
//   enum class SecretStoreErrorCode { unavailable, locked };
//   class SecretStoreError : public CodedError<SecretStoreError, SecretStoreErrorCode> {
//   public:
//       using CodedError::CodedError;
//       static const char* describe(Code code) noexcept; // fixed text per code
//   };
//
// Each error stays a type of its own (catch clauses name the component's vocabulary); the code
// is reached as `error.code()` and spelled `SecretStoreError::Code::locked`.
//
// An error whose callers act on a number that comes with the code (seconds to wait, an errno
// value, an entry index) names its type as `DetailType`; it takes part in equality and stays
// out of what(). The derived error exposes it under a name that says what it is.
template <typename Derived, typename CodeType, typename DetailType = NoErrorDetail>
class CodedError : public std::exception {
public:
    using Code = CodeType;
    using Detail = DetailType;

    explicit CodedError(Code code, Detail detail = {}) noexcept
        : m_code(code)
        , m_detail(detail)
    {
    }

    Code code() const noexcept { return m_code; }
    const char* what() const noexcept override { return Derived::describe(m_code); }

    friend bool operator==(const Derived& lhs, const Derived& rhs) noexcept
    {
        const CodedError& left = lhs;
        const CodedError& right = rhs;
        return left.m_code == right.m_code && left.m_detail == right.m_detail;
    }

protected:
    const Detail& detail() const noexcept { return m_detail; }

private:
    Code m_code;
    [[no_unique_address]] Detail m_detail;
};

} // namespace vantro
