#pragma once

#include "Platform/Accessibility/AccessibleElement.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QVariant>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vantro {

class AtspiBusLocator;

// Calls to other applications over the accessibility bus, each bounded in time.
//
// A call waits at most `callTimeout`, or less when the caller's deadline comes first. An
// application that lets a whole `callTimeout` pass is treated as hung and not asked again for
// `hungBackoff`, so a hung program costs one time-out at most; one that only missed a short
// deadline is merely slow and is asked again next time. Many calls can be sent at once and
// their answers awaited together: a walk through a tree then waits about once per level
// instead of once per object. Used on one thread, whose event loop delivers what the bus
// announces; the calls block that thread for their time.
//
// QtDBus serves every connection of the process from one thread, Qt's own accessibility
// bridge included: thousands of questions in flight would keep that thread busy and stall
// everything that talks over D-Bus. So at most `inFlightLimit` calls are in flight at once,
// and an answer that lists objects is read up to `referenceLimit` of them, however many the
// application sent. Every answer is measured before anything reads it (`accept`), whatever its
// kind: the texts of its strings, lists, maps (an object's attributes), structures and
// variants, and one for each other value. One of more than `answerCharacterLimit` (a list of
// objects: `listCharacterLimit`) is refused; a question an application answered with more
// than a look can use (a refused answer, more objects than a walk's budget: see `flooded`) is
// not asked of it again for `floodBackoff`: its huge answers would occupy QtDBus's thread, and
// every wait behind it, each time.
//
// QtDBus reads a whole message, and turns its lists of texts into strings, before anyone can
// look at it; libdbus's own bound on a connection's messages closes the connection when one
// passes it (every capture's questions and every subscription with it), and legitimate
// answers (the children of a large table) pass any bound small enough to matter. So a long
// answer is refused as soon as it is handed over, and the heap it grew is handed back to the
// system a moment later (`releaseMemorySoon`), once QtDBus and its watchers have let it go;
// blocks of a megabyte or more are mapped on their own and go back as soon as they are freed.
class AtspiBus {
public:
    static constexpr std::chrono::milliseconds callTimeout { 250 };
    static constexpr std::chrono::milliseconds hungBackoff { 2000 };
    static constexpr int inFlightLimit = 24;
    static constexpr int referenceLimit = 1024;
    static constexpr qsizetype answerCharacterLimit = 64 * 1024;
    // The same for a list of objects, of which only the first `referenceLimit` + 1 count: room
    // for long paths (a toolkit's run to 60 characters and more), not for paths of megabytes.
    static constexpr qsizetype listCharacterLimit = (referenceLimit + 1) * 256;
    static constexpr std::chrono::milliseconds floodBackoff { 60000 };
    static constexpr std::chrono::milliseconds releaseDelay { 500 };

    struct Request {
        AccessibleElement target;
        QString interface;
        QString method;
        QList<QVariant> arguments;
    };

    AtspiBus();
    ~AtspiBus();

    AtspiBus(const AtspiBus&) = delete;
    AtspiBus& operator=(const AtspiBus&) = delete;

    // True while connected to the accessibility bus. Never waits: a bus that was lost, or never
    // came up, is looked for (AtspiBusLocator) and the answer is false until it is found, the
    // calls made meanwhile going unanswered. Each new connection goes to `whenConnected`, on
    // the bus's thread; nothing known of the bus before it holds on it (its unique names are
    // given out again to other programs).
    bool connect();
    bool isConnected() const { return m_bus.isConnected(); }
    void whenConnected(std::function<void()> connected) { m_whenConnected = std::move(connected); }
    // How many connections to the bus were made so far.
    int connections() const { return m_connections; }
    QDBusConnection& connection() { return m_bus; }

