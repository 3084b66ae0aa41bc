/*
 * Composes the error's message once, during construction, from the operation, the cause and
 * whichever of status and coding path are present. what() then only hands out the stored bytes,
 * which lets it be noexcept.
 */
#include "API/ClientError.h"

namespace vantro {

ClientError::ClientError(QString operationID, Cause cause, std::optional<int> statusCode,
    JsonCodingPath codingPath, std::exception_ptr underlyingError)
    : m_operationID(std::move(operationID))
    , m_cause(cause)
    , m_statusCode(statusCode)
    , m_codingPath(std::move(codingPath))
    , m_underlyingError(std::move(underlyingError))
{
    // Reads the members, because the parameters have been moved from by now. With operation "op",
    // a failed transport and no status or path, the text is "op: transport failed"; status 200
    // would add " (status 200)".
    QString text = m_operationID + QStringLiteral(": ") + causeName(m_cause);
    if (m_statusCode)
        text += QStringLiteral(" (status %1)").arg(*m_statusCode);
    if (!m_codingPath.isEmpty())
        text += QStringLiteral(" at ") + jsonCodingPathDescription(m_codingPath);
    m_what = text.toUtf8();
}

const char* ClientError::what() const noexcept
{
    // The pointer stays valid only while this error object lives unchanged.
    return m_what.constData();
}

QString ClientError::causeName(Cause cause)
{
    switch (cause) {
    case Cause::requestBuildingFailed:
        return QStringLiteral("request building failed");
    case Cause::middlewareFailed:
        return QStringLiteral("a middleware failed");
    case Cause::transportFailed:
        return QStringLiteral("transport failed");
    case Cause::unexpectedContentType:
        return QStringLiteral("unexpected content type, expected application/json");
    case Cause::missingResponseBody:
        return QStringLiteral("missing response body");
    case Cause::headerDecodingFailed:
        return QStringLiteral("header decoding failed");
    case Cause::bodyDecodingFailed:
        return QStringLiteral("body decoding failed");
    }
    // Reached only by a value outside the listed causes.
    return QStringLiteral("unknown cause");
}

} // namespace vantro
