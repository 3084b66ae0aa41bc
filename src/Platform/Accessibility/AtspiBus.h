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
// instead of once per object. Main thread only; the calls block it for their time.
class AtspiBus {
public:
    static constexpr std::chrono::milliseconds callTimeout { 250 };
    static constexpr std::chrono::milliseconds hungBackoff { 2000 };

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
    // the main thread; nothing known of the bus before it holds on it (its unique names are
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
    // A call to the bus daemon itself (no application is involved).
    std::optional<QDBusMessage> callDaemon(const QString& method, const QList<QVariant>& arguments);

    // No call from now on waits past `limit` (forever: no limit beyond each call's own).
    void limit(const QDeadlineTimer& limit) { m_limit = limit; }

    bool isHung(const QString& busName) const;
    void forget(const QString& busName) { m_hungUntil.remove(busName); }
    // How many calls went to applications or the registry so far.
    int callCount() const { return m_callCount; }
    // How many calls to applications were cut short, or not sent, because the caller's
    // deadline or the limit came first (calls a hung application was spared do not count).
    int unansweredCount() const { return m_unansweredCount; }

    // The (so) references of an AT-SPI answer: one structure or an array of them.
    static QList<AccessibleElement> references(const QVariant& value);

private:
    // The time a call may take now, in milliseconds; 0 when the deadline or the limit has passed.
    int timeoutFor(const QDeadlineTimer& deadline) const;
    std::optional<QDBusMessage> answer(const QString& busName, const QDBusMessage& reply, int timeout);

    QDBusConnection m_bus;
    std::unique_ptr<AtspiBusLocator> m_locator;
    std::function<void()> m_whenConnected;
    int m_connections = 0;
    QHash<QString, QDeadlineTimer> m_hungUntil;
    QDeadlineTimer m_limit { QDeadlineTimer::Forever };
    int m_callCount = 0;
    int m_unansweredCount = 0;
};

} // namespace vantro
