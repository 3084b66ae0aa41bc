#pragma once

#include "Platform/Accessibility/AccessibleElement.h"
#include "Platform/Accessibility/AtspiBus.h"
#include "Platform/Accessibility/AtspiRoleMapping.h"

#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <chrono>
#include <functional>
#include <optional>

namespace vantro {

// Reads other applications' objects over the accessibility bus, every question bounded by
// the deadline given. What an object keeps for its life (its role and interfaces) is kept
// until its application's connection closes; what was read about it a moment ago (its states,
// whether a page's input is a password input) answers again for `recentAnswer`, since one
// capture asks about the same field several times within a few milliseconds; anything else is
// asked afresh. Main thread only.
class AtspiObjectReader {
public:
    static constexpr std::chrono::milliseconds recentAnswer { 150 };
    // Objects a single walk may look at, whatever its deadline.
    static constexpr int walkLimit = 5000;

    struct FixedFacts {
        quint32 role = 0;
        bool editableText = false;
        bool collection = false;
    };
    enum class Walk { descend, skip, stop };
    using Visit = std::function<Walk(
        const AccessibleElement&, const std::optional<FixedFacts>&, const QList<quint32>&)>;

    explicit AtspiObjectReader(AtspiBus& bus);

    static AtspiBus::Request request(const AccessibleElement& element, const QString& interface,
        const QString& method, const QList<QVariant>& arguments = {});
    static QList<quint32> stateWords(const std::optional<QDBusMessage>& reply);
    static bool isNull(const AccessibleElement& element);
    // The arguments of a Collection query for every object in the FOCUSED state, in tree order.
    static QList<QVariant> focusedObjectsQuery();

    // Role and interfaces of each element; nothing where the application did not answer.
    QList<std::optional<FixedFacts>> fixedFacts(
        const QList<AccessibleElement>& elements, const QDeadlineTimer& deadline);
    // The element's states, from a moment ago or asked now (empty when unanswered).
    QList<quint32> states(const AccessibleElement& element, const QDeadlineTimer& deadline);
    // Each element's states, asked now and all at once.
    QList<QList<quint32>> freshStates(
        const QList<AccessibleElement>& elements, const QDeadlineTimer& deadline);
    void rememberStates(const AccessibleElement& element, const QList<quint32>& words);
    // Everything the kind of the object depends on, its states `words` given.
    AtspiObjectFacts objectFacts(const AccessibleElement& element, const FixedFacts& fixed,
        const QList<quint32>& words, const QDeadlineTimer& deadline);

    QList<AccessibleElement> children(const AccessibleElement& element, const QDeadlineTimer& deadline);
    // The application's window that is active now.
    std::optional<AccessibleElement> activeWindow(const QString& application, const QDeadlineTimer& deadline);
    // The focused objects below `window` in tree order, when the toolkit answers such a query
    // for the whole window at once (Collection); nothing otherwise.
    std::optional<QList<AccessibleElement>> focusedObjects(
        const AccessibleElement& window, const QDeadlineTimer& deadline);
    // Walks `root` and the objects below it that are on screen, a level at a time, each
    // level's states (and with `withFacts` roles and interfaces) asked at once, until `visit`
    // stops it, nothing is left, the deadline passes or `walkLimit` objects were seen.
    void walkShown(
        const AccessibleElement& root, const QDeadlineTimer& deadline, bool withFacts, const Visit& visit);
    // The objects above the element that take text, nearest first.
    QList<AccessibleElement> editableAncestors(
        const AccessibleElement& element, const QDeadlineTimer& deadline);

    // Forgets what was kept about a connection that closed.
    void forget(const QString& busName);

private:
    struct RecentAnswer {
        QList<quint32> words;
        std::optional<bool> passwordInput;
        QDeadlineTimer fresh;
    };
    RecentAnswer* recent(const AccessibleElement& element);

    AtspiBus& m_bus;
    QHash<QString, QHash<QString, FixedFacts>> m_fixed; // bus name → path → role, interfaces
    QHash<QString, QHash<QString, RecentAnswer>> m_recent; // bus name → path → read a moment ago
};

} // namespace vantro
