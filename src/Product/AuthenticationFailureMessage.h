#pragma once

#include "Product/ProductMessage.h"

#include <exception>

namespace vantro {

class AuthenticationServiceError;

// The message for a failed session restore, sign-in or installation, in both languages.
class AuthenticationFailureMessage final {
public:
    AuthenticationFailureMessage() = delete;

    static ProductMessage forFailure(const std::exception_ptr& error);
    // The credential store could not keep a session because there is no keyring, or it stayed
    // locked: no later attempt succeeds until the user repairs it.
    static bool isKeyringUnavailable(const std::exception_ptr& error);
    // The credential store could not keep a session because the desktop has no keyring and the
    // user did not make one when asked: the user's choice, not a fault, and the next attempt
    // asks again.
    static bool isKeyringNeeded(const std::exception_ptr& error);

private:
    static ProductMessage forServiceError(const AuthenticationServiceError& error);
};

} // namespace vantro
