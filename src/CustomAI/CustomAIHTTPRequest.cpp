/*
 * Looks up a request's headers by name and prints a request with its query, header values and body
 * contents left out.
 */
#include "CustomAI/CustomAIHTTPRequest.h"

#include <ostream>

namespace vantro {

QByteArray CustomAIHTTPRequest::header(QByteArrayView name) const
{
    for (const Header& header : headers) {
        if (name.compare(header.first, Qt::CaseInsensitive) == 0)
            return header.second;
    }
    // A missing header and one sent with an empty value look the same to the caller.
    return {};
}

void PrintTo(const CustomAIHTTPRequest& request, std::ostream* stream)
{
    *stream << "CustomAIHTTPRequest(" << request.method.toStdString() << ' '
            << request.url.toString(QUrl::RemoveQuery).toStdString() << ", headers:";
    for (const auto& header : request.headers)
        *stream << ' ' << header.first.toStdString() << "=(redacted)";
    *stream << ", body: " << request.body.size() << " bytes)";
}

} // namespace vantro
