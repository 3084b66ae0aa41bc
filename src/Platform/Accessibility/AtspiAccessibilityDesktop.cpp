#include "Platform/Accessibility/AtspiAccessibilityDesktop.h"

#include "Platform/X11/X11Connection.h"

#include <QDBusConnection>
#include <QDBusVariant>
#include <QTimer>

#include <atspi/atspi-constants.h>

#include <unistd.h>

namespace vantro {

using namespace Qt::StringLiterals;

namespace {

QString text(const std::optional<QDBusMessage>& reply)
{
    return reply && !reply->arguments().isEmpty() ? reply->arguments().first().toString() : QString();
}

qint32 ownProcess()
{
    return static_cast<qint32>(::getpid());
}

} // namespace

AtspiAccessibilityDesktop::AtspiAccessibilityDesktop()
    : m_scout(
        m_bus,
        [this](const QString& application, const QString& path) {
            if (m_followFocus)
                m_focus.focused(application, path);
        },
        [this](const QString& application, qint32 process) {
            m_applications.noteProcess(application, process);
            // Unknown owners (a window manager that names no processes) keep every one a candidate.
            const QList<qint32> owners = windowOwnerProcesses();
            return owners.isEmpty() || owners.contains(process);
        },
        this)
    , m_applications(
        m_bus, [this](const QString& application) { onJoined(application); },
        [this](const QString& busName) { forgetConnection(busName); }, this)
    , m_announcements(
        m_bus,
        [this](const QString& application, const QString& path, bool gained) {
            onFocusAnnounced(application, path, gained);
        },
        [this](const QString& application) {
            if (m_followFocus)
                scout(application, std::chrono::milliseconds(250));
        },
        this)
{
    m_bus.whenConnected([this] { onBusConnected(); });
    // Looked for once the desktop is on the thread it asks from (it is moved there right after
    // it is made): the bus's watches and timers belong to that thread.
    QMetaObject::invokeMethod(this, [this] { m_bus.connect(); }, Qt::QueuedConnection);
}

AtspiAccessibilityDesktop::~AtspiAccessibilityDesktop()
{
    unsubscribeFromFocus();
}

void AtspiAccessibilityDesktop::post(std::function<void()> job)
{
    QMetaObject::invokeMethod(this, std::move(job), Qt::QueuedConnection);
}

void AtspiAccessibilityDesktop::onBusConnected()
{
    // A new bus (the first, or one found again after it was lost): what was known of the last
    // one is of no use, its unique names being given out again to other programs, and its
    // watches and subscriptions ended with it.
    m_applications.reset();
    m_reader.forgetAll();
    m_menuBars.clear();
    m_focus.clear();
    m_scout.stop();
    m_announcements.reset();
    connectToBus();
}

bool AtspiAccessibilityDesktop::connectToBus()
{
    if (!m_bus.connect())
        return false;
    m_applications.watch();
    if (m_followFocus && !m_announcements.subscribed())
        subscribeToFocus();
    return true;
}

void AtspiAccessibilityDesktop::limitQuestions(std::optional<std::chrono::milliseconds> budget)
{
    m_bus.limit(budget ? QDeadlineTimer(*budget) : QDeadlineTimer(QDeadlineTimer::Forever));
    // The capture's questions do not queue behind the scout's.
    m_scout.hold(budget.has_value());
}

int AtspiAccessibilityDesktop::unansweredQuestions() const
{
    return m_bus.unansweredCount() + m_applications.unanswered();
}

void AtspiAccessibilityDesktop::followFocus(bool follow)
{
    const bool started = follow && !m_followFocus;
    m_followFocus = follow;
    if (!follow) {
        unsubscribeFromFocus();
        return;
    }
    if (!connectToBus() || !started)
        return;
    // The application in front announced its field before anyone listened.
    if (const std::optional<qint32> front = frontmostProcessIdentifier())
        scoutProcess(*front);
}

void AtspiAccessibilityDesktop::scoutProcess(qint32 process)
{
    if (process < 2 || process == ownProcess())
        return;
    m_applications.applicationsOfLater(
        process, [this](const QString& application) { scout(application, std::chrono::milliseconds::zero()); });
}

void AtspiAccessibilityDesktop::scout(const QString& application, std::chrono::milliseconds delay)
{
    // Our own bridge announces our own widgets; they are read in process, never over the bus.
    if (!m_followFocus || m_applications.isOurs(application))
        return;
    m_scout.schedule(application, delay, [this, application] { return m_focus.recent(application); });
}

void AtspiAccessibilityDesktop::subscribeToFocus()
{
    m_announcements.subscribe();
}

void AtspiAccessibilityDesktop::unsubscribeFromFocus()
{
    m_focus.clear();
    m_scout.stop();
    m_announcements.unsubscribe();
}

void AtspiAccessibilityDesktop::onFocusAnnounced(const QString& application, const QString& path, bool gained)
{
    if (!m_followFocus)
        return;
    if (gained) {
        m_focus.focused(application, path);
        // Unless what it announced is the field, the scout finds the field inside.
        scout(application, std::chrono::milliseconds(250));
    } else {
        m_focus.unfocused(application, path);
    }
}

void AtspiAccessibilityDesktop::onJoined(const QString& application)
{
    if (!m_followFocus)
        return;
    // A program that just joined has focused its field before its bridge was up: once its
    // window is shown, and again a while later for one that starts slowly.
    scout(application, std::chrono::milliseconds(1500));
    QTimer::singleShot(6000, this, [this, application] { scout(application, std::chrono::milliseconds::zero()); });
}

QList<AccessibleElement> AtspiAccessibilityDesktop::children(const AccessibleElement& element)
{
    if (OwnAccessibleWidgets::isOwn(element))
        return {};
    // Within the capture's limit, and never longer than one call may take.
    return m_reader.children(element, QDeadlineTimer(AtspiBus::callTimeout));
}

QList<AccessibleElement> AtspiAccessibilityDesktop::children(
    const AccessibleElement& element, std::chrono::milliseconds budget)
{
    if (OwnAccessibleWidgets::isOwn(element))
        return {};
    return m_reader.children(element, QDeadlineTimer(std::min(budget, AtspiBus::callTimeout)));
}

std::optional<AccessibleElement> AtspiAccessibilityDesktop::focusIn(
    const QString& application, const QDeadlineTimer& deadline)
{
    const AtspiFocusFinder::Found found = m_finder.find(application, m_focus.recent(application), deadline);
    if (found.field) {
        // What a search found is kept, so the paste after the speech needs no search.
        if (found.searched && m_followFocus)
            m_focus.focused(application, found.field->path);
        return found.field;
    }
    // No field within the budget: the scout looks on, for the paste after the speech and the
    // next press.
    scout(application, std::chrono::milliseconds::zero());
    return found.other;
}

QStringList AtspiAccessibilityDesktop::applicationsOf(qint32 processIdentifier)
{
    if (processIdentifier < 2 || processIdentifier == ownProcess() || !connectToBus())
        return {};
    return m_applications.applicationsOf(processIdentifier);
}

void AtspiAccessibilityDesktop::forgetConnection(const QString& busName)
{
    // A closed connection's unique name is never given out again: nothing kept about it can be
    // of use.
    m_reader.forget(busName);
    m_menuBars.forget(busName);
    m_focus.forget(busName);
    m_scout.forget(busName);
    m_bus.forget(busName);
}

std::optional<AccessibleElement> AtspiAccessibilityDesktop::focusedElement(
    qint32 processIdentifier, std::chrono::milliseconds budget)
{
    if (processIdentifier == ownProcess())
        return m_own.focusedElement();
    const QDeadlineTimer deadline(budget);
    for (const QString& application : applicationsOf(processIdentifier)) {
        if (deadline.hasExpired())
            break;
        if (std::optional<AccessibleElement> found = focusIn(application, deadline))
            return found;
    }
    return std::nullopt;
}

std::optional<AccessibleElement> AtspiAccessibilityDesktop::focusedWindow(
    qint32 processIdentifier, std::chrono::milliseconds budget)
{
    if (processIdentifier == ownProcess())
        return m_own.focusedWindow();
    const QDeadlineTimer deadline(budget);
    for (const QString& application : applicationsOf(processIdentifier)) {
        if (deadline.hasExpired())
            break;
        if (std::optional<AccessibleElement> window = m_reader.activeWindow(application, deadline))
            return window;
    }
    return std::nullopt;
}

void AtspiAccessibilityDesktop::prepareAccessibility(qint32)
{
    if (m_prepared)
        return;
    m_prepared = true;
    // Many toolkits build their accessibility tree only once this is set. Nobody waits for the
    // answer: the toolkits hear of the change from the bus launcher, not from us.
    QDBusMessage request = QDBusMessage::createMethodCall(
        u"org.a11y.Bus"_s, u"/org/a11y/bus"_s, u"org.freedesktop.DBus.Properties"_s, u"Set"_s);
    request << u"org.a11y.Status"_s << u"IsEnabled"_s << QVariant::fromValue(QDBusVariant(true));
    QDBusConnection::sessionBus().asyncCall(request, static_cast<int>(AtspiBus::callTimeout.count()));
}

std::optional<qint32> AtspiAccessibilityDesktop::processIdentifier(const AccessibleElement& element)
{
    if (OwnAccessibleWidgets::isOwn(element))
        return m_own.processIdentifier(element);
    if (!connectToBus())
        return std::nullopt;
    return m_applications.busProcess(element.busName);
}

AccessibleElementAttributes AtspiAccessibilityDesktop::attributes(const AccessibleElement& element)
{
    return attributesWithin(element, QDeadlineTimer(QDeadlineTimer::Forever));
}

AccessibleElementAttributes AtspiAccessibilityDesktop::attributes(
    const AccessibleElement& element, std::chrono::milliseconds budget)
{
    return attributesWithin(element, QDeadlineTimer(budget));
}

AccessibleElementAttributes AtspiAccessibilityDesktop::attributesWithin(
    const AccessibleElement& element, const QDeadlineTimer& deadline)
{
    if (OwnAccessibleWidgets::isOwn(element))
        return m_own.attributes(element);
    const AtspiObjectReader::Look seen = m_reader.lookAt(element, deadline);
    if (!seen.kind)
        return {};
    AccessibleElementAttributes result
        = describeAtspiObject(m_reader.objectFacts(element, *seen.kind, seen.states, deadline));
    if (result.role == u"AXMenuItem"_s) {
        const auto reply = m_bus.call(AtspiObjectReader::request(element,
                                          QStringLiteral(ATSPI_DBUS_INTERFACE_ACTION), u"GetKeyBinding"_s, { 0 }),
            deadline);
        std::tie(result.commandCharacter, result.commandModifiers) = parseAtspiKeyBinding(text(reply));
    }
    return result;
}

QList<AccessibleElement> AtspiAccessibilityDesktop::editableAncestors(const AccessibleElement& element)
{
    if (OwnAccessibleWidgets::isOwn(element))
        return {};
    QList<AccessibleElement> result = m_reader.editableAncestors(element, QDeadlineTimer(ancestorWalkBound));
    // The nearest first and the outermost last, as the handler tries them.
    if (result.size() > 2)
        result = { result.first(), result.last() };
    return result;
}

bool AtspiAccessibilityDesktop::isBetweenPages(const AccessibleElement& element)
{
    if (OwnAccessibleWidgets::isOwn(element))
        return false;
    return m_reader.isBetweenPages(element, QDeadlineTimer(ancestorWalkBound));
}

std::optional<AccessibleElement> AtspiAccessibilityDesktop::menuBar(
    qint32 processIdentifier, std::chrono::milliseconds budget)
{
    const QDeadlineTimer deadline(budget);
    for (const QString& application : applicationsOf(processIdentifier)) {
        if (deadline.hasExpired())
            break;
        if (std::optional<AccessibleElement> found = m_menuBars.find(application, deadline))
            return found;
    }
    return std::nullopt;
}

bool AtspiAccessibilityDesktop::isTrusted()
{
    return applicationX11HasXTest().value_or(false) && connectToBus();
}

std::optional<qint32> AtspiAccessibilityDesktop::frontmostProcessIdentifier()
{
    return m_activeWindow.frontmostProcessIdentifier();
}

std::optional<QString> AtspiAccessibilityDesktop::frontmostWindowClass()
{
    return m_activeWindow.frontmostWindowClass();
}

QList<qint32> AtspiAccessibilityDesktop::windowOwnerProcesses()
{
    return m_activeWindow.windowOwnerProcesses();
}

QList<qint32> AtspiAccessibilityDesktop::accessibleProcesses()
{
    QList<qint32> processes { ownProcess() };
    if (!connectToBus())
        return processes;
    for (const QString& application : m_applications.registryApplications(false).value_or(QStringList {})) {
        if (const std::optional<qint32> process = m_applications.busProcess(application);
            process && !processes.contains(*process))
            processes.append(*process);
    }
    return processes;
}

} // namespace vantro
