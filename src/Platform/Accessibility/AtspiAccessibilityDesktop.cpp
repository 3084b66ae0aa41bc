#include "Platform/Accessibility/AtspiAccessibilityDesktop.h"

#include "Platform/X11/X11Connection.h"
#include "Support/MainThread.h"

#include <QApplication>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTimer>

#include <atspi/atspi-constants.h>

#include <algorithm>
#include <unistd.h>

namespace vantro {

using namespace Qt::StringLiterals;

namespace {

Q_LOGGING_CATEGORY(atspiLog, "vantro.accessibility")

const QString rootPath = QStringLiteral(ATSPI_DBUS_PATH_ROOT);
const QString accessibleInterface = QStringLiteral(ATSPI_DBUS_INTERFACE_ACCESSIBLE);
const QString registryName = QStringLiteral(ATSPI_DBUS_NAME_REGISTRY);
const QString focusEvent = u"object:state-changed:focused"_s;
const QString activationEvent = u"window:activate"_s;
const QString windowEventInterface = u"org.a11y.atspi.Event.Window"_s;
const QString ownBusName; // our own widgets carry no bus name

// Still holds the focus, and can be seen: toolkits mark a shown object SHOWING or VISIBLE, not
// always both, and leave FOCUSED on objects of hidden tabs and frames.
bool holdsFocus(const QList<quint32>& words)
{
    return hasAtspiState(words, ATSPI_STATE_FOCUSED)
        && (hasAtspiState(words, ATSPI_STATE_SHOWING) || hasAtspiState(words, ATSPI_STATE_VISIBLE))
        && !hasAtspiState(words, ATSPI_STATE_DEFUNCT);
}

AtspiBus::Request request(const AccessibleElement& element, const QString& interface, const QString& method,
    const QList<QVariant>& arguments = {})
{
    return AtspiObjectReader::request(element, interface, method, arguments);
}

QString text(const std::optional<QDBusMessage>& reply)
{
    return reply && !reply->arguments().isEmpty() ? reply->arguments().first().toString() : QString();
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
            if (application.startsWith(u':'))
                m_busProcesses.insert(application, process);
            // Unknown owners (a window manager that names no processes) keep every one a candidate.
            const QList<qint32> owners = windowOwnerProcesses();
            return owners.isEmpty() || owners.contains(process);
        },
        this)
{
    m_bus.whenConnected([this] { onBusConnected(); });
    // Looked for once the desktop is on the thread it asks from (it is moved there right after
    // it is made): the bus's watches and timers belong to that thread.
    QMetaObject::invokeMethod(this, [this] { m_bus.connect(); }, Qt::QueuedConnection);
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
    m_busProcesses.clear();
    m_reader.forgetAll();
    m_menuBars.clear();
    m_focus.clear();
    m_scout.stop();
    m_watchingApplications = false;
    m_subscribed = false;
    connectToBus();
}

AtspiAccessibilityDesktop::~AtspiAccessibilityDesktop()
{
    unsubscribeFromFocus();
}

bool AtspiAccessibilityDesktop::connectToBus()
{
    if (!m_bus.connect())
        return false;
    if (!m_watchingApplications) {
        m_watchingApplications = true;
        // Applications joining or leaving the registry, and connections closing, change what
        // the kept list of applications may say. Without them the list is read on every look-up.
        QDBusConnection& bus = m_bus.connection();
        if (!bus.connect(registryName, rootPath, QStringLiteral(ATSPI_DBUS_INTERFACE_EVENT_OBJECT),
                u"ChildrenChanged"_s, this, SLOT(onApplicationsChanged(QDBusMessage)))
            || !bus.connect(u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s, u"org.freedesktop.DBus"_s,
                u"NameOwnerChanged"_s, this, SLOT(onNameOwnerChanged(QString, QString, QString))))
            m_keepApplications = false;
    }
    if (m_followFocus && !m_subscribed)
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
    return m_bus.unansweredCount() + m_registryUnanswered;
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
    if (process < 2 || process == static_cast<qint32>(::getpid()))
        return;
    // Nothing here is waited for: arming the shortcut goes on while the registry and the bus
    // answer, however slowly.
    const auto sendScout = [this, process](const QString& application) {
        if (const auto known = m_busProcesses.constFind(application); known != m_busProcesses.cend()) {
            if (*known == process)
                scout(application, std::chrono::milliseconds::zero());
            return;
        }
        answerLater(m_bus.send(AtspiBus::daemonRequest(u"GetConnectionUnixProcessID"_s, { application }),
                        AtspiBus::callTimeout),
            [this, process, application](const QDBusMessage& reply) {
                const auto owner = static_cast<qint32>(reply.arguments().value(0).toUInt());
                if (application.startsWith(u':'))
                    m_busProcesses.insert(application, owner);
                if (owner == process)
                    scout(application, std::chrono::milliseconds::zero());
            });
    };
    if (m_applications && m_keepApplications) {
        for (const QString& application : std::as_const(*m_applications))
            sendScout(application);
        return;
    }
    answerLater(m_bus.send(request({ registryName, rootPath }, accessibleInterface, u"GetChildren"_s),
                    AtspiBus::callTimeout),
        [sendScout](const QDBusMessage& reply) {
            for (const AccessibleElement& application : AtspiBus::references(reply.arguments().value(0)))
                sendScout(application.busName);
        });
}

void AtspiAccessibilityDesktop::answerLater(
    const std::optional<QDBusPendingCall>& call, std::function<void(const QDBusMessage&)> answered)
{
    if (!call)
        return;
    auto* watcher = new QDBusPendingCallWatcher(*call, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
        [answered = std::move(answered)](QDBusPendingCallWatcher* finished) {
            finished->deleteLater();
            if (const std::optional<QDBusMessage> reply = AtspiBus::read(finished->reply());
                reply && !reply->arguments().isEmpty())
                answered(*reply);
        });
}

void AtspiAccessibilityDesktop::scout(const QString& application, std::chrono::milliseconds delay)
{
    if (!m_followFocus)
        return;
    m_scout.schedule(application, delay, [this, application] { return m_focus.recent(application); });
}

void AtspiAccessibilityDesktop::subscribeToFocus()
{
    QDBusConnection& bus = m_bus.connection();
    // Without the announcements the focus is still found by searching, only slower.
    if (!bus.connect(QString(), QString(), QStringLiteral(ATSPI_DBUS_INTERFACE_EVENT_OBJECT),
            u"StateChanged"_s, this, SLOT(onStateChanged(QDBusMessage)))) {
        qCWarning(atspiLog) << "focus changes of other applications cannot be followed";
        return;
    }
    m_subscribed = true;
    // A window coming to the front has a field focused inside, announced or not.
    bus.connect(QString(), QString(), windowEventInterface, u"Activate"_s, this,
        SLOT(onWindowActivated(QDBusMessage)));
    // Toolkits send only the events someone has registered for. The registration names no
    // application: one that names an application (even our own) reaches only that one.
    // Sent without waiting: a registry that stopped answering must not hold the arming.
    for (const QString& event : { focusEvent, activationEvent })
        m_bus.send({ { registryName, QStringLiteral(ATSPI_DBUS_PATH_REGISTRY) },
                       QStringLiteral(ATSPI_DBUS_INTERFACE_REGISTRY), u"RegisterEvent"_s, { event } },
            AtspiBus::callTimeout);
}

void AtspiAccessibilityDesktop::unsubscribeFromFocus()
{
    m_focus.clear();
    m_scout.stop();
    if (!m_subscribed)
        return;
    m_subscribed = false;
    m_bus.connection().disconnect(QString(), QString(), QStringLiteral(ATSPI_DBUS_INTERFACE_EVENT_OBJECT),
        u"StateChanged"_s, this, SLOT(onStateChanged(QDBusMessage)));
    m_bus.connection().disconnect(QString(), QString(), windowEventInterface, u"Activate"_s, this,
        SLOT(onWindowActivated(QDBusMessage)));
    for (const QString& event : { focusEvent, activationEvent })
        m_bus.send({ { registryName, QStringLiteral(ATSPI_DBUS_PATH_REGISTRY) },
                       QStringLiteral(ATSPI_DBUS_INTERFACE_REGISTRY), u"DeregisterEvent"_s, { event } },
            AtspiBus::callTimeout);
}

void AtspiAccessibilityDesktop::onWindowActivated(const QDBusMessage& message)
{
    if (m_followFocus)
        scout(message.service(), std::chrono::milliseconds(250));
}

void AtspiAccessibilityDesktop::onStateChanged(const QDBusMessage& message)
{
    const QList<QVariant> arguments = message.arguments();
    if (!m_followFocus || arguments.size() < 2 || arguments[0].toString() != "focused"_L1)
        return;
    ++m_focusAnnouncements;
    if (arguments[1].toInt() == 1) {
        m_focus.focused(message.service(), message.path());
        // Unless what it announced is the field, the scout finds the field inside.
        scout(message.service(), std::chrono::milliseconds(250));
    } else {
        m_focus.unfocused(message.service(), message.path());
    }
}

QList<AccessibleElement> AtspiAccessibilityDesktop::children(const AccessibleElement& element)
{
    if (element.busName == ownBusName)
        return {};
    // Within the capture's limit, and never longer than one call may take.
    return m_reader.children(element, QDeadlineTimer(AtspiBus::callTimeout));
}

QList<AccessibleElement> AtspiAccessibilityDesktop::children(
    const AccessibleElement& element, std::chrono::milliseconds budget)
{
    if (element.busName == ownBusName)
        return {};
    return m_reader.children(element, QDeadlineTimer(std::min(budget, AtspiBus::callTimeout)));
}

void AtspiAccessibilityDesktop::consider(FocusChoice& choice, const AccessibleElement& element,
    const std::optional<Kind>& kind, const QList<quint32>& words, const QDeadlineTimer& deadline)
{
    if (!kind || !holdsFocus(words))
        return;
    m_reader.remember(element, *kind, words);
    const AtspiObjectFacts facts = m_reader.objectFacts(element, *kind, words, deadline);
    if (isSecureObject(facts)) {
        if (!choice.secure)
            choice.secure = element;
    } else if (acceptsText(facts)) {
        if (!choice.editable)
            choice.editable = element;
    } else if (!choice.other) {
        choice.other = element;
    }
}

std::optional<AccessibleElement> AtspiAccessibilityDesktop::focusIn(
    const QString& application, const QDeadlineTimer& deadline)
{
    FocusChoice choice;
    // What the application announced, most recent first.
    QList<AccessibleElement> announced;
    for (const QString& path : m_focus.recent(application))
        announced.append({ application, path });
    if (!announced.isEmpty()) {
        const QList<AtspiObjectReader::Look> seen = m_reader.look(announced, deadline);
        for (qsizetype i = 0; i < announced.size(); ++i)
            consider(choice, announced[i], seen[i].kind, seen[i].states, deadline);
        if (choice.secure)
            return choice.secure;
        if (choice.editable)
            return choice.editable;
    }
    // Nothing announced takes text: the field, if any, is found in the window in front.
    if (const std::optional<AccessibleElement> window = m_reader.activeWindow(application, deadline)) {
        const FocusChoice found = searchFocus(*window, deadline);
        // What the search found is kept, so the paste after the speech needs no search.
        for (const std::optional<AccessibleElement>& field : { found.secure, found.editable }) {
            if (field) {
                if (m_followFocus)
                    m_focus.focused(application, field->path);
                return field;
            }
        }
        if (!choice.other)
            choice.other = found.other;
    }
    // No field within the budget: the scout looks on, for the paste after the speech and the
    // next press.
    scout(application, std::chrono::milliseconds::zero());
    return choice.other;
}

AtspiAccessibilityDesktop::FocusChoice AtspiAccessibilityDesktop::searchFocus(
    const AccessibleElement& window, const QDeadlineTimer& deadline)
{
    FocusChoice choice;
    // Where the toolkit answers for the whole window at once.
    if (std::optional<QList<AccessibleElement>> focused = m_reader.focusedObjects(window, deadline)) {
        // In tree order: the last of the nested focused objects is the deepest.
        std::reverse(focused->begin(), focused->end());
        const QList<AtspiObjectReader::Look> seen = m_reader.look(*focused, deadline);
        for (qsizetype i = 0; i < focused->size(); ++i)
            consider(choice, (*focused)[i], seen[i].kind, seen[i].states, deadline);
        return choice;
    }
    m_reader.walkShown(window, deadline, false,
        [&](const AccessibleElement& element, const std::optional<Kind>&, const QList<quint32>& words) {
            if (!hasAtspiState(words, ATSPI_STATE_FOCUSED))
                return Walk::descend;
            // A level deeper than the last: what it finds replaces what was found above.
            FocusChoice here;
            consider(here, element, m_reader.kinds({ element }, deadline).value(0), words, deadline);
            if (here.secure) {
                choice.secure = here.secure;
                return Walk::stop;
            }
            if (here.editable)
                choice.editable = here.editable;
            else if (here.other)
                choice.other = here.other;
            return Walk::descend;
        });
    return choice;
}

std::optional<qint32> AtspiAccessibilityDesktop::busProcess(const QString& busName)
{
    if (busName.isEmpty() || !connectToBus())
        return std::nullopt;
    // A unique bus name belongs to one connection for the bus's whole life and is never
    // given to another, so its process is asked once.
    if (const auto known = m_busProcesses.constFind(busName); known != m_busProcesses.cend())
        return *known;
    const auto reply = m_bus.callDaemon(u"GetConnectionUnixProcessID"_s, { busName });
    if (!reply || reply->arguments().isEmpty())
        return std::nullopt;
    const auto process = static_cast<qint32>(reply->arguments().first().toUInt());
    if (busName.startsWith(u':'))
        m_busProcesses.insert(busName, process);
    return process;
}

std::optional<QStringList> AtspiAccessibilityDesktop::registryApplications(bool reread)
{
    if (m_applications && !reread && m_keepApplications)
        return m_applications;
    // The registry answers at once when it answers at all: one that stopped costs a capture
    // one short wait, not its whole bound, and is not asked again for a moment.
    if (!m_registrySilent.hasExpired()) {
        // Unanswered for being slow, as the capture counts it: not a registry without applications.
        ++m_registryUnanswered;
        return std::nullopt;
    }
    const auto reply = m_bus.call(request({ registryName, rootPath }, accessibleInterface, u"GetChildren"_s),
        QDeadlineTimer(registryAnswerBound));
    if (!reply || reply->arguments().isEmpty()) {
        m_registrySilent = QDeadlineTimer(registryPause);
        return std::nullopt;
    }
    ++m_applicationListReads;
    QStringList names;
    for (const AccessibleElement& application : AtspiBus::references(reply->arguments().first()))
        names.append(application.busName);
    m_applications = names;
    return names;
}

QStringList AtspiAccessibilityDesktop::applicationsOf(qint32 processIdentifier)
{
    QStringList result;
    if (processIdentifier < 2 || processIdentifier == static_cast<qint32>(::getpid()) || !connectToBus())
        return result;
    const bool kept = m_applications.has_value() && m_keepApplications;
    const auto collect = [&](const QStringList& names) {
        for (const QString& name : names) {
            if (busProcess(name) == processIdentifier)
                result.append(name);
        }
    };
    collect(registryApplications(false).value_or(QStringList {}));
    // The application may have registered after the list was kept, and its announcement
    // may still wait in the queue (capture's retries do not return to the event loop).
    if (result.isEmpty() && kept)
        collect(registryApplications(true).value_or(QStringList {}));
    return result;
}

void AtspiAccessibilityDesktop::onApplicationsChanged(const QDBusMessage& message)
{
    m_applications.reset();
    const QList<QVariant> arguments = message.arguments();
    if (!m_followFocus || arguments.size() < 4 || arguments[0].toString() != "add"_L1)
        return;
    // A program that just joined has focused its field before its bridge was up: once its
    // window is shown, and again a while later for one that starts slowly.
    for (const AccessibleElement& application :
        AtspiBus::references(arguments[3].value<QDBusVariant>().variant())) {
        scout(application.busName, std::chrono::milliseconds(1500));
        QTimer::singleShot(6000, this,
            [this, name = application.busName] { scout(name, std::chrono::milliseconds::zero()); });
    }
}

void AtspiAccessibilityDesktop::onNameOwnerChanged(
    const QString& name, const QString& oldOwner, const QString& newOwner)
{
    // A well-known name can be let go while its connection stays; only a unique name
    // without owner means the connection closed.
    if (name.startsWith(u':') && newOwner.isEmpty() && !oldOwner.isEmpty())
        forgetConnection(name);
}

void AtspiAccessibilityDesktop::forgetConnection(const QString& busName)
{
    // A closed connection's unique name is never given out again: nothing kept about it
    // can be of use, and its process number may already belong to another program.
    if (m_applications)
        m_applications->removeAll(busName);
    m_busProcesses.remove(busName);
    m_reader.forget(busName);
    m_menuBars.remove(busName);
    m_focus.forget(busName);
    m_scout.forget(busName);
    m_bus.forget(busName);
}

std::optional<AccessibleElement> AtspiAccessibilityDesktop::focusedElement(
    qint32 processIdentifier, std::chrono::milliseconds budget)
{
    if (processIdentifier == static_cast<qint32>(::getpid()))
        return askOwn<AccessibleElement>([](OwnWidgets& own) { return own.element(QApplication::focusWidget()); });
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
    if (processIdentifier == static_cast<qint32>(::getpid())) {
        return askOwn<AccessibleElement>([](OwnWidgets& own) -> std::optional<AccessibleElement> {
            QWidget* focus = QApplication::focusWidget();
            return focus ? own.element(focus->window()) : std::nullopt;
        });
    }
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
    if (element.busName == ownBusName) {
        return askOwn<qint32>([element](OwnWidgets& own) -> std::optional<qint32> {
            return own.widget(element) ? std::optional(static_cast<qint32>(::getpid())) : std::nullopt;
        });
    }
    return busProcess(element.busName);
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
    if (element.busName == ownBusName) {
        return askOwn<AccessibleElementAttributes>([element](OwnWidgets& own) {
            QWidget* widget = own.widget(element);
            return std::optional(widget ? ownWidgetAttributes(widget) : AccessibleElementAttributes {});
        }).value_or(AccessibleElementAttributes {});
    }
    const AtspiObjectReader::Look seen = m_reader.lookAt(element, deadline);
    if (!seen.kind)
        return {};
    AccessibleElementAttributes result
        = describeAtspiObject(m_reader.objectFacts(element, *seen.kind, seen.states, deadline));
    if (result.role == u"AXMenuItem"_s) {
        const auto reply = m_bus.call(
            request(element, QStringLiteral(ATSPI_DBUS_INTERFACE_ACTION), u"GetKeyBinding"_s, { 0 }), deadline);
        std::tie(result.commandCharacter, result.commandModifiers) = parseKeyBinding(text(reply));
    }
    return result;
}

QList<AccessibleElement> AtspiAccessibilityDesktop::editableAncestors(const AccessibleElement& element)
{
    if (element.busName == ownBusName)
        return {};
    QList<AccessibleElement> result = m_reader.editableAncestors(element, QDeadlineTimer(ancestorWalkBound));
    // The nearest first and the outermost last, as the handler tries them.
    if (result.size() > 2)
        result = { result.first(), result.last() };
    return result;
}

std::optional<AccessibleElement> AtspiAccessibilityDesktop::menuBar(
    qint32 processIdentifier, std::chrono::milliseconds budget)
{
    const QDeadlineTimer deadline(budget);
    for (const QString& application : applicationsOf(processIdentifier)) {
        if (deadline.hasExpired())
            break;
        // The menu bar found last, while it still exists.
        if (const auto known = m_menuBars.constFind(application); known != m_menuBars.cend()) {
            const AccessibleElement bar { application, *known };
            const QList<quint32> words = m_reader.states(bar, deadline);
            if (!words.isEmpty() && !hasAtspiState(words, ATSPI_STATE_DEFUNCT))
                return bar;
            m_menuBars.remove(application);
        }
        // The menu bar of the window in front.
        const std::optional<AccessibleElement> window = m_reader.activeWindow(application, deadline);
        std::optional<AccessibleElement> found;
        m_reader.walkShown(window.value_or(AccessibleElement { application, rootPath }), deadline, true,
            [&](const AccessibleElement& element, const std::optional<Kind>& kind, const QList<quint32>&) {
                if (!kind || kind->role != ATSPI_ROLE_MENU_BAR)
                    return Walk::descend;
                found = element;
                return Walk::stop;
            });
        if (found) {
            m_menuBars.insert(application, found->path);
            return found;
        }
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
    QList<qint32> processes { static_cast<qint32>(::getpid()) };
    if (!connectToBus())
        return processes;
    for (const QString& application : registryApplications(false).value_or(QStringList {})) {
        if (const std::optional<qint32> process = busProcess(application);
            process && !processes.contains(*process))
            processes.append(*process);
    }
    return processes;
}

std::pair<std::optional<QString>, std::optional<int>> AtspiAccessibilityDesktop::parseKeyBinding(
    const QString& binding)
{
    const auto isControl = [](const QString& modifier) {
        return modifier == "control"_L1 || modifier == "primary"_L1 || modifier == "ctrl"_L1;
    };
    // GTK joins "mnemonic;menu path;accelerator", Qt "mnemonic;shortcut": the accelerator is
    // the part with Control in it.
    for (const QString& part : binding.split(u';')) {
        const QString accelerator = part.trimmed();
        QStringList modifiers;
        QString key;
        if (accelerator.contains(u'<')) {
            // "<Control><Shift>v", "<Primary>v"
            static const QRegularExpression modifierPattern(u"<([^>]+)>"_s);
            for (auto it = modifierPattern.globalMatch(accelerator); it.hasNext();)
                modifiers.append(it.next().captured(1).toLower());
            key = QString(accelerator).remove(modifierPattern).trimmed();
        } else if (const qsizetype plus = accelerator.lastIndexOf(u'+', accelerator.size() - 2); plus > 0) {
            // "Ctrl+V", "Ctrl+Shift+V", "Ctrl++"
            for (const QString& modifier : accelerator.left(plus).split(u'+'))
                modifiers.append(modifier.trimmed().toLower());
            key = accelerator.mid(plus + 1).trimmed();
        }
        if (key.isEmpty() || std::none_of(modifiers.cbegin(), modifiers.cend(), isControl))
            continue;
        int others = 0;
        for (const QString& modifier : std::as_const(modifiers)) {
            if (modifier == "shift"_L1)
                others |= 1;
            else if (modifier == "alt"_L1 || modifier == "mod1"_L1)
                others |= 2;
            else if (!isControl(modifier))
                others |= 4;
        }
        return { key, others };
    }
    return { std::nullopt, std::nullopt };
}

std::optional<AccessibleElement> AtspiAccessibilityDesktop::OwnWidgets::element(QWidget* widget)
{
    if (!widget)
        return std::nullopt;
    const QString path = u"/own/"_s + QString::number(reinterpret_cast<quintptr>(widget), 16);
    byPath.insert(path, widget);
    return AccessibleElement { ownBusName, path };
}

QWidget* AtspiAccessibilityDesktop::OwnWidgets::widget(const AccessibleElement& element) const
{
    return element.busName == ownBusName ? byPath.value(element.path).data() : nullptr;
}

template <typename T>
std::optional<T> AtspiAccessibilityDesktop::askOwn(std::function<std::optional<T>(OwnWidgets&)> question)
{
    // Written on the main thread, read here only once it has been.
    const auto answer = std::make_shared<std::optional<T>>();
    const std::shared_ptr<OwnWidgets> own = m_ownWidgets;
    if (!runOnMainThreadWithin([answer, own, question] { *answer = question(*own); }, ownAnswerBound))
        return std::nullopt;
    return *answer;
}

} // namespace vantro
