#include "Platform/Accessibility/AtspiBus.h"

#include "Platform/Accessibility/AtspiBusLocator.h"

#include <QDBusArgument>
#include <QDBusObjectPath>

#include <algorithm>

namespace vantro {

using namespace Qt::StringLiterals;

AtspiBus::AtspiBus()
    : m_bus(u"vantro-unconnected"_s)
    , m_locator(std::make_unique<AtspiBusLocator>([this](const QDBusConnection& connection) {
        m_bus = connection;
        ++m_connections;
        // Bus names of the last bus mean other programs on this one.
        m_hungUntil.clear();
        if (m_whenConnected)
            m_whenConnected();
    }))
{
    // Found while the application starts: the first press finds it there.
    m_locator->look();
}

// The locator lets the connection go.
AtspiBus::~AtspiBus() = default;

bool AtspiBus::connect()
{
    if (m_bus.isConnected())
        return true;
    m_locator->look();
    return false;
}

bool AtspiBus::isHung(const QString& busName) const
{
    const auto hung = m_hungUntil.constFind(busName);
    return hung != m_hungUntil.cend() && !hung->hasExpired();
}

int AtspiBus::timeoutFor(const QDeadlineTimer& deadline) const
{
    qint64 timeout = callTimeout.count();
    for (const QDeadlineTimer& bound : { deadline, m_limit }) {
        if (!bound.isForever())
            timeout = std::clamp<qint64>(bound.remainingTime(), 0, timeout);
    }
    return static_cast<int>(timeout);
}

std::optional<QDBusMessage> AtspiBus::answer(const QString& busName, const QDBusMessage& reply, int timeout)
{
    if (reply.type() == QDBusMessage::ErrorMessage) {
        const bool timedOut = reply.errorName() == "org.freedesktop.DBus.Error.NoReply"_L1
            || reply.errorName() == "org.freedesktop.DBus.Error.Timeout"_L1;
        if (timedOut && timeout >= callTimeout.count())
            m_hungUntil.insert(busName, QDeadlineTimer(hungBackoff));
        else if (timedOut)
            ++m_unansweredCount;
        return std::nullopt;
    }
    if (reply.type() != QDBusMessage::ReplyMessage)
        return std::nullopt;
    return reply;
}

std::optional<QDBusMessage> AtspiBus::call(const Request& request, const QDeadlineTimer& deadline)
{
    return callAll({ request }, deadline).value(0);
}

QList<std::optional<QDBusMessage>> AtspiBus::callAll(
    const QList<Request>& requests, const QDeadlineTimer& deadline)
{
    QList<std::optional<QDBusMessage>> answers(requests.size());
    if (requests.isEmpty() || !connect())
        return answers;
    struct Sent {
        qsizetype index;
        QDBusPendingCall pending;
        int timeout;
    };
    QList<Sent> sent;
    for (qsizetype i = 0; i < requests.size(); ++i) {
        const Request& request = requests[i];
        const int timeout = timeoutFor(deadline);
        if (request.target.busName.isEmpty() || isHung(request.target.busName))
            continue;
        if (timeout <= 0) {
            ++m_unansweredCount;
            continue;
        }
        QDBusMessage message = QDBusMessage::createMethodCall(
            request.target.busName, request.target.path, request.interface, request.method);
        message.setArguments(request.arguments);
        ++m_callCount;
        sent.append({ i, m_bus.asyncCall(message, timeout), timeout });
    }
    for (Sent& call : sent) {
        call.pending.waitForFinished();
        answers[call.index] = answer(requests[call.index].target.busName, call.pending.reply(), call.timeout);
    }
    return answers;
}

std::optional<QDBusPendingCall> AtspiBus::send(const Request& request, std::chrono::milliseconds timeout)
{
    if (request.target.busName.isEmpty() || isHung(request.target.busName) || !connect())
        return std::nullopt;
    QDBusMessage message = QDBusMessage::createMethodCall(
        request.target.busName, request.target.path, request.interface, request.method);
    message.setArguments(request.arguments);
    ++m_callCount;
    return m_bus.asyncCall(message, static_cast<int>(timeout.count()));
}

std::optional<QDBusMessage> AtspiBus::callDaemon(const QString& method, const QList<QVariant>& arguments)
{
    if (!connect())
        return std::nullopt;
    QDBusMessage request = QDBusMessage::createMethodCall(
        u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s, u"org.freedesktop.DBus"_s, method);
    request.setArguments(arguments);
    const QDBusMessage reply = m_bus.call(request, QDBus::Block, static_cast<int>(callTimeout.count()));
    if (reply.type() != QDBusMessage::ReplyMessage)
        return std::nullopt;
    return reply;
}

QList<AccessibleElement> AtspiBus::references(const QVariant& value)
{
    QList<AccessibleElement> result;
    if (!value.canConvert<QDBusArgument>())
        return result;
    const QDBusArgument argument = value.value<QDBusArgument>();
    const auto readOne = [&] {
        QString service;
        QDBusObjectPath path;
        argument.beginStructure();
        argument >> service >> path;
        argument.endStructure();
        result.append({ service, path.path() });
    };
    if (argument.currentType() == QDBusArgument::StructureType) {
        readOne();
        return result;
    }
    argument.beginArray();
    while (!argument.atEnd())
        readOne();
    argument.endArray();
    return result;
}

} // namespace vantro
