/*
 * Asks applications about their accessible objects over the bus and turns the replies into states,
 * kinds, children and parents. Questions about several objects go out as one batch, so a whole
 * level of a tree costs one wait, and a missing reply becomes an empty list or an empty optional.
 * Answers are kept for a short time by bus name and path: single looks consult them first, while
 * the walks and the fresh reads ask the application each time. Finding the active window stores
 * its kind, which the query for focused objects then uses. Walks are bounded by the deadline and
 * by a count of objects or levels.
 */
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

// Null references are dropped here, so callers need not test for them. A missing reply also gives
// an empty list: a caller that must tell failure from "no objects" has to look at the reply
// itself, as focusedObjects does.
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

// Both replies must have come, or the kind is unknown: without the interfaces, a text field would
// pass for an object that cannot be edited. An interfaces reply without arguments counts as an
// empty list, leaving both flags false.
std::optional<AtspiObjectReader::Kind> kindOf(
    const std::optional<QDBusMessage>& role, const std::optional<QDBusMessage>& interfaces)
{
    if (!role || role->arguments().isEmpty() || !interfaces)
        return std::nullopt;
    AtspiObjectReader::Kind kind { role->arguments().first().toUInt() };
    const QStringList names = interfaces->arguments().value(0).toStringList();
    kind.editableText = names.contains(QStringLiteral(ATSPI_DBUS_INTERFACE_EDITABLE_TEXT));
    kind.collection = names.contains(QStringLiteral(ATSPI_DBUS_INTERFACE_COLLECTION));
    return kind;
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

// An empty result stands for "no answer" throughout this class, which is why empty states are not
// stored as recent answers.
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
    // Picks the word, then the bit in it: the focused state is number 12, so word 12 / 32 = 0 gets
    // bit 12, the value 4096.
    states[ATSPI_STATE_FOCUSED / 32] = static_cast<int>(1u << (ATSPI_STATE_FOCUSED % 32));
    QDBusArgument rule;
    rule.beginStructure();
    rule << states << static_cast<int>(ATSPI_Collection_MATCH_ALL);
    // The empty map still has to declare its key and value types, since they are part of the
    // signature the receiver checks.
    rule.beginMap(QMetaType::fromType<QString>(), QMetaType::fromType<QString>());
    rule.endMap();
    // The fields are told apart by position alone: the match type of the attributes, the roles
    // with theirs, the interfaces with theirs, and last the flag that would invert the rule. The
    // casts make the match types go out as plain 32-bit integers.
    rule << static_cast<int>(ATSPI_Collection_MATCH_ALL) << QList<int> {}
         << static_cast<int>(ATSPI_Collection_MATCH_ALL) << QStringList {}
         << static_cast<int>(ATSPI_Collection_MATCH_ALL) << false;
    rule.endStructure();
    // The rule, tree order, the count, through every descendant.
    return { QVariant::fromValue(rule), static_cast<uint>(ATSPI_Collection_SORT_ORDER_CANONICAL),
        focusedMatchLimit, true };
}

// The answers form one flat list in the order of the elements, and a part that was not asked for
// takes no place in it. Callers therefore step by 3 with states and kinds, by 2 with kinds alone
// and by 1 with states alone; a change to the questions here must be matched in each of them.
QList<std::optional<QDBusMessage>> AtspiObjectReader::ask(const QList<AccessibleElement>& elements,
    const QDeadlineTimer& deadline, bool withStates, bool withKinds)
{
    QList<AtspiBus::Request> requests;
    for (const AccessibleElement& element : elements) {
        if (withStates)
            requests.append(request(element, accessibleInterface, u"GetState"_s));
        if (withKinds) {
            requests.append(request(element, accessibleInterface, u"GetRole"_s));
            requests.append(request(element, accessibleInterface, u"GetInterfaces"_s));
        }
    }
    return m_bus.callAll(requests, deadline);
}

QList<AtspiObjectReader::Look> AtspiObjectReader::look(
    const QList<AccessibleElement>& elements, const QDeadlineTimer& deadline)
{
    const QList<std::optional<QDBusMessage>> answers = ask(elements, deadline, true, true);
    QList<Look> result;
    // For the element at index 2, the states are answer 6, the role 7 and the interfaces 8.
    for (qsizetype i = 0; i < elements.size(); ++i)
        result.append({ kindOf(answers[3 * i + 1], answers[3 * i + 2]), stateWords(answers[3 * i]) });
    return result;
}

