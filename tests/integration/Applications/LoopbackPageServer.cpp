/*
 * Serves HTTP from the test's own process by hand-parsing requests off local sockets. Bytes gather
 * per socket until a request is whole, then its path decides the outcome: a log line kept, an
 * event stream held open, or a page sent. Commands go out over the held streams and replies come
 * back as log posts, so an exchange notes the log's size first and searches from there. Nothing
 * arrives unless the event loop turns.
 */
#include "LoopbackPageServer.h"

#include "support/EventLoop.h"

#include <QHostAddress>

#include <algorithm>

namespace vantro::test {

LoopbackPageServer::LoopbackPageServer()
{
    // Port 0 lets the system pick a free port; url() reads it back.
    m_server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, so the queue is drained.
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            QObject::connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                // The key is a raw address: left behind, its bytes could be taken for those of a
                // later socket allocated there.
                m_pending.remove(socket);
                socket->deleteLater();
            });
        }
    });
}

QString LoopbackPageServer::url(const QByteArray& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(QString::fromLatin1(path));
}

int LoopbackPageServer::listeners() const
{
    // Closed streams stay listed, as null pointers or unconnected sockets, so only connected ones
    // count.
    int count = 0;
    for (const QPointer<QTcpSocket>& stream : m_streams)
        count += stream && stream->state() == QAbstractSocket::ConnectedState ? 1 : 0;
    return count;
}

bool LoopbackPageServer::heard(qsizetype from, const QByteArray& line) const
{
    const QList<Line> since = m_lines.mid(from);
    return std::any_of(since.begin(), since.end(), [&](const Line& l) { return l.text == line; });
}

bool LoopbackPageServer::said(qsizetype from, const QByteArray& line, std::chrono::milliseconds bound) const
{
    return runUntil([&] { return heard(from, line); }, bound);
}

bool LoopbackPageServer::tell(
    const QByteArray& event, const QByteArray& answer, std::chrono::milliseconds bound)
{
    using namespace std::chrono_literals;
    // Taken before the first send, so an equal answer from an earlier exchange does not count.
    const qsizetype from = m_lines.size();
    const auto since = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - since < bound) {
        send(event);
        // Each send gets up to 3 s for its answer before the next: a 30 s bound allows about ten
        // sends.
        for (const auto sent = std::chrono::steady_clock::now(); std::chrono::steady_clock::now() - sent < 3s
             && std::chrono::steady_clock::now() - since < bound;) {
            runFor(20ms);
            if (heard(from, answer))
                return true;
        }
    }
    return heard(from, answer);
}

std::string LoopbackPageServer::describe() const
{
    QByteArrayList latest;
    // With 7 lines this starts at index 2; with 3 the difference is negative and is raised to 0.
    for (const Line& line : m_lines.mid(std::max<qsizetype>(0, m_lines.size() - 5)))
        latest.append(line.text.left(80));
    return std::to_string(listeners())
        + " event streams open, the page's latest lines: " + latest.join(" | ").toStdString();
}

bool LoopbackPageServer::send(const QByteArray& event)
{
    bool sent = false;
    for (const QPointer<QTcpSocket>& stream : std::as_const(m_streams)) {
        if (!stream || stream->state() != QAbstractSocket::ConnectedState)
            continue;
        // The blank line ends the event; without it the browser would not deliver it.
        stream->write("data: " + event + "\n\n");
        stream->flush();
        sent = true;
    }
    return sent;
}

void LoopbackPageServer::read(QTcpSocket* socket)
{
    QByteArray& buffer = m_pending[socket];
    buffer += socket->readAll();
    // One request at a time per connection; every answer but the event stream closes it.
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    const QList<QByteArray> headerLines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = headerLines.value(0).trimmed().split(' ');
    qsizetype length = 0;
    for (const QByteArray& line : headerLines) {
        if (line.toLower().startsWith("content-length:"))
            length = line.mid(15).trimmed().toLongLong();
    }
    // The 4 is the blank line's own bytes. A 6-byte body needs headerEnd + 10; until then the next
    // readyRead resumes here.
    if (buffer.size() < headerEnd + 4 + length)
        return;
    const QByteArray body = buffer.mid(headerEnd + 4, length);
    // Cleared before answering, because closing the socket can remove this entry and leave the
    // reference dangling.
    buffer.clear();
    answer(socket, requestLine.value(0), requestLine.value(1), body);
}

void LoopbackPageServer::answer(
    QTcpSocket* socket, const QByteArray& method, const QByteArray& path, const QByteArray& body)
{
    if (method == "POST" && path == "/log") {
        m_lines.append({ body, std::chrono::steady_clock::now() });
        socket->write("HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
        return;
    }
    if (path == "/events") {
        socket->write(
            "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-cache\r\n\r\n");
        // The response stays unfinished, with no length, so the browser keeps reading events from
        // it.
        socket->flush();
        m_streams.append(socket);
        return;
    }
    // The query is dropped for the lookup: "/large.html?2" finds "/large.html".
    const auto page = m_pages.constFind(path.split('?').constFirst());
    const QByteArray status = page == m_pages.cend() ? "404 Not Found" : "200 OK";
    const QByteArray content = page == m_pages.cend() ? QByteArray() : *page;
    socket->write("HTTP/1.1 " + status + "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: "
        + QByteArray::number(content.size()) + "\r\nConnection: close\r\n\r\n" + content);
    socket->disconnectFromHost();
}

} // namespace vantro::test
