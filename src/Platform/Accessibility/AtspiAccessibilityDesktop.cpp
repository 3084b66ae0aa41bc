#include "Platform/Accessibility/AtspiAccessibilityDesktop.h"
#include "Platform/Accessibility/AtspiRoleMapping.h"
#include "Platform/X11/X11Connection.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSet>
#include <QtGui/qguiapplication_platform.h>

#include <atspi/atspi-constants.h>

#include <algorithm>
#include <unistd.h>

namespace vantro {

using namespace Qt::StringLiterals;

namespace {

Q_LOGGING_CATEGORY(atspiLog, "vantro.accessibility")

const QString rootPath = QStringLiteral(ATSPI_DBUS_PATH_ROOT);
const QString accessibleInterface = QStringLiteral(ATSPI_DBUS_INTERFACE_ACCESSIBLE);
const QString ownBusName; // our own widgets carry no bus name

// (so) references as AT-SPI hands them out.
QList<AccessibleElement> references(const QVariant& value)
{
    QList<AccessibleElement> result;
    if (!value.canConvert<QDBusArgument>())
        return result;
    const QDBusArgument argument = value.value<QDBusArgument>();
    if (argument.currentType() == QDBusArgument::StructureType) {
        QString service;
        QDBusObjectPath path;
        argument.beginStructure();
        argument >> service >> path;
        argument.endStructure();
        result.append({ service, path.path() });
        return result;
    }
    argument.beginArray();
    while (!argument.atEnd()) {
        QString service;
        QDBusObjectPath path;
        argument.beginStructure();
        argument >> service >> path;
        argument.endStructure();
        result.append({ service, path.path() });
    }
    argument.endArray();
    return result;
}

bool hasState(const QList<quint32>& words, AtspiStateType state)
{
    const int bit = static_cast<int>(state);
    return words.size() > bit / 32 && (words[bit / 32] & (1u << (bit % 32)));
}

bool isNull(const AccessibleElement& element)
{
    return element.busName.isEmpty() || element.path == QLatin1String(ATSPI_DBUS_PATH_NULL);
}

} // namespace

AtspiAccessibilityDesktop::AtspiAccessibilityDesktop()
    : m_bus(QStringLiteral("vantro-unconnected"))
{
}

AtspiAccessibilityDesktop::~AtspiAccessibilityDesktop()
{
    if (m_connected)
        QDBusConnection::disconnectFromBus(m_bus.name());
}

bool AtspiAccessibilityDesktop::connectToBus()
{
    if (m_connected)
        return m_bus.isConnected();
    QDBusMessage request = QDBusMessage::createMethodCall(
        u"org.a11y.Bus"_s, u"/org/a11y/bus"_s, u"org.a11y.Bus"_s, u"GetAddress"_s);
    const QDBusMessage reply
        = QDBusConnection::sessionBus().call(request, QDBus::Block, static_cast<int>(callTimeout.count()));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    const QString address = reply.arguments().first().toString();
    m_bus = QDBusConnection::connectToBus(address, u"vantro-accessibility"_s);
    m_connected = true;
    if (!m_bus.isConnected())
        return false;
    // Without the subscription the focus is still found by walking the tree, only slower.
    if (!m_bus.connect(QString(), QString(), QStringLiteral(ATSPI_DBUS_INTERFACE_EVENT_OBJECT),
            u"StateChanged"_s, this, SLOT(onStateChanged(QDBusMessage))))
        qCWarning(atspiLog) << "focus changes of other applications cannot be followed";
    // Applications joining or leaving the registry, and connections closing, change what
    // the kept list of applications may say. Without them the list is read on every look-up.
    if (!m_bus.connect(QStringLiteral(ATSPI_DBUS_NAME_REGISTRY), rootPath,
            QStringLiteral(ATSPI_DBUS_INTERFACE_EVENT_OBJECT), u"ChildrenChanged"_s, this,
            SLOT(onApplicationsChanged()))
        || !m_bus.connect(u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s, u"org.freedesktop.DBus"_s,
            u"NameOwnerChanged"_s, this, SLOT(onNameOwnerChanged(QString, QString, QString))))
        m_keepApplications = false;
    // Toolkits send only the events someone has registered for.
    QDBusMessage registration = QDBusMessage::createMethodCall(QStringLiteral(ATSPI_DBUS_NAME_REGISTRY),
        QStringLiteral(ATSPI_DBUS_PATH_REGISTRY), QStringLiteral(ATSPI_DBUS_INTERFACE_REGISTRY),
        u"RegisterEvent"_s);
    registration << u"object:state-changed:focused"_s << QStringList() << m_bus.baseService();
    m_bus.call(registration, QDBus::Block, static_cast<int>(callTimeout.count()));
    return true;
}

void AtspiAccessibilityDesktop::onStateChanged(const QDBusMessage& message)
{
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() < 2 || arguments[0].toString() != "focused"_L1)
        return;
    if (arguments[1].toInt() == 1)
        m_focusedPath.insert(message.service(), message.path());
    else if (m_focusedPath.value(message.service()) == message.path())
        m_focusedPath.remove(message.service());
}

