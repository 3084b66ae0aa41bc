#pragma once

#include <exception>

namespace vantro {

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
template <typename Derived, typename CodeType> class CodedError : public std::exception {
public:
    using Code = CodeType;

    explicit CodedError(Code code) noexcept
        : m_code(code)
    {
    }

    Code code() const noexcept { return m_code; }
    const char* what() const noexcept override { return Derived::describe(m_code); }

    friend bool operator==(const Derived& lhs, const Derived& rhs) noexcept
    {
        return lhs.code() == rhs.code();
    }

private:
    Code m_code;
};

} // namespace vantro
