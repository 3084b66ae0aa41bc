#include "Platform/Accessibility/AtspiBus.h"

#include "Platform/Accessibility/AtspiBusLocator.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusSignature>
#include <QDBusVariant>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <mutex>

#include <malloc.h>

namespace vantro {

using namespace Qt::StringLiterals;

namespace {

// glibc maps a block of its threshold or more on its own and gives it back when it is freed, but
// once such a block is freed it raises the threshold to that block's size (up to 32 MB): the
// next huge answer QtDBus converts then lands in the heap of QtDBus's thread, and the top of a
// thread's heap is given back by no trim. A fixed threshold keeps every block of a megabyte or
// more mapped on its own, for the whole process, so what a refused answer took goes back as
// soon as it is freed.
void keepLargeBlocksMapped()
{
    static std::once_flag once;
    std::call_once(once, [] { ::mallopt(M_MMAP_THRESHOLD, 1024 * 1024); });
}

} // namespace

AtspiBus::AtspiBus()
    : m_bus(u"vantro-unconnected"_s)
{
    keepLargeBlocksMapped();
}

// The locator lets the connection go.
AtspiBus::~AtspiBus() = default;

bool AtspiBus::connect()
{
    if (m_bus.isConnected())
        return true;
    // Made at the first call, on the thread that asks: its watches and timers belong there.
    if (!m_locator) {
        m_locator = std::make_unique<AtspiBusLocator>([this](const QDBusConnection& connection) {
            m_bus = connection;
            ++m_connections;
            // Bus names of the last bus mean other programs on this one.
            m_hungUntil.clear();
            m_floodingUntil.clear();
            if (m_whenConnected)
                m_whenConnected();
        });
    }
    m_locator->look();
    return false;
}

bool AtspiBus::isHung(const QString& busName) const
{
    const auto hung = m_hungUntil.constFind(busName);
    return hung != m_hungUntil.cend() && !hung->hasExpired();
}

bool AtspiBus::isFlooding(const QString& busName, const QString& method) const
{
    const auto application = m_floodingUntil.constFind(busName);
    if (application == m_floodingUntil.cend())
        return false;
    const auto flooding = application->constFind(method);
    return flooding != application->cend() && !flooding->hasExpired();
}

bool AtspiBus::mayAsk(const Request& request) const
{
    const QString& busName = request.target.busName;
    if (busName.isEmpty() || isHung(busName))
        return false;
    return !isFlooding(busName, request.method);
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

std::optional<QDBusMessage> AtspiBus::answer(const Request& request, const QDBusMessage& reply, int timeout)
{
    const QString& busName = request.target.busName;
    if (reply.type() == QDBusMessage::ErrorMessage) {
        const bool timedOut = reply.errorName() == "org.freedesktop.DBus.Error.NoReply"_L1
            || reply.errorName() == "org.freedesktop.DBus.Error.Timeout"_L1;
        if (timedOut && timeout >= callTimeout.count())
            m_hungUntil.insert(busName, QDeadlineTimer(hungBackoff));
        else if (timedOut)
            ++m_unansweredCount;
        return std::nullopt;
    }
    return accept(request, reply);
}

namespace {

bool listsObjects(const QString& method)
{
    return method == "GetChildren"_L1 || method == "GetMatches"_L1;
}

// Counts `value` into `size` until it passes `limit`; of an array, no more than `items`
// elements.
void measure(const QVariant& value, qsizetype& size, qsizetype limit, qsizetype items);

void measureArgument(const QDBusArgument& argument, qsizetype& size, qsizetype limit, qsizetype items)
{
    qsizetype read = 0;
    while (!argument.atEnd() && size <= limit && read < items) {
        ++read;
        switch (argument.currentType()) {
        case QDBusArgument::BasicType:
        case QDBusArgument::VariantType:
            measure(argument.asVariant(), size, limit, std::numeric_limits<qsizetype>::max());
            break;
        case QDBusArgument::ArrayType:
            argument.beginArray();
            measureArgument(argument, size, limit, std::numeric_limits<qsizetype>::max());
            argument.endArray();
            break;
        case QDBusArgument::StructureType:
            argument.beginStructure();
            measureArgument(argument, size, limit, std::numeric_limits<qsizetype>::max());
            argument.endStructure();
            break;
        case QDBusArgument::MapType:
            argument.beginMap();
            measureArgument(argument, size, limit, std::numeric_limits<qsizetype>::max());
            argument.endMap();
            break;
        case QDBusArgument::MapEntryType:
            argument.beginMapEntry();
            measureArgument(argument, size, limit, std::numeric_limits<qsizetype>::max());
            argument.endMapEntry();
            break;
        case QDBusArgument::UnknownType:
            return;
        }
    }
}

void measure(const QVariant& value, qsizetype& size, qsizetype limit, qsizetype items)
{
    const QMetaType type = value.metaType();
    if (type == QMetaType::fromType<QString>()) {
        size += std::max<qsizetype>(1, value.toString().size());
    } else if (type == QMetaType::fromType<QStringList>()) {
        for (const QString& text : value.toStringList()) {
            size += std::max<qsizetype>(1, text.size());
            if (size > limit)
                return;
        }
    } else if (type == QMetaType::fromType<QByteArray>()) {
        size += std::max<qsizetype>(1, value.toByteArray().size());
    } else if (type == QMetaType::fromType<QDBusObjectPath>()) {
        size += std::max<qsizetype>(1, value.value<QDBusObjectPath>().path().size());
    } else if (type == QMetaType::fromType<QDBusSignature>()) {
        size += std::max<qsizetype>(1, value.value<QDBusSignature>().signature().size());
    } else if (type == QMetaType::fromType<QDBusVariant>()) {
        ++size;
        measure(value.value<QDBusVariant>().variant(), size, limit, items);
    } else if (type == QMetaType::fromType<QDBusArgument>()) {
        // A copy reads on its own: the answer is read from its start again by whoever takes it.
        const QDBusArgument argument = value.value<QDBusArgument>();
        if (argument.currentType() == QDBusArgument::ArrayType) {
            argument.beginArray();
            measureArgument(argument, size, limit, items);
            argument.endArray();
        } else {
            measureArgument(argument, size, limit, std::numeric_limits<qsizetype>::max());
        }
    } else {
        ++size;
    }
}

} // namespace

qsizetype AtspiBus::answerSize(const QDBusMessage& reply, qsizetype limit, bool listsObjects)
{
    qsizetype size = 0;
    for (const QVariant& argument : reply.arguments()) {
        measure(argument, size, limit, listsObjects ? referenceLimit + 1 : std::numeric_limits<qsizetype>::max());
        if (size > limit)
            break;
    }
    return size;
}

std::optional<QDBusMessage> AtspiBus::accept(const Request& request, const QDBusMessage& reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage)
        return std::nullopt;
    const QString& busName = request.target.busName;
    // Whatever its kind: a list of texts, an object's attributes, a variant, a list of objects
    // whose names are megabytes long.
    const bool list = listsObjects(request.method);
    const qsizetype limit = list ? listCharacterLimit : answerCharacterLimit;
    if (answerSize(reply, limit, list) > limit) {
        flooded(busName, request.method);
        return std::nullopt;
    }
    // A list of objects longer than any look reads still serves this one (its first objects
    // are read), but its like is not asked for again a while: each would cost QtDBus's thread
    // the whole answer.
    if (list && !reply.arguments().isEmpty()
        && references(reply.arguments().first(), referenceLimit + 1).size() > referenceLimit)
        flooded(busName, request.method);
    return reply;
}

void AtspiBus::releaseMemorySoon()
{
    if (*m_releaseDue)
        return;
    *m_releaseDue = true;
    // glibc keeps what is freed for reuse, in the arena of the thread that allocated it (QtDBus's
    // for a message it read): a flood of long answers would stay resident. The trim walks every
    // arena and gives back each free page; it runs on this thread, never the main one.
    QTimer::singleShot(releaseDelay, [due = m_releaseDue, releases = m_releases] {
        *due = false;
        ::malloc_trim(0);
        ++*releases;
    });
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
    // A window of calls in flight: the next is sent as the oldest is answered.
    QList<Sent> sent;
    qsizetype next = 0;
    qsizetype oldest = 0;
    const auto sendMore = [&] {
        while (next < requests.size() && sent.size() - oldest < inFlightLimit) {
            const qsizetype i = next++;
            const Request& request = requests[i];
            if (!mayAsk(request))
                continue;
            const int timeout = timeoutFor(deadline);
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
    };
    sendMore();
    while (oldest < sent.size()) {
        Sent& call = sent[oldest++];
        call.pending.waitForFinished();
        answers[call.index] = answer(requests[call.index], call.pending.reply(), call.timeout);
        // The answer is read: its message need not be held while the others come.
        call.pending = QDBusPendingCall::fromCompletedCall(QDBusMessage());
        sendMore();
    }
    return answers;
}

std::optional<QDBusPendingCall> AtspiBus::send(const Request& request, std::chrono::milliseconds timeout)
{
    if (!mayAsk(request) || !connect())
        return std::nullopt;
    QDBusMessage message = QDBusMessage::createMethodCall(
        request.target.busName, request.target.path, request.interface, request.method);
    message.setArguments(request.arguments);
    ++m_callCount;
    return m_bus.asyncCall(message, static_cast<int>(timeout.count()));
}

AtspiBus::Request AtspiBus::daemonRequest(const QString& method, const QList<QVariant>& arguments)
{
    return { { u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s }, u"org.freedesktop.DBus"_s, method,
        arguments };
}

std::optional<QDBusMessage> AtspiBus::callDaemon(const QString& method, const QList<QVariant>& arguments)
{
    // As any other call: bounded by the limit of the capture under way, and a bus daemon that
    // stopped answering is spared for a while like a hung application.
    return call(daemonRequest(method, arguments));
}

QList<AccessibleElement> AtspiBus::references(const QVariant& value, qsizetype limit)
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
    // What lies past the limit is never read: an application may answer with any number.
    argument.beginArray();
    while (!argument.atEnd() && result.size() < limit)
        readOne();
    argument.endArray();
    return result;
}

} // namespace vantro
