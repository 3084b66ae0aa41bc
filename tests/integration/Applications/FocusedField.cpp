/*
 * Finds the text field that has the keyboard focus in a process's active window, by asking the
 * AT-SPI accessibility bus. The process is looked up in the desktop's list of applications, its
 * windows are checked for the active state, and the focused objects below the active one are tried
 * from the last to the first. The chosen object is copied into a plain struct, so callers never
 * hold bus objects. Inside, AT-SPI objects are counted references: a function that returns a list
 * of them hands the references over, and its caller must release each one.
 */
#include "FocusedField.h"

#include "AtspiReading.h"

#include <QElapsedTimer>
#include <QList>

#include <atspi/atspi.h>

#include <functional>

namespace vantro::test {
namespace {

// Bounds the recursion of the walk in focusedBelow: the window is depth 0, so objects down to
// depth 60 are looked at and those at 61 are not.
constexpr int maximumDepth = 60;

// Either state is enough: an object scrolled out of view can be VISIBLE without being SHOWING, and
// still counts.
bool isShown(AtspiAccessible* element)
{
    return hasAtspiState(element, ATSPI_STATE_SHOWING) || hasAtspiState(element, ATSPI_STATE_VISIBLE);
}

// A terminal is accepted by its role, whether or not it reports itself EDITABLE.
bool takesText(AtspiAccessible* element)
{
    return hasAtspiState(element, ATSPI_STATE_EDITABLE)
        || atspi_accessible_get_role(element, nullptr) == ATSPI_ROLE_TERMINAL;
}

// Copies what the bus says of `element` into a struct that outlives it. The reference stays the
// caller's.
FocusedField describe(AtspiAccessible* element)
{
    FocusedField field;
    field.role = takeAtspiText(atspi_accessible_get_role_name(element, nullptr));
    field.name = takeAtspiText(atspi_accessible_get_name(element, nullptr));
    field.secure = atspi_accessible_get_role(element, nullptr) == ATSPI_ROLE_PASSWORD_TEXT;
    if (AtspiText* text = atspi_accessible_get_text_iface(element)) {
        // An end offset of -1 means up to the end of the text.
        field.text = takeAtspiText(atspi_text_get_text(text, 0, -1, nullptr));
        g_object_unref(text);
    }
    field.path = QString::fromUtf8(element->parent.path);
    // Without this the library could answer the timed question below from its own copy, and the
    // measured time would say nothing about the application.
    atspi_accessible_clear_cache(element);
    QElapsedTimer answering;
    answering.start();
    // Only the round trip matters here, so the states are dropped at once. The time is in whole
    // milliseconds: an answer within 0.4 ms reads as 0.
    if (AtspiStateSet* states = atspi_accessible_get_state_set(element))
        g_object_unref(states);
    field.answerTime = std::chrono::milliseconds(answering.elapsed());
    return field;
}

// The focused objects below `element` that are shown, in tree order, through the window's
// Collection where the toolkit offers one, otherwise by a walk.
QList<AtspiAccessible*> focusedBelow(AtspiAccessible* window)
{
    QList<AtspiAccessible*> found;
    if (AtspiCollection* collection = atspi_accessible_get_collection_iface(window)) {
        AtspiStateSet* states = atspi_state_set_new(nullptr);
        atspi_state_set_add(states, ATSPI_STATE_FOCUSED);
        // Matches objects that have the FOCUSED state. The null attributes, roles and interfaces
        // restrict nothing, and the final FALSE leaves the rule uninverted.
        AtspiMatchRule* rule
            = atspi_match_rule_new(states, ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_ALL,
                nullptr, ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_ALL, FALSE);
        // Canonical order is tree order, which focusedField relies on to find the deepest object;
        // the count of 0 sets no limit.
        GArray* matches = atspi_collection_get_matches(
            collection, rule, ATSPI_Collection_SORT_ORDER_CANONICAL, 0, TRUE, nullptr);
        g_object_unref(rule);
        g_object_unref(states);
        g_object_unref(collection);
        // An empty array is an answer and ends the search. Only a null one, a query that failed,
        // falls through to the walk.
        if (matches) {
            for (guint i = 0; i < matches->len; ++i)
                found.append(g_array_index(matches, AtspiAccessible*, i));
            // Frees the array's storage but not the references in it, which now belong to `found`
            // and so to the caller.
            g_array_free(matches, TRUE);
            return found;
        }
    }
    // Visits a parent before its children, which gives the same tree order as the query above. An
    // object that is not shown cuts off everything below it.
    const std::function<void(AtspiAccessible*, int)> walk = [&](AtspiAccessible* element, int depth) {
        if (depth > maximumDepth || !isShown(element))
            return;
        // Takes a reference of its own, because the loop below releases the child as soon as its
        // walk returns.
        if (hasAtspiState(element, ATSPI_STATE_FOCUSED))
            found.append(static_cast<AtspiAccessible*>(g_object_ref(element)));
        const gint children = atspi_accessible_get_child_count(element, nullptr);
        for (gint i = 0; i < children; ++i) {
            if (AtspiAccessible* child = atspi_accessible_get_child_at_index(element, i, nullptr)) {
                walk(child, depth + 1);
                g_object_unref(child);
            }
        }
    };
    walk(window, 0);
    return found;
}

void initialise()
{
    // A function's static is initialised once, on the first call, so callers may call this as
    // often as they like before using the library.
    static const bool initialised = [] {
        atspi_init();
        return true;
    }();
    Q_UNUSED(initialised);
}

// The applications of process `pid` in the registry's list as it is now (the library's own
// copy follows the registry's announcements, which a busy test process may not have read yet),
// each with a reference the caller gives back.
QList<AtspiAccessible*> applicationsOf(qint64 pid)
{
    initialise();
    QList<AtspiAccessible*> found;
    AtspiAccessible* desktop = atspi_get_desktop(0);
    if (!desktop)
        return found;
    atspi_accessible_clear_cache(desktop);
    const gint applications = atspi_accessible_get_child_count(desktop, nullptr);
    for (gint a = 0; a < applications; ++a) {
        AtspiAccessible* application = atspi_accessible_get_child_at_index(desktop, a, nullptr);
        if (!application)
            continue;
        // A match passes its reference on to `found`; any other application is released here. The
        // loop goes on after a match, as a process may be listed more than once.
        if (qint64(atspi_accessible_get_process_id(application, nullptr)) == pid)
            found.append(application);
        else
            g_object_unref(application);
    }
    g_object_unref(desktop);
    return found;
}

} // namespace

// Once a result is found the inner loops stop, but the loop over the applications runs to its end,
// because each of them still has a reference to give back.
std::optional<FocusedField> focusedField(qint64 pid)
{
    std::optional<FocusedField> result;
    for (AtspiAccessible* application : applicationsOf(pid)) {
        // Makes the count of windows below come from the application and not from the library's
        // earlier copy.
        atspi_accessible_clear_cache(application);
        const gint windows = atspi_accessible_get_child_count(application, nullptr);
        for (gint w = 0; w < windows && !result; ++w) {
            AtspiAccessible* window = atspi_accessible_get_child_at_index(application, w, nullptr);
            if (!window)
                continue;
            if (hasAtspiState(window, ATSPI_STATE_ACTIVE)) {
                const QList<AtspiAccessible*> focused = focusedBelow(window);
                // The last in tree order of the nested focused objects is the deepest.
                for (auto it = focused.crbegin(); it != focused.crend() && !result; ++it) {
                    // The shown state is checked here as well, since matches from the Collection
                    // have not been through isShown. With a focused document, section and entry in
                    // the list, the entry is tried first and the section only if the entry does
                    // not qualify.
                    if (isShown(*it) && takesText(*it))
                        result = describe(*it);
                }
                // Released only after describe has copied what it needs; the list holds references
                // whether or not one of them was chosen.
                for (AtspiAccessible* element : focused)
                    g_object_unref(element);
            }
            g_object_unref(window);
        }
        g_object_unref(application);
    }
    return result;
}

bool joinedAccessibilityBus(qint64 pid)
{
    // Only whether the list is empty matters. The references are released before the answer, and
    // the pointers left in the list are not used again.
    const QList<AtspiAccessible*> applications = applicationsOf(pid);
    for (AtspiAccessible* application : applications)
        g_object_unref(application);
    return !applications.isEmpty();
}

// Goes through the desktop's list itself instead of using applicationsOf, because the message for
// a missing process names the applications that are there. A typical result is: on the bus with 2
// window(s); "Notes"; "Draft" (active) [entry shown takes text].
QString describeAccessibility(qint64 pid)
{
    initialise();
    AtspiAccessible* desktop = atspi_get_desktop(0);
    if (!desktop)
        return QStringLiteral("no accessibility desktop");
    atspi_accessible_clear_cache(desktop);
    QString description = QStringLiteral("not on the accessibility bus");
    QStringList others;
    const gint applications = atspi_accessible_get_child_count(desktop, nullptr);
    for (gint a = 0; a < applications; ++a) {
        AtspiAccessible* application = atspi_accessible_get_child_at_index(desktop, a, nullptr);
        if (!application)
            continue;
        const qint64 process = qint64(atspi_accessible_get_process_id(application, nullptr));
        others.append(QStringLiteral("%1 (process %2)")
                          .arg(takeAtspiText(atspi_accessible_get_name(application, nullptr)))
                          .arg(process));
        if (process == pid) {
            atspi_accessible_clear_cache(application);
            const gint windows = atspi_accessible_get_child_count(application, nullptr);
            description = QStringLiteral("on the bus with %1 window(s)").arg(windows);
            for (gint w = 0; w < windows; ++w) {
                AtspiAccessible* window = atspi_accessible_get_child_at_index(application, w, nullptr);
                if (!window)
                    continue;
                const bool active = hasAtspiState(window, ATSPI_STATE_ACTIVE);
                // Both strings go into one arg() call, so a window name that itself contains "%2"
                // is not taken for a placeholder.
                description += QStringLiteral("; \"%1\"%2")
                                   .arg(takeAtspiText(atspi_accessible_get_name(window, nullptr)),
                                       active ? QStringLiteral(" (active)") : QString());
                if (active) {
                    // Lists all the focused objects, including those focusedField would pass over,
                    // so that the message shows why no field was found.
                    const QList<AtspiAccessible*> focused = focusedBelow(window);
                    for (AtspiAccessible* element : focused) {
                        description
                            += QStringLiteral(" [%1%2%3]")
                                   .arg(takeAtspiText(atspi_accessible_get_role_name(element, nullptr)),
                                       isShown(element) ? QStringLiteral(" shown") : QString(),
                                       takesText(element) ? QStringLiteral(" takes text") : QString());
                        g_object_unref(element);
                    }
                }
                g_object_unref(window);
            }
        }
        g_object_unref(application);
    }
    g_object_unref(desktop);
    // The text still begins with "not" only if no application matched, as a match replaces it with
    // one that begins with "on".
    if (description.startsWith(u"not"))
        description += QStringLiteral(" (process %1; the bus has: %2)").arg(pid).arg(others.join(u", "));
    return description;
}

} // namespace vantro::test
