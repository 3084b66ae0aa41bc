#pragma once

#include "API/HttpFields.h"

#include <QByteArray>
#include <QUrl>

namespace vantro {

// One request of the API client before it is sent: the method, the rendered path (already
// percent-encoded, relative to the base address, no query) and the header fields. The
// transport supplies scheme and authority from the base address.
struct HttpRequest {
    QByteArray method;
    QByteArray path;
    HttpFields headerFields;

    // The base address with the path appended to its path (without doubling a "/" between
    // them), no query and no fragment. The path's escapes reach the wire as written.
    QUrl url(const QUrl& baseURL) const;

    bool operator==(const HttpRequest&) const = default;
};

} // namespace vantro
