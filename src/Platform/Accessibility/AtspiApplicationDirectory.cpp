/*
 * Matches processes to bus names by joining two sources: the registry's list of applications and
 * the bus daemon's process number for each name. Both are kept between look-ups, and the two slots
 * keep them current: a change in the registry drops the whole list, a closed connection drops one
 * name. Look-ups come in a form that waits and a form that calls back, sharing what is kept.
 * watch() works on the bus as connected at that moment, so after a new connection reset() has to
 * come first, or watch() returns without subscribing.
 */
#include "Platform/Accessibility/AtspiApplicationDirectory.h"

#include "Platform/Accessibility/AtspiObjectReader.h"

#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

#include <atspi/atspi-constants.h>

#include <unistd.h>


namespace vantro {

using namespace Qt::StringLiterals;

namespace {

const QString rootPath = QStringLiteral(ATSPI_DBUS_PATH_ROOT);
const QString registryName = QStringLiteral(ATSPI_DBUS_NAME_REGISTRY);

AtspiBus::Request listRequest()
{
    return AtspiObjectReader::request(
        { registryName, rootPath }, QStringLiteral(ATSPI_DBUS_INTERFACE_ACCESSIBLE), u"GetChildren"_s);
}

} // namespace

// Both callbacks are called later without a check for an empty function, so the caller has to
// supply both. The bus is held by reference and must outlive this object.
AtspiApplicationDirectory::AtspiApplicationDirectory(AtspiBus& bus, Joined joined, Closed closed, QObject* parent)
    : QObject(parent)
    , m_bus(bus)
    , m_joined(std::move(joined))
    , m_closed(std::move(closed))
{
}

void AtspiApplicationDirectory::reset()
{
    m_applications.reset();
    m_busProcesses.clear();
    m_watching = false;
}

void AtspiApplicationDirectory::watch()
{
    if (m_watching)
        return;
    m_watching = true;
    // Applications joining or leaving the registry, and connections closing, change what the
    // kept list of applications may say.
    QDBusConnection& bus = m_bus.connection();
    // The slot takes the whole message, so the signal arrives whatever the types of its arguments.
    // If either subscription fails, a kept list could go stale unnoticed, so it is no longer
    // served.
    if (!bus.connect(registryName, rootPath, QStringLiteral(ATSPI_DBUS_INTERFACE_EVENT_OBJECT),
            u"ChildrenChanged"_s, this, SLOT(onApplicationsChanged(QDBusMessage)))
        || !bus.connect(u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s, u"org.freedesktop.DBus"_s,
            u"NameOwnerChanged"_s, this, SLOT(onNameOwnerChanged(QString, QString, QString))))
        m_keepApplications = false;
}

// `found` may run before this returns: with a kept list of :1.7, known to be of `process`, and
// :1.9, still unknown, it is called for :1.7 at once and for :1.9 when the daemon has answered. A
// list fetched here is not stored for later look-ups.
void AtspiApplicationDirectory::applicationsOfLater(
    qint32 process, std::function<void(const QString& application)> found)
{
    // Nothing here is waited for: arming the shortcut goes on while the registry and the bus
    // answer, however slowly.
    const auto check = [this, process, found](const QString& application) {
        if (const auto known = m_busProcesses.constFind(application); known != m_busProcesses.cend()) {
            if (*known == process)
                found(application);
            return;
        }
        answerLater(AtspiBus::daemonRequest(u"GetConnectionUnixProcessID"_s, { application }),
            [this, process, application, found](const QDBusMessage& reply) {
                const auto owner = static_cast<qint32>(reply.arguments().value(0).toUInt());
                noteProcess(application, owner);
                if (owner == process)
                    found(application);
            });
    };
    if (m_applications && m_keepApplications) {
        for (const QString& application : std::as_const(*m_applications))
            check(application);
        return;
    }
    answerLater(listRequest(), [check](const QDBusMessage& reply) {
        for (const AccessibleElement& application : AtspiBus::references(reply.arguments().value(0)))
            check(application.busName);
    });
}

// The reply goes to accept(), not answer(), so a timeout here neither marks the application as
// hung nor counts as unanswered. `answered` can rely on at least one argument.
void AtspiApplicationDirectory::answerLater(
    const AtspiBus::Request& request, std::function<void(const QDBusMessage&)> answered)
{
    const std::optional<QDBusPendingCall> call = m_bus.send(request, AtspiBus::callTimeout);
    if (!call)
        return;
    // As a child of this object, the watcher goes with it, and no reply is delivered after that.
    auto* watcher = new QDBusPendingCallWatcher(*call, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
        [this, request, answered = std::move(answered)](QDBusPendingCallWatcher* finished) {
            finished->deleteLater();
            if (const std::optional<QDBusMessage> reply = m_bus.accept(request, finished->reply());
                reply && !reply->arguments().isEmpty())
                answered(*reply);
        });
}

void AtspiApplicationDirectory::noteProcess(const QString& busName, qint32 process)
{
    // A well-known name can pass to another connection, so its process is not kept and is asked
    // each time.
    if (busName.startsWith(u':'))
        m_busProcesses.insert(busName, process);
}

bool AtspiApplicationDirectory::isOurs(const QString& busName) const
{
    // An unknown name yields 0, which is never our own process number, so it counts as not ours.
    return m_busProcesses.value(busName, 0) == static_cast<qint32>(::getpid());
}

std::optional<qint32> AtspiApplicationDirectory::busProcess(const QString& busName)
{
    // The connection is checked before the kept numbers, so those of a lost bus are not handed
    // out.
    if (busName.isEmpty() || !m_bus.connect())
        return std::nullopt;
    if (const auto known = m_busProcesses.constFind(busName); known != m_busProcesses.cend())
        return *known;
    const auto reply = m_bus.callDaemon(u"GetConnectionUnixProcessID"_s, { busName });
    if (!reply || reply->arguments().isEmpty())
        return std::nullopt;
    const auto process = static_cast<qint32>(reply->arguments().first().toUInt());
    noteProcess(busName, process);
    return process;
}

// Nothing returned means the registry gave no answer; an empty list means it answered with no
// applications.
std::optional<QStringList> AtspiApplicationDirectory::registryApplications(bool reread)
{
    if (m_applications && !reread && m_keepApplications)
        return m_applications;
    // `reread` does not get past the pause. A read that uses up its 60 ms starts the 1000 ms pause
    // as it fails, so look-ups until about 1060 ms after it began return at once.
    if (!m_registrySilent.hasExpired()) {
        // Unanswered for being slow, as the capture counts it: not a registry without applications.
        ++m_registryUnanswered;
        return std::nullopt;
    }
    const auto reply = m_bus.call(listRequest(), QDeadlineTimer(registryAnswerBound));
    if (!reply || reply->arguments().isEmpty()) {
        m_registrySilent = QDeadlineTimer(registryPause);
        return std::nullopt;
    }
    ++m_listReads;
    QStringList names;
    for (const AccessibleElement& application : AtspiBus::references(reply->arguments().first()))
        names.append(application.busName);
    m_applications = names;
    return names;
}

QStringList AtspiApplicationDirectory::applicationsOf(qint32 process)
{
    QStringList result;
    // Taken before the first collect, which may itself fill the list: asked afterwards, a list
    // read just now would look like a kept one and be read a second time for nothing.
    const bool kept = m_applications.has_value() && m_keepApplications;
    const auto collect = [&](const QStringList& names) {
        for (const QString& name : names) {
            // A name whose process could not be learnt compares unequal and is left out.
            if (busProcess(name) == process)
                result.append(name);
        }
    };
    collect(registryApplications(false).value_or(QStringList {}));
    // The application may have registered after the list was kept, and its announcement may
    // still wait in the queue (capture's retries do not return to the event loop).
    if (result.isEmpty() && kept)
        collect(registryApplications(true).value_or(QStringList {}));
    return result;
}

void AtspiApplicationDirectory::onApplicationsChanged(const QDBusMessage& message)
{
    // Dropped for every kind of change, and before `m_joined` runs, so a look-up made from that
    // callback reads the list afresh.
    m_applications.reset();
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() < 4 || arguments[0].toString() != "add"_L1)
        return;
    for (const AccessibleElement& application : AtspiBus::references(arguments[3].value<QDBusVariant>().variant()))
        m_joined(application.busName);
}

void AtspiApplicationDirectory::onNameOwnerChanged(
    const QString& name, const QString& oldOwner, const QString& newOwner)
{
    // A well-known name can be let go while its connection stays; only a unique name without
    // owner means the connection closed.
    if (name.startsWith(u':') && newOwner.isEmpty() && !oldOwner.isEmpty()) {
        // Forgotten first, so that `m_closed` finds nothing kept under the name.
        forget(name);
        m_closed(name);
    }
}

void AtspiApplicationDirectory::forget(const QString& busName)
{
    // A closed connection's unique name is never given out again, and its process number may
    // already belong to another program.
    if (m_applications)
        m_applications->removeAll(busName);
    m_busProcesses.remove(busName);
}

} // namespace vantro
