#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vantro::test {

// One element of an application as the accessibility bus shows it.
struct AccessibleNode {
    QString role; // the bus's role name ("push button", "text", "frame", …)
    QString name;
    QString text; // the Text interface's whole content, where the element has one
    int caret = -1; // the Text interface's caret offset, where the element has one
    bool focused = false;
    bool enabled = false;
};

// The first node of `nodes` with that role and one of those names.
std::optional<AccessibleNode> findAccessible(
    const QList<AccessibleNode>& nodes, const QString& role, const QStringList& names);

// What the application with process id `pid` shows on the accessibility bus right now:
// every showing element of its showing windows, in tree order, read afresh (no cache).
// Empty when the bus or the application is not there. Blocking; meant for test processes.
QList<AccessibleNode> accessibleSnapshot(qint64 pid);

// Performs the first action of the first showing element of that application whose role is
// "push button" and whose name is one of `names`; false when there is none.
bool pressAccessibleButton(qint64 pid, const QStringList& names);

} // namespace vantro::test