    // One call; nothing when the application failed, is hung or let the deadline pass.
    std::optional<QDBusMessage> call(
        const Request& request, const QDeadlineTimer& deadline = QDeadlineTimer(QDeadlineTimer::Forever));
    // Every call sent before any answer is awaited; answers in the order of the requests.
    QList<std::optional<QDBusMessage>> callAll(const QList<Request>& requests,
        const QDeadlineTimer& deadline = QDeadlineTimer(QDeadlineTimer::Forever));
    // One call sent without waiting for it; nothing when it was not sent (no bus, a hung
    // application). Its answer is read with `read` once it has finished: nobody waited for
    // it, so an application that let it time out is slow, not hung.
    std::optional<QDBusPendingCall> send(const Request& request, std::chrono::milliseconds timeout);
    static std::optional<QDBusMessage> read(const QDBusMessage& reply)
    {
        return reply.type() == QDBusMessage::ReplyMessage ? std::optional(reply) : std::nullopt;
    }
    // The answer to `request` once measured: nothing when it is no answer or too long to be of
    // use (the question is then marked as one the application floods us with).
    std::optional<QDBusMessage> accept(const Request& request, const QDBusMessage& reply);
    // How long the answer is, as `accept` counts it, up to a little past `limit`: the characters
    // of its texts and one for each other value. Of a list of objects (`listsObjects`) only the
    // first `referenceLimit` + 1 are counted, which is all a look reads of it.
    static qsizetype answerSize(const QDBusMessage& reply, qsizetype limit, bool listsObjects);
    // Hands the heap that long answers grew back to the system, a moment from now (on this
    // thread, once their messages are gone); once however often it is asked meanwhile.
    void releaseMemorySoon();
    // How many times the heap was handed back so far (tests).
    int memoryReleases() const { return *m_releases; }
    // A call to the bus daemon itself (no application is involved), waiting no longer than
    // the limit allows.
    std::optional<QDBusMessage> callDaemon(const QString& method, const QList<QVariant>& arguments);
    // The same request, as a request `send` and `callAll` take.
    static Request daemonRequest(const QString& method, const QList<QVariant>& arguments);
    // Whether the limit of a capture or a check before a paste is set now.
    bool isLimited() const { return !m_limit.isForever(); }

    // No call from now on waits past `limit` (forever: no limit beyond each call's own).
    void limit(const QDeadlineTimer& limit) { m_limit = limit; }

    bool isHung(const QString& busName) const;
    // The application answered `method` with more than a look can use.
    void flooded(const QString& busName, const QString& method)
    {
        m_floodingUntil[busName].insert(method, QDeadlineTimer(floodBackoff));
        releaseMemorySoon();
    }
    bool isFlooding(const QString& busName, const QString& method) const;
    void forget(const QString& busName)
    {
        m_hungUntil.remove(busName);
        m_floodingUntil.remove(busName);
    }
    // How many calls went to applications or the registry so far.
    int callCount() const { return m_callCount; }
    // How many calls to applications were cut short, or not sent, because the caller's
    // deadline or the limit came first (calls a hung application was spared do not count).
    int unansweredCount() const { return m_unansweredCount; }

    // The (so) references of an AT-SPI answer: one structure or an array of them, the first
    // `limit` of an array and no more.
    static QList<AccessibleElement> references(const QVariant& value, qsizetype limit = referenceLimit);

private:
    // The time a call may take now, in milliseconds; 0 when the deadline or the limit has passed.
    int timeoutFor(const QDeadlineTimer& deadline) const;
    std::optional<QDBusMessage> answer(const Request& request, const QDBusMessage& reply, int timeout);
    // Whether the request may be sent to its application now: not to a hung one, nor a
    // question it flooded us with a while ago.
    bool mayAsk(const Request& request) const;

    QDBusConnection m_bus;
    std::unique_ptr<AtspiBusLocator> m_locator;
    std::function<void()> m_whenConnected;
    int m_connections = 0;
    QHash<QString, QDeadlineTimer> m_hungUntil;
    QHash<QString, QHash<QString, QDeadlineTimer>> m_floodingUntil; // bus name → method → until
    QDeadlineTimer m_limit { QDeadlineTimer::Forever };
    int m_callCount = 0;
    int m_unansweredCount = 0;
    // Shared with the release under way, which may come after the bus is gone.
    std::shared_ptr<bool> m_releaseDue = std::make_shared<bool>(false);
    std::shared_ptr<int> m_releases = std::make_shared<int>(0);
};

} // namespace vantro