QList<std::optional<AtspiObjectReader::Kind>> AtspiObjectReader::kinds(
    const QList<AccessibleElement>& elements, const QDeadlineTimer& deadline)
{
    QList<std::optional<Kind>> result(elements.size());
    QList<AccessibleElement> unknown;
    // Remembers where each unknown element belongs in the result: of three elements with only the
    // middle one known, this holds 0 and 2, so answers 0 and 1 fill result 0, and answers 2 and 3
    // fill result 2.
    QList<qsizetype> unknownAt;
    for (qsizetype i = 0; i < elements.size(); ++i) {
        if (const RecentAnswer* known = recent(elements[i]); known && known->kind) {
            result[i] = known->kind;
        } else {
            unknown.append(elements[i]);
            unknownAt.append(i);
        }
    }
    if (unknown.isEmpty())
        return result;
    const QList<std::optional<QDBusMessage>> answers = ask(unknown, deadline, false, true);
    for (qsizetype k = 0; k < unknown.size(); ++k) {
        const std::optional<Kind> kind = kindOf(answers[2 * k], answers[2 * k + 1]);
        // A failed answer is returned but not kept, so the next call asks again.
        if (kind)
            keep(unknown[k]).kind = kind;
        result[unknownAt[k]] = kind;
    }
    return result;
}

AtspiObjectReader::Look AtspiObjectReader::lookAt(const AccessibleElement& element, const QDeadlineTimer& deadline)
{
    // An entry may hold only one of the two, as kinds and states are also stored separately; it is
    // used only when both are there, otherwise both are asked for again.
    if (const RecentAnswer* known = recent(element); known && known->kind && !known->words.isEmpty())
        return { known->kind, known->words };
    const Look seen = look({ element }, deadline).value(0);
    if (seen.kind && !seen.states.isEmpty())
        remember(element, *seen.kind, seen.states);
    return seen;
}

// The pointer leads into the hash, so it holds only until entries are added or removed. An expired
// entry counts as absent here but stays in place until keep clears it out.
AtspiObjectReader::RecentAnswer* AtspiObjectReader::recent(const AccessibleElement& element)
{
    const auto application = m_recent.find(element.busName);
    if (application == m_recent.end())
        return nullptr;
    const auto found = application->find(element.path);
    return found != application->end() && !found->fresh.hasExpired() ? &*found : nullptr;
}

AtspiObjectReader::RecentAnswer& AtspiObjectReader::keep(const AccessibleElement& element)
{
    // A live entry keeps its first deadline: facts added later do not prolong it, so nothing in an
    // entry is used for longer than `recentAnswer` after the entry was made.
    if (RecentAnswer* known = recent(element))
        return *known;
    QHash<QString, RecentAnswer>& application = m_recent[element.busName];
    // What is older than a moment is of no use: dropped as new answers come.
    application.removeIf([](const auto& entry) { return entry.value().fresh.hasExpired(); });
    return *application.insert(element.path, { std::nullopt, {}, std::nullopt, QDeadlineTimer(recentAnswer) });
}

void AtspiObjectReader::remember(const AccessibleElement& element, const Kind& kind, const QList<quint32>& words)
{
    // Empty states would overwrite good ones already in the entry.
    if (words.isEmpty())
        return;
    RecentAnswer& entry = keep(element);
    entry.kind = kind;
    entry.words = words;
}

// May return states read a moment ago. Where the present state matters, freshStates asks the
// application again.
QList<quint32> AtspiObjectReader::states(const AccessibleElement& element, const QDeadlineTimer& deadline)
{
    if (const RecentAnswer* known = recent(element); known && !known->words.isEmpty())
        return known->words;
    const QList<quint32> words
        = stateWords(m_bus.call(request(element, accessibleInterface, u"GetState"_s), deadline));
    if (!words.isEmpty())
        keep(element).words = words;
    return words;
}

// Gives one list per element in the same order, empty where no answer came. It neither reads nor
// updates the recent answers, so a later call to states may still return older words.
QList<QList<quint32>> AtspiObjectReader::freshStates(
    const QList<AccessibleElement>& elements, const QDeadlineTimer& deadline)
{
    QList<QList<quint32>> result;
    for (const std::optional<QDBusMessage>& answer : ask(elements, deadline, true, false))
        result.append(stateWords(answer));
    return result;
}

