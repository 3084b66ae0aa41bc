#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <chrono>
#include <string>

namespace vantro::test {

// Pages for a browser from this process, on the loopback interface: each page by its path, an
// event stream (/events) through which the test tells an open page what to do now (send()),
// and a log (/log) the page posts its lines to ("READY", "TEXT <value>", …), each kept with the
// moment it arrived. Main thread; answers as the event loop turns.
class LoopbackPageServer final : public QObject {
public:
    struct Line {
        QByteArray text;
        std::chrono::steady_clock::time_point arrived;
    };

    LoopbackPageServer();

    bool listening() const { return m_server.isListening(); }
    // The address of the page at `path` ("/flip.html").
    QString url(const QByteArray& path) const;
    void serve(const QByteArray& path, const QByteArray& html) { m_pages.insert(path, html); }
    // Sends `event` to every page listening to /events; false when none is.
    bool send(const QByteArray& event);
    int listeners() const;
    const QList<Line>& lines() const { return m_lines; }
    // Whether a page posts `line` within `bound` (the event loop turning meanwhile), counting
    // from the log's line `from` on.
    bool said(qsizetype from, const QByteArray& line, std::chrono::milliseconds bound) const;
    // Sends `event` until a page posts `answer`, within `bound`: a busy browser drops an event
    // stream now and then and its page opens a new one, and what was sent on the old one is
    // lost. Only for events a page may hear twice.
    bool tell(const QByteArray& event, const QByteArray& answer, std::chrono::milliseconds bound);
    // What a failed exchange leaves to go by: the streams open and the page's latest lines.
    std::string describe() const;

private:
    // Whether a page posted `line` since the log's line `from`.
    bool heard(qsizetype from, const QByteArray& line) const;
    void read(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const QByteArray& method, const QByteArray& path, const QByteArray& body);

    QTcpServer m_server;
    QHash<QByteArray, QByteArray> m_pages;
    QHash<QTcpSocket*, QByteArray> m_pending;
    QList<QPointer<QTcpSocket>> m_streams;
    QList<Line> m_lines;
};

} // namespace vantro::test
