#pragma once

#include <exception>

namespace vantro {

// A failure of the secret store. A missing item is not one. Carries nothing but its code: no
// key, no label, no secret.
class SecretStoreError : public std::exception {
public:
    enum class Code {
        // The store answered, but not with a secret value.
        unexpectedData,
        // No store could be reached.
        unavailable,
        // The item or its collection is locked and was not unlocked: the unlock prompt was
        // dismissed, could not be shown, or went unanswered until the deadline.
        locked,
        // The store refused access.
        denied,
        // Any other failure of the store.
        failed,
    };

    explicit SecretStoreError(Code code) noexcept
        : m_code(code)
    {
    }

    Code code() const noexcept { return m_code; }
    const char* what() const noexcept override;

    friend bool operator==(const SecretStoreError& a, const SecretStoreError& b) noexcept
    {
        return a.m_code == b.m_code;
    }

private:
    Code m_code;
};

} // namespace vantro
