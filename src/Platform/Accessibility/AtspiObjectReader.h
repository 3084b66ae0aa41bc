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
// the deadline given. Nothing about an object is trusted for long: an entry that starts hiding
// its text becomes a password field under the same path, with a new role, so its role,
// interfaces, states and input type are read afresh at each look. What was read a moment ago
// answers again for `recentAnswer` only, since one capture asks about the same field several
// times within a few milliseconds. Used on the bus's thread.
class AtspiObjectReader {
public:
    static constexpr std::chrono::milliseconds recentAnswer { 150 };
    // Objects a single walk may look at, whatever its deadline.
    static constexpr int walkLimit = 5000;
    // Focused objects a window's query may name: a field sits a few levels deep at most, and
    // an application may answer with any number.
    static constexpr int focusedMatchLimit = 32;

    // What kind of object it is: its role and the interfaces the focus rules ask about.
    struct Kind {
        quint32 role = 0;
        bool editableText = false;
        bool collection = false;
    };
    // An object as one look found it: its kind (nothing where the application did not answer)
    // and its states (empty when unanswered).
    struct Look {
        std::optional<Kind> kind;
        QList<quint32> states;
    };
    enum class Walk { descend, skip, stop };
    using Visit = std::function<Walk(
        const AccessibleElement&, const std::optional<Kind>&, const QList<quint32>&)>;

    explicit AtspiObjectReader(AtspiBus& bus);

    static AtspiBus::Request request(const AccessibleElement& element, const QString& interface,
        const QString& method, const QList<QVariant>& arguments = {});
    static QList<quint32> stateWords(const std::optional<QDBusMessage>& reply);
    static bool isNull(const AccessibleElement& element);
    // The arguments of a Collection query for the first `focusedMatchLimit` objects in the
    // FOCUSED state, in tree order.
    static QList<QVariant> focusedObjectsQuery();

    // Each element's kind and states, asked now and all at once (one wait for them all).
    QList<Look> look(const QList<AccessibleElement>& elements, const QDeadlineTimer& deadline);
    // Each element's kind, from a moment ago or asked now, all at once.
    QList<std::optional<Kind>> kinds(const QList<AccessibleElement>& elements, const QDeadlineTimer& deadline);
    // The element's kind and states, from a moment ago or asked now.
    Look lookAt(const AccessibleElement& element, const QDeadlineTimer& deadline);
    // Keeps what a look found of the element for a moment.
    void remember(const AccessibleElement& element, const Kind& kind, const QList<quint32>& words);
    // The element's states, from a moment ago or asked now (empty when unanswered).
    QList<quint32> states(const AccessibleElement& element, const QDeadlineTimer& deadline);
    // Each element's states, asked now and all at once.
    QList<QList<quint32>> freshStates(
        const QList<AccessibleElement>& elements, const QDeadlineTimer& deadline);
    // Everything the kind of the object depends on, its states `words` given. Whether a page
    // marks an entry as a password input is read now unless it was a moment ago.
    AtspiObjectFacts objectFacts(const AccessibleElement& element, const Kind& kind,
        const QList<quint32>& words, const QDeadlineTimer& deadline);

    QList<AccessibleElement> children(const AccessibleElement& element, const QDeadlineTimer& deadline);
    // The application's window that is active now.
    std::optional<AccessibleElement> activeWindow(const QString& application, const QDeadlineTimer& deadline);
    // The focused objects below `window` in tree order, when the toolkit answers such a query
    // for the whole window at once (Collection); nothing otherwise.
    std::optional<QList<AccessibleElement>> focusedObjects(
        const AccessibleElement& window, const QDeadlineTimer& deadline);
    // Walks `root` and the objects below it that are on screen, a level at a time, each
    // level's states (and with `withKinds` roles and interfaces) asked at once, until `visit`
    // stops it, nothing is left, the deadline passes or `walkLimit` objects were seen.
    void walkShown(
        const AccessibleElement& root, const QDeadlineTimer& deadline, bool withKinds, const Visit& visit);
    // The objects above the element that take text, nearest first.
    QList<AccessibleElement> editableAncestors(
        const AccessibleElement& element, const QDeadlineTimer& deadline);
    // Whether the element is a web document with no children yet, or it or an object above it,
    // below the application's windows, says it is not among its parent's children (a page's
    // document after the browser moved on). False when unknown.
    bool isBetweenPages(const AccessibleElement& element, const QDeadlineTimer& deadline);

    // Forgets what was read about a connection that closed, or about every connection.
    void forget(const QString& busName);
    void forgetAll() { m_recent.clear(); }

private:
    struct RecentAnswer {
        std::optional<Kind> kind;
        QList<quint32> words;
        std::optional<bool> passwordInput;
        QDeadlineTimer fresh;
    };
    RecentAnswer* recent(const AccessibleElement& element);
    // The element's entry, a fresh one unless it was read a moment ago; what is older than a
    // moment is dropped meanwhile.
    RecentAnswer& keep(const AccessibleElement& element);
    // Each element's GetState (`withStates`) and GetRole and GetInterfaces (`withKinds`), in
    // that order, all sent at once.
    QList<std::optional<QDBusMessage>> ask(const QList<AccessibleElement>& elements,
        const QDeadlineTimer& deadline, bool withStates, bool withKinds);

    AtspiBus& m_bus;
    QHash<QString, QHash<QString, RecentAnswer>> m_recent; // bus name → path → read a moment ago
};

} // namespace vantro
