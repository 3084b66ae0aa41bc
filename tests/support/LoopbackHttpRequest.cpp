/*
 * Turns a buffer of received bytes into HTTP/1.x requests and answers lookups on the result. The
 * parser finds the end of the head, splits the request line and headers, then takes the body by
 * chunked coding or by Content-Length. Only when the whole request is present does it cut those
 * bytes off the buffer; any other outcome leaves the buffer and the caller's request untouched, so
 * the same call can be repeated when more data has come in.
 */
#include "support/LoopbackHttpRequest.h"

#include <ostream>

namespace vantro {
namespace {

// Far beyond any request a test sends; a client that never ends its head is broken.
constexpr qsizetype maximumHeadSize = 64 * 1024;

bool equalsIgnoringCase(QByteArrayView a, QByteArrayView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Decodes a chunked body starting at `from`; returns the offset just past it, -1 while
// incomplete, -2 when malformed.
qsizetype decodeChunked(const QByteArray& buffer, qsizetype from, QByteArray& body)
{
    // Decoding starts over from `from` on each call. `body` may already hold some chunks when -1
    // or -2 comes back, so the caller has to discard it then.
    qsizetype position = from;
    while (true) {
        const qsizetype lineEnd = buffer.indexOf("\r\n", position);
        if (lineEnd < 0)
            return -1;
        // A size line such as "1a;name=x" loses its extension and is read as hexadecimal, giving
        // 26.
        QByteArray sizeText = buffer.mid(position, lineEnd - position);
        if (const qsizetype extension = sizeText.indexOf(';'); extension >= 0)
            sizeText.truncate(extension);
        bool ok = false;
        const qsizetype size = sizeText.trimmed().toLongLong(&ok, 16);
        if (!ok || size < 0)
            return -2;
        position = lineEnd + 2;
        // For "0\r\n\r\n" the position now stands on the second line break, which counts as the
        // empty line and ends the body.
        if (size == 0) {
            // Trailers, if any, then the empty line.
            while (true) {
                const qsizetype end = buffer.indexOf("\r\n", position);
                if (end < 0)
                    return -1;
                const bool empty = end == position;
                position = end + 2;
                if (empty)
                    return position;
            }
        }
        // The chunk is taken only together with its closing line break: for "5\r\nhello\r\n" at
        // offset 0, position is 3 and 3 + 5 + 2 = 10 bytes are needed.
        if (buffer.size() < position + size + 2)
            return -1;
        body.append(buffer.constData() + position, size);
        position += size;
        if (buffer.mid(position, 2) != "\r\n")
            return -2;
        position += 2;
    }
}

} // namespace

QByteArray LoopbackHttpRequest::header(QByteArrayView name) const
{
    for (const auto& [headerName, value] : headers) {
        if (equalsIgnoringCase(headerName, name))
            return value;
    }
    return {};
}

QList<QByteArray> LoopbackHttpRequest::headerValues(QByteArrayView name) const
{
    QList<QByteArray> values;
    for (const auto& [headerName, value] : headers) {
        if (equalsIgnoringCase(headerName, name))
            values.append(value);
    }
    return values;
}

// Tells a header sent with an empty value from an absent one, which header() cannot.
bool LoopbackHttpRequest::hasHeader(QByteArrayView name) const
{
    for (const auto& header : headers) {
        if (equalsIgnoringCase(header.first, name))
            return true;
    }
    return false;
}

QString LoopbackHttpRequest::path() const
{
    const qsizetype question = target.indexOf('?');
    // Percent escapes stay as they were sent.
    return QString::fromLatin1(question < 0 ? target : target.left(question));
}

QUrlQuery LoopbackHttpRequest::query() const
{
    const qsizetype question = target.indexOf('?');
    return question < 0 ? QUrlQuery() : QUrlQuery(QString::fromLatin1(target.mid(question + 1)));
}

LoopbackHttpRequest::ParseStatus LoopbackHttpRequest::parse(QByteArray& buffer, LoopbackHttpRequest& request)
{
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    // A buffer of exactly 65536 bytes without the end of a head still waits for more; one byte
    // more makes it malformed.
    if (headEnd < 0)
        return buffer.size() > maximumHeadSize ? ParseStatus::malformed : ParseStatus::incomplete;

    LoopbackHttpRequest parsed;
    // Splitting at '\n' leaves a '\r' on each line except the last, whose line break lies outside
    // the part taken, so the '\r' is removed only where there is one.
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> requestLine
        = lines.first().chopped(lines.first().endsWith('\r') ? 1 : 0).split(' ');
    // A doubled space yields an empty fourth part and is refused here.
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1."))
        return ParseStatus::malformed;
    parsed.method = requestLine[0];
    parsed.target = requestLine[1];
    parsed.version = requestLine[2];
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r'))
            line.chop(1);
        const qsizetype colon = line.indexOf(':');
        // Catches both a missing colon (-1) and an empty name (0).
        if (colon <= 0)
            return ParseStatus::malformed;
        parsed.headers.append({ line.left(colon), line.mid(colon + 1).trimmed() });
    }

    const qsizetype bodyStart = headEnd + 4;
    qsizetype end = bodyStart;
    // Chunked coding wins over a Content-Length sent with it. With neither header the body is
    // empty and the request ends with its head.
    if (parsed.header("Transfer-Encoding").toLower().contains("chunked")) {
        end = decodeChunked(buffer, bodyStart, parsed.body);
        if (end == -1)
            return ParseStatus::incomplete;
        if (end < 0)
            return ParseStatus::malformed;
    } else if (parsed.hasHeader("Content-Length")) {
        bool ok = false;
        const qsizetype length = parsed.header("Content-Length").toLongLong(&ok);
        if (!ok || length < 0)
            return ParseStatus::malformed;
        if (buffer.size() < bodyStart + length)
            return ParseStatus::incomplete;
        parsed.body = buffer.mid(bodyStart, length);
        end = bodyStart + length;
    }

    // Bytes past `end` belong to the next pipelined request and stay in the buffer.
    parsed.raw = buffer.left(end);
    buffer.remove(0, end);
    // This overwrites every field, including `connection`, which goes back to 0; a caller has to
    // set it after parsing.
    request = std::move(parsed);
    return ParseStatus::complete;
}

void PrintTo(const LoopbackHttpRequest& request, std::ostream* out)
{
    *out << request.raw.toStdString();
}

} // namespace vantro
