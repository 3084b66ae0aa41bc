#pragma once

#include "API/APIClientConfiguration.h"
#include "API/ClientError.h"
#include "API/HttpResponse.h"
#include "API/SchemaCoding.h"
#include "API/UndocumentedPayload.h"

#include <QString>

#include <optional>

namespace vantro {

// Reads the parts of one documented response, in the order a response reader calls them:
// the declared header fields ("Cache-Control" before "Retry-After"), then the body. Every
// failure throws ClientError without an operation or a status; the call runner adds both.
class APIResponseReader {
public:
    APIResponseReader(const HttpResponse& response, const APIClientConfiguration& configuration)
        : m_response(response)
        , m_configuration(configuration)
    {
    }

    int statusCode() const { return m_response.statusCode; }
    // For a status the operation does not document: the fields and the body, unread.
    UndocumentedPayload undocumentedPayload() const { return { m_response.headerFields, m_response.body }; }

    // "Cache-Control": absent gives nothing; the text must be exactly "no-store".
    template <SchemaEnum CacheControlPayload> std::optional<CacheControlPayload> cacheControl() const
    {
        const auto text = headerText(m_response.headerFields, cacheControlName);
        if (!text)
            return std::nullopt;
        if (const auto value = fromRawValue<CacheControlPayload>(QStringView(*text)))
            return value;
        throw headerFailure(cacheControlName, "Cache-Control must be exactly no-store.");
    }

    // "Retry-After": absent gives nothing; the text must be a base-10 integer with an
    // optional sign, in the signed 64-bit range.
    std::optional<qint64> retryAfter() const;

    // The body as the schema, after the media type check. Throws for a media type other than
    // JSON (the body is then not read), a missing body, and any decoding failure.
    template <Schema S> S body() const
    {
        requireJsonBody();
        try {
            return S::decode(decoder());
        } catch (const JsonDecodingError& error) {
            throw readingFailure(
                ClientError::Code::bodyDecodingFailed, error.codingPath(), std::current_exception());
        }
    }

    // The header field's values joined with ", " and percent-decoded ("+" stays "+"); a text
    // whose escapes do not decode to UTF-8 is the empty text. Nothing when absent.
    static std::optional<QString> headerText(const HttpFields& fields, QByteArrayView name);
    // Whether a "Content-Type" value (or its absence) lets the body be read as JSON.
    static bool acceptsAsJson(const std::optional<QByteArray>& contentType);

    static constexpr QByteArrayView cacheControlName = "Cache-Control";
    static constexpr QByteArrayView retryAfterName = "Retry-After";

private:
    void requireJsonBody() const;
    JsonDecoder decoder() const;
    static ClientError readingFailure(
        ClientError::Code code, JsonCodingPath codingPath, std::exception_ptr underlyingError);
    static ClientError headerFailure(QByteArrayView name, const char* description);

    const HttpResponse& m_response;
    const APIClientConfiguration& m_configuration;
};

} // namespace vantro
