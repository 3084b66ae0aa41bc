/*
 * Reads an application's elements over the accessibility bus and presses its buttons. Both jobs
 * share one depth-first walk: visitApplication() finds the application by process id and passes
 * each of its windows to walk(), which calls a visitor per showing element. The visitor's answer
 * steers the walk: true goes on, false ends it across all remaining windows.
 */
#include "AccessibleSnapshot.h"

#include "AtspiReading.h"

#include <atspi/atspi.h>

#include <functional>

namespace vantro::test {
namespace {

// Elements deeper than this are beyond any window these suites read.
constexpr int maximumDepth = 40;

// Calls `visit` for every showing element under `element` (itself included) until it
// answers false; false when the walk was stopped.
bool walk(AtspiAccessible* element, int depth, const std::function<bool(AtspiAccessible*)>& visit)
{
    // An element that isn't showing hides its whole subtree, yet the answer is true so that its
    // siblings are still visited. A window starts at depth 0, so depth 40 is still read and 41 is
    // not.
    if (depth > maximumDepth || !hasAtspiState(element, ATSPI_STATE_SHOWING))
        return true;
    // The parent is visited before its children, which gives the snapshot its tree order.
    if (!visit(element))
        return false;
    const gint children = atspi_accessible_get_child_count(element, nullptr);
    for (gint i = 0; i < children; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(element, i, nullptr);
        if (!child)
            continue;
        const bool goOn = walk(child, depth + 1, visit);
        // Released before the result is looked at, so a stopped walk gives back its references on
        // every level.
        g_object_unref(child);
        if (!goOn)
            return false;
    }
    return true;
}

// Runs `visit` over the showing elements of every window of the application `pid`.
void visitApplication(qint64 pid, const std::function<bool(AtspiAccessible*)>& visit)
{
    // A function-local static, so the library is set up once, on the first visit.
    static const bool initialised = [] {
        atspi_init();
        return true;
    }();
    Q_UNUSED(initialised);
    AtspiAccessible* desktop = atspi_get_desktop(0);
    if (!desktop)
        return;
    const gint applications = atspi_accessible_get_child_count(desktop, nullptr);
    for (gint i = 0; i < applications; ++i) {
        AtspiAccessible* application = atspi_accessible_get_child_at_index(desktop, i, nullptr);
        if (!application)
            continue;
        if (qint64(atspi_accessible_get_process_id(application, nullptr)) == pid) {
            // Read what the application shows now, not what an earlier walk saw.
            atspi_accessible_clear_cache(application);
            const gint windows = atspi_accessible_get_child_count(application, nullptr);
            bool goOn = true;
            for (gint w = 0; w < windows && goOn; ++w) {
                AtspiAccessible* window = atspi_accessible_get_child_at_index(application, w, nullptr);
                if (!window)
                    continue;
                // A visitor's false ends the window loop through goOn rather than a return, so the
                // application and desktop references below are still released.
                goOn = walk(window, 0, visit);
                g_object_unref(window);
            }
            g_object_unref(application);
            break;
        }
        g_object_unref(application);
    }
    g_object_unref(desktop);
}

} // namespace

QList<AccessibleNode> accessibleSnapshot(qint64 pid)
{
    QList<AccessibleNode> nodes;
    visitApplication(pid, [&](AtspiAccessible* element) {
        AccessibleNode node;
        node.role = takeAtspiText(atspi_accessible_get_role_name(element, nullptr));
        node.name = takeAtspiText(atspi_accessible_get_name(element, nullptr));
        if (AtspiText* text = atspi_accessible_get_text_iface(element)) {
            // Offsets in this interface count characters, not bytes, so 0 to this count spans the
            // whole text.
            const gint length = atspi_text_get_character_count(text, nullptr);
            node.text = takeAtspiText(atspi_text_get_text(text, 0, length, nullptr));
            node.caret = atspi_text_get_caret_offset(text, nullptr);
            g_object_unref(text);
        }
        if (AtspiStateSet* states = atspi_accessible_get_state_set(element)) {
            node.focused = atspi_state_set_contains(states, ATSPI_STATE_FOCUSED);
            // Both states are required: an element that has only one of them is recorded as not
            // enabled.
            node.enabled = atspi_state_set_contains(states, ATSPI_STATE_ENABLED)
                && atspi_state_set_contains(states, ATSPI_STATE_SENSITIVE);
            g_object_unref(states);
        }
        nodes.append(node);
        // Never stops early, so the snapshot covers every element the walk reaches.
        return true;
    });
    return nodes;
}

std::optional<AccessibleNode> findAccessible(
    const QList<AccessibleNode>& nodes, const QString& role, const QStringList& names)
{
    // The order of `nodes` decides between several matches, not the order of `names`.
    for (const AccessibleNode& node : nodes) {
        if (node.role == role && names.contains(node.name))
            return node;
    }
    return std::nullopt;
}

bool pressAccessibleButton(qint64 pid, const QStringList& names)
{
    bool pressed = false;
    visitApplication(pid, [&](AtspiAccessible* element) {
        // True here means "not this one, keep looking".
        if (takeAtspiText(atspi_accessible_get_role_name(element, nullptr)) != u"push button"
            || !names.contains(takeAtspiText(atspi_accessible_get_name(element, nullptr))))
            return true;
        if (AtspiAction* action = atspi_accessible_get_action_iface(element)) {
            pressed = atspi_action_do_action(action, 0, nullptr);
            g_object_unref(action);
        }
        // The first match ends the search whether or not its action succeeded, so at most one
        // button is pressed; a match without an action interface leaves the result false.
        return false;
    });
    return pressed;
}

} // namespace vantro::test
