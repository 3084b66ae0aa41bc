#pragma once

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <chrono>
#include <iosfwd>
#include <utility>

namespace vantro {

// One fully built request to a provider. Its headers carry the provider's credential, so it
// prints without header values or body.
struct CustomAIHTTPRequest {
    using Header = std::pair<QByteArray, QByteArray>;

    QByteArray method = "POST";
    QUrl url;
    QList<Header> headers; // in the order they are sent
    QByteArray body;
    // Longest wait for the next byte of the answer.
    std::chrono::milliseconds timeout { std::chrono::seconds(60) };

    // The value of the first header with this name (compared ignoring case), or an empty one.
    QByteArray header(QByteArrayView name) const;

    friend bool operator==(const CustomAIHTTPRequest&, const CustomAIHTTPRequest&) = default;
};

void PrintTo(const CustomAIHTTPRequest& request, std::ostream* stream);

} // namespace vantro
