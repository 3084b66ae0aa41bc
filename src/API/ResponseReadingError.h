#pragma once

#include "API/ClientError.h"

#include <exception>

namespace vantro {

// Raised while a documented response is read; the client turns it into a ClientError that
// adds the operation and the status.
class ResponseReadingError : public std::exception {
public:
    ResponseReadingError(
        ClientError::Cause cause, JsonCodingPath codingPath, std::exception_ptr underlyingError)
        : m_cause(cause)
        , m_codingPath(std::move(codingPath))
        , m_underlyingError(std::move(underlyingError))
    {
    }

    ClientError::Cause cause() const { return m_cause; }
    const JsonCodingPath& codingPath() const { return m_codingPath; }
    const std::exception_ptr& underlyingError() const { return m_underlyingError; }

    const char* what() const noexcept override { return "the response could not be read"; }

private:
    ClientError::Cause m_cause;
    JsonCodingPath m_codingPath;
    std::exception_ptr m_underlyingError;
};

} // namespace vantro
