#pragma once

#include "Support/JsonCodingKey.h"

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>

namespace vantro {

// The failure of one API operation call when no output case could be produced. It names
// the operation, the kind of cause, the status of the response (when one arrived) and, for
// a header or body that failed to decode, where; it never carries a header value or body
// text. The underlying error (a transport's error, a middleware's error, the JSON decoding
// failure) stays reachable for callers that look through it.
//
// A cancelled call throws CancellationError itself, never a ClientError.
class ClientError : public std::exception {
public:
    enum class Cause {
        requestBuildingFailed, // a path parameter, header value or body could not be encoded
        middlewareFailed, // a middleware threw
        transportFailed, // no response: network failure, time-out, refused body
        unexpectedContentType, // a documented status whose media type is not JSON
        missingResponseBody, // a documented status that needs a body came without one
        headerDecodingFailed, // a declared header field was malformed
        bodyDecodingFailed, // the body is not JSON or breaks its schema
    };

    ClientError(QString operationID, Cause cause, std::optional<int> statusCode, JsonCodingPath codingPath,
        std::exception_ptr underlyingError);

    const QString& operationID() const { return m_operationID; }
    Cause cause() const { return m_cause; }
    std::optional<int> statusCode() const { return m_statusCode; }
    // For header failures the header's name; for body failures the keys and indices down
    // to the failing value.
    const JsonCodingPath& codingPath() const { return m_codingPath; }
    const std::exception_ptr& underlyingError() const { return m_underlyingError; }

    // "<operationID>: <cause>[ (status N)][ at <path>]", where a key of the path that the
    // response chose (not one the schema names) shows as "(data key)".
    const char* what() const noexcept override;

    static QString causeName(Cause cause);

private:
    QString m_operationID;
    Cause m_cause;
    std::optional<int> m_statusCode;
    JsonCodingPath m_codingPath;
    std::exception_ptr m_underlyingError;
    QByteArray m_what;
};

} // namespace vantro
