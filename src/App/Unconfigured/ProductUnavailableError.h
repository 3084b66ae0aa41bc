#pragma once

#include "Authentication/AuthenticationServiceError.h"

namespace vantro {

// What every placeholder of a build without a service configuration fails with. The
// placeholders call these from inside their coroutines, so the error reaches the caller
// when it awaits, as a real service's would.
[[noreturn]] inline void throwProductServiceUnavailable()
{
    throw AuthenticationServiceError::serviceUnavailable();
}

[[noreturn]] inline void throwProductProtocolViolation()
{
    throw AuthenticationServiceError(AuthenticationServiceError::Code::protocolViolation);
}

} // namespace vantro
