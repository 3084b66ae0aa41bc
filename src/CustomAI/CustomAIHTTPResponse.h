#pragma once

#include <QByteArray>
#include <QString>

#include <map>

namespace vantro {

// A provider's answer as the transport received it: the status, not judged; every header
// whose name and value are both non-empty, the name lower-cased (a later header of the same
// name replaces an earlier one); the whole body, at most the requested maximum.
struct CustomAIHTTPResponse {
    int statusCode = 0;
    std::map<QString, QString> headers;
    QByteArray body;

    friend bool operator==(const CustomAIHTTPResponse&, const CustomAIHTTPResponse&) = default;
};

} // namespace vantro
