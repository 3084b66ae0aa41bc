#pragma once

#include "Support/CodedError.h"
#include "Support/JsonCodingKey.h"

#include <QString>

#include <exception>
#include <optional>

namespace vantro {

enum class ClientErrorCode {
    requestBuildingFailed, // a path parameter, header value or body could not be encoded
    middlewareFailed, // a middleware threw
    transportFailed, // no response: network failure, time-out, refused body
    unexpectedContentType, // a documented status whose media type is not JSON
    missingResponseBody, // a documented status that needs a body came without one
    headerDecodingFailed, // a declared header field was malformed
    bodyDecodingFailed, // the body is not JSON or breaks its schema
};

// What a ClientError knows besides its code.
struct ClientErrorDetail {
    QString operationID;
    std::optional<int> statusCode;
    JsonCodingPath codingPath;
    std::exception_ptr underlyingError;

    friend bool operator==(const ClientErrorDetail&, const ClientErrorDetail&) = default;
};

// The failure of one API operation call when no output case could be produced. It names
// the operation, the code of the cause, the status of the response (when one arrived) and,
// for a header or body that failed to decode, where; it never carries a header value or body
// text, and what() is the code's fixed text. The underlying error (a transport's error, a
// middleware's error, the JSON decoding failure) stays reachable for callers that look
// through it.
//
// A response reader throws it without an operation and a status; the call runner adds both.
// A cancelled call throws CancellationError itself, never a ClientError.
class ClientError : public CodedError<ClientError, ClientErrorCode, ClientErrorDetail> {
public:
    ClientError(QString operationID, Code code, std::optional<int> statusCode, JsonCodingPath codingPath,
        std::exception_ptr underlyingError) noexcept
        : CodedError(
            code, { std::move(operationID), statusCode, std::move(codingPath), std::move(underlyingError) })
    {
    }

    const QString& operationID() const noexcept { return detail().operationID; }
    std::optional<int> statusCode() const noexcept { return detail().statusCode; }
    // For header failures the header's name; for body failures the keys and indices down
    // to the failing value.
    const JsonCodingPath& codingPath() const noexcept { return detail().codingPath; }
    const std::exception_ptr& underlyingError() const noexcept { return detail().underlyingError; }

    static const char* describe(Code code) noexcept
    {
        switch (code) {
        case Code::requestBuildingFailed:
            return "request building failed";
        case Code::middlewareFailed:
            return "a middleware failed";
        case Code::transportFailed:
            return "transport failed";
        case Code::unexpectedContentType:
            return "unexpected content type, expected application/json";
        case Code::missingResponseBody:
            return "missing response body";
        case Code::headerDecodingFailed:
            return "header decoding failed";
        case Code::bodyDecodingFailed:
            return "body decoding failed";
        }
        return "unknown cause";
    }
};

} // namespace vantro
