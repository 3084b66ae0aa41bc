#pragma once

#include <exception>

namespace vantro {

// Thrown by a cancelled asynchronous operation. Every layer lets it pass unchanged, so
// callers can tell "the user or the owner stopped this" from a real failure.
class CancellationError : public std::exception {
public:
    const char* what() const noexcept override;
};

} // namespace vantro
