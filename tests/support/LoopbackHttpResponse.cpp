/*
 * Records how a response should look and be sent, then turns it into an ordered list of write,
 * wait and close steps. The chained setters only store choices. The message is put together from
 * them on demand, and the step list cuts it at the stored offsets. Offsets count from the first
 * byte of the status line, and they are resolved only when the steps are built, so a cut may be
 * set before the headers or body it falls in.
 */
#include "support/LoopbackHttpResponse.h"

#include <algorithm>

namespace vantro {
namespace {

QByteArray standardReason(int code)
{
    switch (code) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 409:
        return "Conflict";
    case 413:
        return "Content Too Large";
    case 422:
        return "Unprocessable Content";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return "Status";
    }
}

bool isNamed(const LoopbackHttpResponse::Header& header, QByteArrayView name)
{
    return header.first.compare(name, Qt::CaseInsensitive) == 0;
}

} // namespace

LoopbackHttpResponse LoopbackHttpResponse::status(int code, QByteArray reason)
{
    LoopbackHttpResponse response;
    response.m_code = code;
    // Null, the default, asks for the standard text; an empty but non-null reason is sent as
    // given.
    response.m_reason = reason.isNull() ? standardReason(code) : std::move(reason);
    return response;
}

LoopbackHttpResponse LoopbackHttpResponse::raw(QByteArray bytes)
{
    LoopbackHttpResponse response;
    response.m_raw = true;
    response.m_rawBytes = std::move(bytes);
    return response;
}

LoopbackHttpResponse LoopbackHttpResponse::dropConnection()
{
    // With no bytes and a drop at 0, steps() yields a single close.
    return raw({}).dropAfter(0);
}

LoopbackHttpResponse& LoopbackHttpResponse::header(QByteArray name, QByteArray value)
{
    // Appends without replacing, so a repeated name goes out as separate header lines.
    m_headers.append({ std::move(name), std::move(value) });
    return *this;
}

LoopbackHttpResponse& LoopbackHttpResponse::body(QByteArray body)
{
    m_body = std::move(body);
    return *this;
}

LoopbackHttpResponse& LoopbackHttpResponse::withoutContentLength()
{
    m_contentLength = false;
    return *this;
}

LoopbackHttpResponse& LoopbackHttpResponse::delayBefore(std::chrono::milliseconds delay)
{
    m_delayBefore = delay;
    return *this;
}

LoopbackHttpResponse& LoopbackHttpResponse::pauseAfter(qsizetype byteCount, std::chrono::milliseconds delay)
{
    m_cuts.append({ byteCount, delay, false });
    return *this;
}

LoopbackHttpResponse& LoopbackHttpResponse::dropAfter(qsizetype byteCount)
{
    m_cuts.append({ byteCount, {}, true });
    return *this;
}

LoopbackHttpResponse& LoopbackHttpResponse::closeAfterResponse()
{
    m_closeAfter = true;
    return *this;
}

QByteArray LoopbackHttpResponse::bytes() const
{
    // Code, headers and body set on a raw response do not reach the wire.
    if (m_raw)
        return m_rawBytes;
    QByteArray out = "HTTP/1.1 " + QByteArray::number(m_code) + ' ' + m_reason + "\r\n";
    bool framed = false;
    for (const auto& header : m_headers) {
        out += header.first + ": " + header.second + "\r\n";
        framed = framed || isNamed(header, "Content-Length") || isNamed(header, "Transfer-Encoding");
    }
    if (m_contentLength && !framed)
        out += "Content-Length: " + QByteArray::number(m_body.size()) + "\r\n";
    out += "\r\n";
    out += m_body;
    return out;
}

qsizetype LoopbackHttpResponse::headSize() const
{
    const QByteArray all = bytes();
    const qsizetype end = all.indexOf("\r\n\r\n");
    // Raw bytes without a blank line count as head in full.
    return end < 0 ? all.size() : end + 4;
}

QList<LoopbackHttpResponse::Step> LoopbackHttpResponse::steps() const
{
    QList<Step> steps;
    if (m_delayBefore.count() > 0)
        steps.append({ Step::Kind::wait, {}, m_delayBefore });

    const QByteArray all = bytes();
    QList<Cut> cuts = m_cuts;
    // The stable sort keeps call order at equal offsets: pauseAfter(10) then dropAfter(10) waits
    // before closing, while the reverse order closes at once.
    std::stable_sort(
        cuts.begin(), cuts.end(), [](const Cut& a, const Cut& b) { return a.offset < b.offset; });
    qsizetype sent = 0;
    for (const Cut& cut : cuts) {
        // Keeps each cut between what is already sent and the end. For a 10-byte message with
        // pauses at 4 and 50, this writes 4 bytes, waits, writes the other 6, and waits again.
        const qsizetype offset = std::clamp<qsizetype>(cut.offset, sent, all.size());
        if (offset > sent)
            steps.append({ Step::Kind::write, all.mid(sent, offset - sent), {} });
        sent = offset;
        if (cut.drop) {
            steps.append({ Step::Kind::close, {}, {} });
            // A drop ends the list, so later cuts and the remaining bytes are left out.
            return steps;
        }
        steps.append({ Step::Kind::wait, {}, cut.delay });
    }
    if (sent < all.size())
        steps.append({ Step::Kind::write, all.mid(sent), {} });

    // Without a length the client can find the end of the body only by the connection closing. Raw
    // responses are exempt from that rule, and a "Connection: close" inside their bytes is not
    // looked at; they need closeAfterResponse() or a drop to close.
    const bool closes = m_closeAfter || (!m_raw && !m_contentLength)
        || std::ranges::any_of(m_headers, [](const Header& header) {
               return isNamed(header, "Connection") && header.second.trimmed().toLower() == "close";
           });
    if (closes)
        steps.append({ Step::Kind::close, {}, {} });
    return steps;
}

} // namespace vantro
