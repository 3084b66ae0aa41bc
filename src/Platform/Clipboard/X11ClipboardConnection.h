#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>

#include <xcb/xcb.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace vantro {

// An X connection of the clipboard's own, with an unmapped window to own the clipboard by,
// on the main thread without ever waiting there: a request with a reply is sent, and the
// reply handed on once it has been read (whenReplied); the server's time is asked with a
// zero-length append to the window, whose PropertyNotify comes back stamped with it
// (askTime). Whatever the server sent is read when the socket has something, and handed on
// in the order it was sent: an event that came before a reply is handled before it.
//
// Opening it waits for the server (the connection's setup, the atoms every step needs, what
// xcb asks once per connection): that is done on a worker (open()), and the opened connection
// handed to the main thread.
class X11ClipboardConnection final : public QObject {
    Q_OBJECT
public:
    // A connection opened and prepared, not yet in use; it is closed if nobody takes it up.
    struct Opening {
        Opening() = default;
        Opening(const Opening&) = delete;
        Opening& operator=(const Opening&) = delete;
        ~Opening();

        xcb_connection_t* connection = nullptr;
        xcb_window_t window = XCB_WINDOW_NONE;
        xcb_atom_t stamp = XCB_ATOM_NONE;
        // The atoms of the names asked for, in their order; XCB_ATOM_NONE where refused.
        QList<xcb_atom_t> atoms;
    };

    // Opens a connection to `display` with its window and interns `names`, asks what the
    // clipboard's steps need of xcb once (the largest request, the X-Resource extension),
    // waiting for every answer. For a worker thread.
    static std::shared_ptr<Opening> open(const QByteArray& display, const QList<QByteArray>& names);

    // The reply, freed after the handler returns; nullptr when the request failed or the
    // connection broke.
    using ReplyHandler = std::function<void(const void* reply)>;
    using TimeHandler = std::function<void(xcb_timestamp_t time)>;

    // Takes up the connection `opening` holds; a failed one stays failed.
    explicit X11ClipboardConnection(Opening& opening);
    ~X11ClipboardConnection() override;
    X11ClipboardConnection(const X11ClipboardConnection&) = delete;
    X11ClipboardConnection& operator=(const X11ClipboardConnection&) = delete;

    xcb_connection_t* handle() const { return m_connection; }
    xcb_window_t window() const { return m_window; }
    bool failed() const;

    // Every event but the answers to askTime().
    std::function<void(const xcb_generic_event_t& event)> onEvent;

    // Hands the reply to the request of `sequence` to `handler` once it has been read. The
    // handler runs from the event loop, never inside this call; it is dropped unrun when the
    // connection goes first.
    void whenReplied(unsigned int sequence, ReplyHandler handler);
    template <typename Reply>
    void whenReplied(unsigned int sequence, std::function<void(const Reply*)> handler)
    {
        whenReplied(sequence,
            [handler = std::move(handler)](const void* reply) { handler(static_cast<const Reply*>(reply)); });
    }

    // Asks the server's time; `handler`, when given, receives it from the event loop. The time
    // is taken as the server handles the question, so it is never older than anything the
    // server did before it was asked; answers come in the order asked.
    void askTime(TimeHandler handler = {});

    // Reads and hands on whatever has come, then sends what was asked meanwhile.
    void drain();

    // For the quit, when the event loop has ended and nothing else will read the connection:
    // reads and hands on everything as it comes until `done()` holds or `deadline` passes,
    // blocking the calling thread meanwhile; then whether `done()` holds.
    bool serveUntil(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline);

private:
    struct PendingReply {
        unsigned int sequence = 0;
        ReplyHandler handler;
    };

    // Hands on the replies read so far, up to the one to request `upTo` when given; whether
    // any was.
    bool deliverReplies(const unsigned int* upTo);
    void dispatch(const xcb_generic_event_t& event);
    // The connection broke: every handler still waiting gets nothing.
    void failPending();
    void drainLater();

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_window = XCB_WINDOW_NONE;
    // The property appended to for the time.
    xcb_atom_t m_stamp = XCB_ATOM_NONE;
    std::deque<TimeHandler> m_timeHandlers;
    std::deque<PendingReply> m_replies;
    QSocketNotifier* m_notifier = nullptr;
    bool m_draining = false;
    bool m_drainQueued = false;
};

} // namespace vantro