std::optional<QDBusMessage> AtspiAccessibilityDesktop::call(const QString& service, const QString& path,
    const QString& interface, const QString& method, const QList<QVariant>& arguments)
{
    if (service.isEmpty() || !connectToBus())
        return std::nullopt;
    const auto hung = m_hungUntil.constFind(service);
    if (hung != m_hungUntil.cend() && !hung->hasExpired())
        return std::nullopt;
    QDBusMessage request = QDBusMessage::createMethodCall(service, path, interface, method);
    request.setArguments(arguments);
    ++m_callCount;
    const QDBusMessage reply = m_bus.call(request, QDBus::Block, static_cast<int>(callTimeout.count()));
    if (reply.type() == QDBusMessage::ErrorMessage) {
        if (reply.errorName() == "org.freedesktop.DBus.Error.NoReply"_L1
            || reply.errorName() == "org.freedesktop.DBus.Error.Timeout"_L1)
            m_hungUntil.insert(service, QDeadlineTimer(hungBackoff));
        return std::nullopt;
    }
    if (reply.type() != QDBusMessage::ReplyMessage)
        return std::nullopt;
    return reply;
}

std::optional<QVariant> AtspiAccessibilityDesktop::property(
    const AccessibleElement& element, const QString& name)
{
    const auto reply = call(element.busName, element.path, u"org.freedesktop.DBus.Properties"_s, u"Get"_s,
        { accessibleInterface, name });
    if (!reply || reply->arguments().isEmpty())
        return std::nullopt;
    return reply->arguments().first().value<QDBusVariant>().variant();
}

QList<quint32> AtspiAccessibilityDesktop::states(const AccessibleElement& element)
{
    const auto reply = call(element.busName, element.path, accessibleInterface, u"GetState"_s);
    QList<quint32> words;
    if (reply && !reply->arguments().isEmpty()) {
        const QDBusArgument argument = reply->arguments().first().value<QDBusArgument>();
        argument >> words;
    }
    return words;
}

std::optional<quint32> AtspiAccessibilityDesktop::role(const AccessibleElement& element)
{
    const auto reply = call(element.busName, element.path, accessibleInterface, u"GetRole"_s);
    if (!reply || reply->arguments().isEmpty())
        return std::nullopt;
    return reply->arguments().first().toUInt();
}

std::optional<AccessibleElement> AtspiAccessibilityDesktop::parent(const AccessibleElement& element)
{
    const std::optional<QVariant> value = property(element, u"Parent"_s);
    if (!value)
        return std::nullopt;
    const QList<AccessibleElement> found = references(*value);
    if (found.isEmpty() || isNull(found.first()))
        return std::nullopt;
    return found.first();
}

std::optional<qint32> AtspiAccessibilityDesktop::busProcess(const QString& busName)
{
    if (busName.isEmpty() || !connectToBus())
        return std::nullopt;
    // A unique bus name belongs to one connection for the bus's whole life and is never
    // given to another, so its process is asked once.
    if (const auto known = m_busProcesses.constFind(busName); known != m_busProcesses.cend())
        return *known;
    // The bus daemon answers this itself; no application is involved.
    QDBusMessage request = QDBusMessage::createMethodCall(u"org.freedesktop.DBus"_s,
        u"/org/freedesktop/DBus"_s, u"org.freedesktop.DBus"_s, u"GetConnectionUnixProcessID"_s);
    request << busName;
    const QDBusMessage reply = m_bus.call(request, QDBus::Block, static_cast<int>(callTimeout.count()));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    const auto process = static_cast<qint32>(reply.arguments().first().toUInt());
    if (busName.startsWith(u':'))
        m_busProcesses.insert(busName, process);
    return process;
}

std::optional<QStringList> AtspiAccessibilityDesktop::registryApplications(bool reread)
{
    if (m_applications && !reread && m_keepApplications)
        return m_applications;
    const auto reply
        = call(QStringLiteral(ATSPI_DBUS_NAME_REGISTRY), rootPath, accessibleInterface, u"GetChildren"_s);
    if (!reply || reply->arguments().isEmpty())
        return std::nullopt;
    ++m_applicationListReads;
    QStringList names;
    for (const AccessibleElement& application : references(reply->arguments().first()))
        names.append(application.busName);
    m_applications = names;
    return names;
}