AtspiObjectFacts AtspiObjectReader::objectFacts(const AccessibleElement& element, const Kind& kind,
    const QList<quint32>& words, const QDeadlineTimer& deadline)
{
    AtspiObjectFacts facts { kind.role, words, kind.editableText, false };
    // A page may give a password input another role; the input's type still says what it is.
    if (kind.role != ATSPI_ROLE_ENTRY)
        return facts;
    RecentAnswer* known = recent(element);
    if (known && known->passwordInput) {
        facts.passwordInput = *known->passwordInput;
        return facts;
    }
    const auto reply = m_bus.call(request(element, accessibleInterface, u"GetAttributes"_s), deadline);
    // Without an answer the flag stays false and is not stored, so the next look asks again.
    if (reply && !reply->arguments().isEmpty()) {
        QMap<QString, QString> attributes;
        reply->arguments().first().value<QDBusArgument>() >> attributes;
        facts.passwordInput
            = attributes.value(u"text-input-type"_s).compare("password"_L1, Qt::CaseInsensitive) == 0;
        // The answer is stored only beside facts already known about the object; no entry is made
        // for it alone.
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
    // The kinds come in the same wait: a search of the window asks for it next.
    const QList<Look> seen = look(windows, deadline);
    // The first window marked active wins. It is returned even when its kind could not be read,
    // but only a complete answer is remembered.
    for (qsizetype i = 0; i < windows.size(); ++i) {
        if (hasAtspiState(seen[i].states, ATSPI_STATE_ACTIVE)) {
            if (seen[i].kind)
                remember(windows[i], *seen[i].kind, seen[i].states);
            return windows[i];
        }
    }
    return std::nullopt;
}

// An empty optional means the question could not be put or got no reply, because the window's kind
// is unknown, it has no Collection interface or the call failed. An empty list means the
// application answered and named no focused object.
std::optional<QList<AccessibleElement>> AtspiObjectReader::focusedObjects(
    const AccessibleElement& window, const QDeadlineTimer& deadline)
{
    const std::optional<Kind> kind = kinds({ window }, deadline).value(0);
    if (!kind || !kind->collection)
        return std::nullopt;
    const auto reply = m_bus.call(request(window, QStringLiteral(ATSPI_DBUS_INTERFACE_COLLECTION),
                                      u"GetMatches"_s, focusedObjectsQuery()),
        deadline);
    if (!reply)
        return std::nullopt;
    // An application may answer with more than it was asked for.
    return elements(reply).mid(0, focusedMatchLimit);
}

// Goes breadth first, so the visitor meets objects nearer the root earlier. The visitor sees only
// shown objects; a hidden one uses up part of `walkLimit` and its children are never asked for.
void AtspiObjectReader::walkShown(
    const AccessibleElement& root, const QDeadlineTimer& deadline, bool withKinds, const Visit& visit)
{
    QList<AccessibleElement> level { root };
    QSet<QString> seen;
    while (!level.isEmpty() && !deadline.hasExpired() && seen.size() < walkLimit) {
        QList<AccessibleElement> current;
        for (const AccessibleElement& element : std::as_const(level)) {
            // Paths are unique only within one bus name, so objects of other applications are left
            // out. The set of seen paths stops an object listed twice, or a loop in the tree, from
            // being walked again.
            if (element.busName == root.busName && !seen.contains(element.path) && seen.size() < walkLimit) {
                seen.insert(element.path);
                current.append(element);
            }
        }
        // The level's states, and kinds when asked for, in one wait.
        const QList<std::optional<QDBusMessage>> answers = ask(current, deadline, true, withKinds);
        const qsizetype stride = withKinds ? 3 : 1;
        QList<AtspiBus::Request> below;
        for (qsizetype i = 0; i < current.size(); ++i) {
            const QList<quint32> words = stateWords(answers[stride * i]);
            // Only objects on screen hold the focus a person sees, or the window's menu bar.
            if (!isShown(words))
                continue;
            const std::optional<Kind> kind
                = withKinds ? kindOf(answers[stride * i + 1], answers[stride * i + 2]) : std::nullopt;
            // Stopping ends the whole walk at once, even with children already queued from this
            // level. Any result other than stop or descend leaves out just what lies below this
            // object.
            const Walk next = visit(current[i], kind, words);
            if (next == Walk::stop)
                return;
            if (next == Walk::descend)
                below.append(request(current[i], accessibleInterface, u"GetChildren"_s));
        }
        // If no object was to be descended into, the level stays empty and the loop ends.
        level.clear();
        for (const std::optional<QDBusMessage>& reply : m_bus.callAll(below, deadline))
            level.append(elements(reply));
    }
}

namespace {

AtspiBus::Request parentOf(const AccessibleElement& child)
{
    return AtspiObjectReader::request(
        child, u"org.freedesktop.DBus.Properties"_s, u"Get"_s, { accessibleInterface, u"Parent"_s });
}

// The parent is read as a property, so its reference comes wrapped in a variant and has to be
// unwrapped first. The null reference counts as no parent.
std::optional<AccessibleElement> parentIn(const std::optional<QDBusMessage>& reply)
{
    if (!reply || reply->arguments().isEmpty())
        return std::nullopt;
    const QList<AccessibleElement> found
        = AtspiBus::references(reply->arguments().first().value<QDBusVariant>().variant());
    if (found.isEmpty() || AtspiObjectReader::isNull(found.first()))
        return std::nullopt;
    return found.first();
}

} // namespace

// Climbs from the element towards its window and answers true for a web document without children,
// or when an object on the way reports a negative index in its parent. Anything that cannot be
// told, such as a missing parent, a spent deadline or more than 32 levels, gives false.
bool AtspiObjectReader::isBetweenPages(const AccessibleElement& element, const QDeadlineTimer& deadline)
{
    const auto number = [](const std::optional<QDBusMessage>& reply) -> std::optional<int> {
        if (!reply || reply->arguments().isEmpty())
            return std::nullopt;
        // Property reads arrive wrapped in a variant, while method results such as the role and
        // the index are plain numbers; both forms are accepted.
        const QVariant value = reply->arguments().constFirst();
        return value.userType() == qMetaTypeId<QDBusVariant>() ? value.value<QDBusVariant>().variant().toInt()
                                                             : value.toInt();
    };
    AccessibleElement current = element;
    for (int depth = 0; depth < 32 && !deadline.hasExpired(); ++depth) {
        // The object's place among its parent's children and that parent, in one wait; for the
        // element itself, what it is and how many children it has too.
        QList<AtspiBus::Request> questions { request(current, accessibleInterface, u"GetIndexInParent"_s),
            parentOf(current) };
        if (depth == 0) {
            questions.append(request(current, accessibleInterface, u"GetRole"_s));
            questions.append(request(current, u"org.freedesktop.DBus.Properties"_s, u"Get"_s,
                { accessibleInterface, u"ChildCount"_s }));
        }
        const QList<std::optional<QDBusMessage>> answers = m_bus.callAll(questions, deadline);
        // Answers 2 and 3 exist only in the first round, so the depth must be tested first. An
        // empty optional equals no number, so a child count that failed to arrive is not taken for
        // zero.
        if (depth == 0 && number(answers[2]) == int(ATSPI_ROLE_DOCUMENT_WEB) && number(answers[3]) == 0)
            return true;
        const std::optional<AccessibleElement> parent = parentIn(answers[1]);
        // A window's place in its application is no toolkit's concern: the walk ends below it.
        if (!parent || parent->path == rootPath)
            return false;
        // A missing index counts as 0 and the climb goes on: only an index of -1 or less, actually
        // reported, is taken as proof.
        if (number(answers[0]).value_or(0) < 0)
            return true;
        current = *parent;
    }
    return false;
}

// Lists the ancestors that take text, nearest first and without the element itself. A parent that
// does not answer ends the climb, and what was gathered up to there is returned.
QList<AccessibleElement> AtspiObjectReader::editableAncestors(
    const AccessibleElement& element, const QDeadlineTimer& deadline)
{
    QList<AccessibleElement> result;
    std::optional<AccessibleElement> current = parentIn(m_bus.call(parentOf(element), deadline));
    for (int depth = 0; current && depth < 32 && current->path != rootPath && !deadline.hasExpired();
         ++depth) {
        // The object's states, kind and the next parent, in one wait.
        const QList<std::optional<QDBusMessage>> answers = m_bus.callAll(
            { request(*current, accessibleInterface, u"GetState"_s),
                request(*current, accessibleInterface, u"GetRole"_s),
                request(*current, accessibleInterface, u"GetInterfaces"_s), parentOf(*current) },
            deadline);
        const std::optional<Kind> kind = kindOf(answers[1], answers[2]);
        // The password flag is passed as false because the attributes are not asked for on this
        // climb.
        if (kind && acceptsText(AtspiObjectFacts { kind->role, stateWords(answers[0]), kind->editableText, false }))
            result.append(*current);
        current = parentIn(answers[3]);
    }
    return result;
}

void AtspiObjectReader::forget(const QString& busName)
{
    m_recent.remove(busName);
}

} // namespace vantro
