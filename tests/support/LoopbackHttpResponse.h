#pragma once

#include <QByteArray>
#include <QList>

#include <chrono>
#include <utility>

namespace vantro {

// What a loopback HTTP server sends for one request, byte for byte, and how: pauses
// before or inside the bytes, and a dropped connection at any point.
//
//   LoopbackHttpResponse::status(200).header("Set-Cookie", "a=1").header("Set-Cookie", "b=2").body("{}")
//   LoopbackHttpResponse::status(200).body("abcdef").dropAfter(10)   // cut inside the head
//   LoopbackHttpResponse::dropConnection()                           // close, send nothing
class LoopbackHttpResponse {
public:
    using Header = std::pair<QByteArray, QByteArray>;

    // "HTTP/1.1 <code> <reason>" then the headers in the order given. Content-Length is added
    // last from the body unless a header of that name or Transfer-Encoding is given, or
    // withoutContentLength() asks for none (the body then ends when the connection closes).
    static LoopbackHttpResponse status(int code, QByteArray reason = {});
    // Exactly these bytes, nothing added.
    static LoopbackHttpResponse raw(QByteArray bytes);
    // Closes the connection without sending a byte.
    static LoopbackHttpResponse dropConnection();

    LoopbackHttpResponse& header(QByteArray name, QByteArray value);
    LoopbackHttpResponse& body(QByteArray body);
    LoopbackHttpResponse& withoutContentLength();
    // Waits this long after the request arrived before the first byte.
    LoopbackHttpResponse& delayBefore(std::chrono::milliseconds delay);
    // Sends the first `byteCount` bytes, waits, then goes on.
    LoopbackHttpResponse& pauseAfter(qsizetype byteCount, std::chrono::milliseconds delay);
    // Sends the first `byteCount` bytes, then closes the connection.
    LoopbackHttpResponse& dropAfter(qsizetype byteCount);
    // Closes the connection once everything is sent (implied by "Connection: close" and by
    // a body without a length).
    LoopbackHttpResponse& closeAfterResponse();

    // The bytes on the wire, and the size of the head (status line, headers, blank line).
    QByteArray bytes() const;
    qsizetype headSize() const;

    struct Step {
        enum class Kind { write, wait, close };
        Kind kind = Kind::write;
        QByteArray data;
        std::chrono::milliseconds delay {};
    };
    // The response as the server plays it, in order.
    QList<Step> steps() const;

private:
    struct Cut {
        qsizetype offset = 0;
        std::chrono::milliseconds delay {}; // pause here
        bool drop = false; // or close here
    };

    bool m_raw = false;
    QByteArray m_rawBytes;
    int m_code = 200;
    QByteArray m_reason;
    QList<Header> m_headers;
    QByteArray m_body;
    bool m_contentLength = true;
    bool m_closeAfter = false;
    std::chrono::milliseconds m_delayBefore {};
    QList<Cut> m_cuts;
};

} // namespace vantro
