#pragma once

#include <optional>

namespace vantro {

// Throws what a service makes of the answers its operations share, so that each operation
// only matches the cases that are its own and sends every other case here:
//
//     switch (output.kind()) {
//     case Output::Case::ok: co_return convert(*output.ok());
//     case Output::Case::conflict: throw ...;
//     default: throwSharedCase(output, policy);
//     }
//
// `policy` gives the exception for each shared case an operation's output has:
// unauthorized(payload), forbidden(payload), tooManyRequests(payload),
// serviceUnavailable(payload), and otherwise(undocumentedStatus) for everything else (an
// undocumented status, or a documented one the operation left to the shared cases).
// A policy that leaves one of the first four out sends that case to otherwise() too.
template <typename Output, typename Policy>
[[noreturn]] void throwSharedCase(const Output& output, const Policy& policy)
{
    using Case = typename Output::Case;
    const Case kind = output.kind();
    if constexpr (requires {
                      Case::unauthorized;
                      policy.unauthorized(*output.unauthorized());
                  }) {
        if (kind == Case::unauthorized)
            throw policy.unauthorized(*output.unauthorized());
    }
    if constexpr (requires {
                      Case::forbidden;
                      policy.forbidden(*output.forbidden());
                  }) {
        if (kind == Case::forbidden)
            throw policy.forbidden(*output.forbidden());
    }
    if constexpr (requires {
                      Case::tooManyRequests;
                      policy.tooManyRequests(*output.tooManyRequests());
                  }) {
        if (kind == Case::tooManyRequests)
            throw policy.tooManyRequests(*output.tooManyRequests());
    }
    if constexpr (requires {
                      Case::serviceUnavailable;
                      policy.serviceUnavailable(*output.serviceUnavailable());
                  }) {
        if (kind == Case::serviceUnavailable)
            throw policy.serviceUnavailable(*output.serviceUnavailable());
    }
    std::optional<int> undocumentedStatus;
    if (kind == Case::undocumented)
        undocumentedStatus = output.undocumented()->statusCode;
    throw policy.otherwise(undocumentedStatus);
}

} // namespace vantro
