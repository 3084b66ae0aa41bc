#include "Platform/Accessibility/AtspiObjectReader.h"

#include <QDBusArgument>
#include <QDBusVariant>
#include <QMap>
#include <QSet>

#include <atspi/atspi-constants.h>

namespace vantro {

using namespace Qt::StringLiterals;

namespace {

const QString rootPath = QStringLiteral(ATSPI_DBUS_PATH_ROOT);
const QString accessibleInterface = QStringLiteral(ATSPI_DBUS_INTERFACE_ACCESSIBLE);

bool isShown(const QList<quint32>& words)
{
    return hasAtspiState(words, ATSPI_STATE_SHOWING) || hasAtspiState(words, ATSPI_STATE_VISIBLE);
}

QList<AccessibleElement> elements(const std::optional<QDBusMessage>& reply)
{
    QList<AccessibleElement> result;
    if (!reply || reply->arguments().isEmpty())
        return result;
    for (const AccessibleElement& element : AtspiBus::references(reply->arguments().first())) {
        if (!AtspiObjectReader::isNull(element))
            result.append(element);
    }
    return result;
}

} // namespace

AtspiObjectReader::AtspiObjectReader(AtspiBus& bus)
    : m_bus(bus)
{
}

AtspiBus::Request AtspiObjectReader::request(const AccessibleElement& element, const QString& interface,
    const QString& method, const QList<QVariant>& arguments)
{
    return { element, interface, method, arguments };
}

QList<quint32> AtspiObjectReader::stateWords(const std::optional<QDBusMessage>& reply)
{
    QList<quint32> words;
    if (reply && !reply->arguments().isEmpty())
        reply->arguments().first().value<QDBusArgument>() >> words;
    return words;
}

bool AtspiObjectReader::isNull(const AccessibleElement& element)
{
    return element.busName.isEmpty() || element.path == QLatin1String(ATSPI_DBUS_PATH_NULL);
}

QList<QVariant> AtspiObjectReader::focusedObjectsQuery()
{
    // The states are a bit set of two words; no attribute, role or interface is asked for.
    QList<int> states(2, 0);
    states[ATSPI_STATE_FOCUSED / 32] = static_cast<int>(1u << (ATSPI_STATE_FOCUSED % 32));
    QDBusArgument rule;
    rule.beginStructure();
    rule << states << static_cast<int>(ATSPI_Collection_MATCH_ALL);
    rule.beginMap(QMetaType::fromType<QString>(), QMetaType::fromType<QString>());
    rule.endMap();
    rule << static_cast<int>(ATSPI_Collection_MATCH_ALL) << QList<int> {}
         << static_cast<int>(ATSPI_Collection_MATCH_ALL) << QStringList {}
         << static_cast<int>(ATSPI_Collection_MATCH_ALL) << false;
    rule.endStructure();
    // The rule, tree order, no limit on the count, through every descendant.
    return { QVariant::fromValue(rule), static_cast<uint>(ATSPI_Collection_SORT_ORDER_CANONICAL), 0, true };
}

QList<std::optional<AtspiObjectReader::FixedFacts>> AtspiObjectReader::fixedFacts(
    const QList<AccessibleElement>& elements, const QDeadlineTimer& deadline)
{
    QList<std::optional<FixedFacts>> result(elements.size());
    QList<qsizetype> unknown;
    QList<AtspiBus::Request> requests;
    for (qsizetype i = 0; i < elements.size(); ++i) {
        const auto application = m_fixed.constFind(elements[i].busName);
        if (application != m_fixed.cend()) {
            if (const auto known = application->constFind(elements[i].path); known != application->cend()) {
                result[i] = *known;
                continue;
            }
        }
        unknown.append(i);
        requests.append(request(elements[i], accessibleInterface, u"GetRole"_s));
        requests.append(request(elements[i], accessibleInterface, u"GetInterfaces"_s));
    }
    const QList<std::optional<QDBusMessage>> answers = m_bus.callAll(requests, deadline);
    for (qsizetype k = 0; k < unknown.size(); ++k) {
        const std::optional<QDBusMessage>& role = answers[2 * k];
        const std::optional<QDBusMessage>& interfaces = answers[2 * k + 1];
        if (!role || role->arguments().isEmpty() || !interfaces)
            continue;
        FixedFacts fixed { role->arguments().first().toUInt() };
        const QStringList names = interfaces->arguments().value(0).toStringList();
        fixed.editableText = names.contains(QStringLiteral(ATSPI_DBUS_INTERFACE_EDITABLE_TEXT));
        fixed.collection = names.contains(QStringLiteral(ATSPI_DBUS_INTERFACE_COLLECTION));
        const AccessibleElement& element = elements[unknown[k]];
        m_fixed[element.busName].insert(element.path, fixed);
        result[unknown[k]] = fixed;
    }
    return result;
}

AtspiObjectReader::RecentAnswer* AtspiObjectReader::recent(const AccessibleElement& element)
{
    const auto application = m_recent.find(element.busName);
    if (application == m_recent.end())
        return nullptr;
    const auto found = application->find(element.path);
    return found != application->end() && !found->fresh.hasExpired() ? &*found : nullptr;
}

void AtspiObjectReader::rememberStates(const AccessibleElement& element, const QList<quint32>& words)
{
    if (words.isEmpty())
        return;
    QHash<QString, RecentAnswer>& application = m_recent[element.busName];
    // What is older than a moment is of no use: dropped as new answers come.
    application.removeIf([](const auto& entry) { return entry.value().fresh.hasExpired(); });
    application.insert(element.path, { words, std::nullopt, QDeadlineTimer(recentAnswer) });
}

QList<quint32> AtspiObjectReader::states(const AccessibleElement& element, const QDeadlineTimer& deadline)
{
    if (const RecentAnswer* known = recent(element))
        return known->words;
    const QList<quint32> words
        = stateWords(m_bus.call(request(element, accessibleInterface, u"GetState"_s), deadline));
    rememberStates(element, words);
    return words;
}

QList<QList<quint32>> AtspiObjectReader::freshStates(
    const QList<AccessibleElement>& elements, const QDeadlineTimer& deadline)
{
    QList<AtspiBus::Request> requests;
    for (const AccessibleElement& element : elements)
        requests.append(request(element, accessibleInterface, u"GetState"_s));
    QList<QList<quint32>> result;
    for (const std::optional<QDBusMessage>& answer : m_bus.callAll(requests, deadline))
        result.append(stateWords(answer));
    return result;
}

AtspiObjectFacts AtspiObjectReader::objectFacts(const AccessibleElement& element, const FixedFacts& fixed,
    const QList<quint32>& words, const QDeadlineTimer& deadline)
{
    AtspiObjectFacts facts { fixed.role, words, fixed.editableText, false };
    // A page may give a password input another role; the input's type still says what it is.
    if (fixed.role != ATSPI_ROLE_ENTRY)
        return facts;
    RecentAnswer* known = recent(element);
    if (known && known->passwordInput) {
        facts.passwordInput = *known->passwordInput;
        return facts;
    }
    const auto reply = m_bus.call(request(element, accessibleInterface, u"GetAttributes"_s), deadline);
    if (reply && !reply->arguments().isEmpty()) {
        QMap<QString, QString> attributes;
        reply->arguments().first().value<QDBusArgument>() >> attributes;
        facts.passwordInput
            = attributes.value(u"text-input-type"_s).compare("password"_L1, Qt::CaseInsensitive) == 0;
        if (known)
            known->passwordInput = facts.passwordInput;
    }
    return facts;
}

QList<AccessibleElement> AtspiObjectReader::children(
    const AccessibleElement& element, const QDeadlineTimer& deadline)
{
    return elements(m_bus.call(request(element, accessibleInterface, u"GetChildren"_s), deadline));
}

std::optional<AccessibleElement> AtspiObjectReader::activeWindow(
    const QString& application, const QDeadlineTimer& deadline)
{
    const QList<AccessibleElement> windows = children({ application, rootPath }, deadline);
    const QList<QList<quint32>> words = freshStates(windows, deadline);
    for (qsizetype i = 0; i < windows.size(); ++i) {
        if (hasAtspiState(words[i], ATSPI_STATE_ACTIVE))
            return windows[i];
    }
    return std::nullopt;
}

std::optional<QList<AccessibleElement>> AtspiObjectReader::focusedObjects(
    const AccessibleElement& window, const QDeadlineTimer& deadline)
{
    const std::optional<FixedFacts> facts = fixedFacts({ window }, deadline).value(0);
    if (!facts || !facts->collection)
        return std::nullopt;
    const auto reply = m_bus.call(request(window, QStringLiteral(ATSPI_DBUS_INTERFACE_COLLECTION),
                                      u"GetMatches"_s, focusedObjectsQuery()),
        deadline);
    if (!reply)
        return std::nullopt;
    return elements(reply);
}

void AtspiObjectReader::walkShown(
    const AccessibleElement& root, const QDeadlineTimer& deadline, bool withFacts, const Visit& visit)
{
    QList<AccessibleElement> level { root };
    QSet<QString> seen;
    while (!level.isEmpty() && !deadline.hasExpired() && seen.size() < walkLimit) {
        QList<AccessibleElement> current;
        for (const AccessibleElement& element : std::as_const(level)) {
            if (element.busName == root.busName && !seen.contains(element.path) && seen.size() < walkLimit) {
                seen.insert(element.path);
                current.append(element);
            }
        }
        const QList<QList<quint32>> words = freshStates(current, deadline);
        const QList<std::optional<FixedFacts>> fixed
            = withFacts ? fixedFacts(current, deadline) : QList<std::optional<FixedFacts>>(current.size());
        QList<AtspiBus::Request> below;
        for (qsizetype i = 0; i < current.size(); ++i) {
            // Only objects on screen hold the focus a person sees, or the window's menu bar.
            if (!isShown(words[i]))
                continue;
            const Walk next = visit(current[i], fixed[i], words[i]);
            if (next == Walk::stop)
                return;
            if (next == Walk::descend)
                below.append(request(current[i], accessibleInterface, u"GetChildren"_s));
        }
        level.clear();
        for (const std::optional<QDBusMessage>& reply : m_bus.callAll(below, deadline))
            level.append(elements(reply));
    }
}

QList<AccessibleElement> AtspiObjectReader::editableAncestors(
    const AccessibleElement& element, const QDeadlineTimer& deadline)
{
    const auto parentOf = [&](const AccessibleElement& child) {
        return request(
            child, u"org.freedesktop.DBus.Properties"_s, u"Get"_s, { accessibleInterface, u"Parent"_s });
    };
    const auto parentIn = [](const std::optional<QDBusMessage>& reply) -> std::optional<AccessibleElement> {
        if (!reply || reply->arguments().isEmpty())
            return std::nullopt;
        const QList<AccessibleElement> found
            = AtspiBus::references(reply->arguments().first().value<QDBusVariant>().variant());
        if (found.isEmpty() || isNull(found.first()))
            return std::nullopt;
        return found.first();
    };
    QList<AccessibleElement> result;
    std::optional<AccessibleElement> current = parentIn(m_bus.call(parentOf(element), deadline));
    for (int depth = 0; current && depth < 32 && current->path != rootPath && !deadline.hasExpired();
         ++depth) {
        // The object's states and the next parent, in one wait.
        const QList<std::optional<QDBusMessage>> answers = m_bus.callAll(
            { request(*current, accessibleInterface, u"GetState"_s), parentOf(*current) }, deadline);
        const std::optional<FixedFacts> fixed = fixedFacts({ *current }, deadline).value(0);
        if (fixed
            && acceptsText(
                AtspiObjectFacts { fixed->role, stateWords(answers[0]), fixed->editableText, false }))
            result.append(*current);
        current = parentIn(answers[1]);
    }
    return result;
}

void AtspiObjectReader::forget(const QString& busName)
{
    m_fixed.remove(busName);
    m_recent.remove(busName);
}

} // namespace vantro
