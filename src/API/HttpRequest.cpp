/*
 * Joins a base address and a request path in encoded form: base path "/api/" and "/v1/x" give
 * "/api/v1/x".
 */
#include "API/HttpRequest.h"

namespace vantro {

QUrl HttpRequest::url(const QUrl& baseURL) const
{
    QByteArray basePath = baseURL.path(QUrl::FullyEncoded).toUtf8();
    if (basePath.endsWith('/') && path.startsWith('/'))
        basePath.chop(1);
    QUrl result = baseURL.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment);
    result.setPath(QString::fromLatin1(basePath + path), QUrl::StrictMode);
    return result;
}

} // namespace vantro