QStringList AtspiAccessibilityDesktop::applicationsOf(qint32 processIdentifier)
{
    QStringList result;
    if (processIdentifier < 2 || processIdentifier == static_cast<qint32>(::getpid()))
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

void AtspiAccessibilityDesktop::onApplicationsChanged()
{
    m_applications.reset();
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
    m_fixed.remove(busName);
    m_focusedPath.remove(busName);
    m_hungUntil.remove(busName);
}

std::optional<AccessibleElement> AtspiAccessibilityDesktop::search(
    const AccessibleElement& root, const std::function<bool(const AccessibleElement&)>& match)
{
    const QDeadlineTimer deadline(callTimeout);
    QList<AccessibleElement> queue { root };
    QSet<QString> seen;
    while (!queue.isEmpty() && seen.size() < searchLimit && !deadline.hasExpired()) {
        const AccessibleElement element = queue.takeFirst();
        if (seen.contains(element.path))
            continue;
        seen.insert(element.path);
        if (element != root && match(element))
            return element;
        // Only showing objects can hold the focus or be the active window.
        if (element != root && !hasState(states(element), ATSPI_STATE_SHOWING))
            continue;
        queue.append(children(element));
    }
    return std::nullopt;
}

std::optional<AccessibleElement> AtspiAccessibilityDesktop::focusedElement(qint32 processIdentifier)
{
    if (processIdentifier == static_cast<qint32>(::getpid()))
        return ownElement(QApplication::focusWidget());
    for (const QString& application : applicationsOf(processIdentifier)) {
        const auto cached = m_focusedPath.constFind(application);
        if (cached != m_focusedPath.cend()) {
            const AccessibleElement element { application, *cached };
            if (hasState(states(element), ATSPI_STATE_FOCUSED))
                return element;
        }
        const auto found = search({ application, rootPath },
            [this](const AccessibleElement& e) { return hasState(states(e), ATSPI_STATE_FOCUSED); });
        if (found) {
            m_focusedPath.insert(application, found->path);
            return found;
        }
    }
    return std::nullopt;
}

std::optional<AccessibleElement> AtspiAccessibilityDesktop::focusedWindow(qint32 processIdentifier)
{
    if (processIdentifier == static_cast<qint32>(::getpid())) {
        QWidget* focus = QApplication::focusWidget();
        return focus ? ownElement(focus->window()) : std::nullopt;
    }
    for (const QString& application : applicationsOf(processIdentifier)) {
        for (const AccessibleElement& window : children({ application, rootPath })) {
            if (hasState(states(window), ATSPI_STATE_ACTIVE))
                return window;
        }
    }
    return std::nullopt;
}

void AtspiAccessibilityDesktop::prepareAccessibility(qint32)
{
    if (m_prepared)
        return;
    m_prepared = true;
    // Many toolkits build their accessibility tree only once this is set.
    QDBusMessage request = QDBusMessage::createMethodCall(
        u"org.a11y.Bus"_s, u"/org/a11y/bus"_s, u"org.freedesktop.DBus.Properties"_s, u"Set"_s);
    request << u"org.a11y.Status"_s << u"IsEnabled"_s << QVariant::fromValue(QDBusVariant(true));
    QDBusConnection::sessionBus().call(request, QDBus::Block, static_cast<int>(callTimeout.count()));
}

std::optional<qint32> AtspiAccessibilityDesktop::processIdentifier(const AccessibleElement& element)
{
    if (element.busName == ownBusName)
        return ownWidget(element) ? std::optional(static_cast<qint32>(::getpid())) : std::nullopt;
    return busProcess(element.busName);
}

AccessibleElementAttributes AtspiAccessibilityDesktop::attributes(const AccessibleElement& element)
{
    if (element.busName == ownBusName) {
        QWidget* widget = ownWidget(element);
        return widget ? ownWidgetAttributes(widget) : AccessibleElementAttributes {};
    }
    AccessibleElementAttributes result;
    const std::optional<FixedAttributes> fixed = fixedAttributes(element);
    if (!fixed)
        return result;
    const QList<quint32> stateWords = states(element);
    result.enabled = hasState(stateWords, ATSPI_STATE_ENABLED) || hasState(stateWords, ATSPI_STATE_SENSITIVE);
    result.valueSettable = hasState(stateWords, ATSPI_STATE_EDITABLE);
    describeRole(fixed->role, result);
    result.identifier = fixed->identifier;
    if (result.role == u"AXMenuItem"_s) {
        const auto reply = call(element.busName, element.path, QStringLiteral(ATSPI_DBUS_INTERFACE_ACTION),
            u"GetKeyBinding"_s, { 0 });
        if (reply && !reply->arguments().isEmpty())
            std::tie(result.commandCharacter, result.commandModifiers)
                = parseKeyBinding(reply->arguments().first().toString());
    }
    return result;
}

std::optional<AtspiAccessibilityDesktop::FixedAttributes> AtspiAccessibilityDesktop::fixedAttributes(
    const AccessibleElement& element)
{
    const auto application = m_fixed.constFind(element.busName);
    if (application != m_fixed.cend()) {
        if (const auto known = application->constFind(element.path); known != application->cend())
            return *known;
    }
    const std::optional<quint32> roleValue = role(element);
    if (!roleValue)
        return std::nullopt;
    FixedAttributes fixed { *roleValue, std::nullopt };
    const std::optional<QVariant> identifier = property(element, u"AccessibleId"_s);
    if (identifier && !identifier->toString().isEmpty())
        fixed.identifier = identifier->toString();
    // An application that has no identifier to give answers with an error, which is an
    // answer; one that let the call time out is asked again next time.
    const auto hung = m_hungUntil.constFind(element.busName);
    if (identifier || hung == m_hungUntil.cend() || hung->hasExpired())
        m_fixed[element.busName].insert(element.path, fixed);
    return fixed;
}

QList<AccessibleElement> AtspiAccessibilityDesktop::editableAncestors(const AccessibleElement& element)
{
    QList<AccessibleElement> result;
    if (element.busName == ownBusName)
        return result;
    std::optional<AccessibleElement> current = parent(element);
    for (int depth = 0; current && depth < 32 && current->path != rootPath; ++depth) {
        if (hasState(states(*current), ATSPI_STATE_EDITABLE))
            result.append(*current);
        current = parent(*current);
    }
    // The nearest first and the outermost last, as the handler tries them.
    if (result.size() > 2)
        result = { result.first(), result.last() };
    return result;
}

std::optional<AccessibleElement> AtspiAccessibilityDesktop::menuBar(qint32 processIdentifier)
{
    for (const QString& application : applicationsOf(processIdentifier)) {
        const auto found = search({ application, rootPath }, [this](const AccessibleElement& e) {
            return role(e) == static_cast<quint32>(ATSPI_ROLE_MENU_BAR);
        });
        if (found)
            return found;
    }
    return std::nullopt;
}

QList<AccessibleElement> AtspiAccessibilityDesktop::children(const AccessibleElement& element)
{
    if (element.busName == ownBusName)
        return {};
    const auto reply = call(element.busName, element.path, accessibleInterface, u"GetChildren"_s);
    if (!reply || reply->arguments().isEmpty())
        return {};
    QList<AccessibleElement> result;
    for (const AccessibleElement& child : references(reply->arguments().first())) {
        if (!isNull(child))
            result.append(child);
    }
    return result;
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

std::pair<std::optional<QString>, std::optional<int>> AtspiAccessibilityDesktop::parseKeyBinding(
    const QString& binding)
{
    // GTK joins "mnemonic;menu path;accelerator"; others give the accelerator alone.
    const QString accelerator = binding.section(u';', -1).trimmed();
    static const QRegularExpression modifierPattern(u"<([^>]+)>"_s);
    QStringList modifiers;
    for (auto it = modifierPattern.globalMatch(accelerator); it.hasNext();)
        modifiers.append(it.next().captured(1).toLower());
    const QString key = QString(accelerator).remove(modifierPattern).trimmed();
    const bool control = modifiers.contains(u"control"_s) || modifiers.contains(u"primary"_s)
        || modifiers.contains(u"ctrl"_s);
    if (!control || key.isEmpty())
        return { std::nullopt, std::nullopt };
    const bool others = std::any_of(modifiers.cbegin(), modifiers.cend(), [](const QString& modifier) {
        return modifier != "control"_L1 && modifier != "primary"_L1 && modifier != "ctrl"_L1;
    });
    return { key, others ? 1 : 0 };
}

std::optional<AccessibleElement> AtspiAccessibilityDesktop::ownElement(QWidget* widget)
{
    if (!widget)
        return std::nullopt;
    const QString path = u"/own/"_s + QString::number(reinterpret_cast<quintptr>(widget), 16);
    m_ownWidgets.insert(path, widget);
    return AccessibleElement { ownBusName, path };
}

QWidget* AtspiAccessibilityDesktop::ownWidget(const AccessibleElement& element) const
{
    return element.busName == ownBusName ? m_ownWidgets.value(element.path).data() : nullptr;
}

} // namespace vantro
