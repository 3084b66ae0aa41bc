#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <atspi/atspi.h>

namespace vantro::test {

// The names that elements of the desktop's applications took on while this object listened,
// as the accessibility bus announced them. A state an application shows only for a moment
// (a failure on the HUD, for one) can pass between two looks at a busy bus; its announcement
// stays here until cleared.
class AccessibleNameChanges {
public:
    AccessibleNameChanges();
    ~AccessibleNameChanges();
    AccessibleNameChanges(const AccessibleNameChanges&) = delete;
    AccessibleNameChanges& operator=(const AccessibleNameChanges&) = delete;

    // Whether an element of the application `pid` took one of `names` since the last clear().
    // Announcements that reached this process are taken in first.
    bool announced(qint64 pid, const QStringList& names);

    // How many times an element of the application `pid` was announced with the name `name`
    // since the last clear().
    int count(qint64 pid, const QString& name);

    // Takes in what has arrived, then forgets it: a later announced() sees only what comes
    // after. Whatever the application announced before it answered a look at the bus has
    // arrived by then (one sender's messages keep their order).
    void clear();

private:
    static void received(AtspiEvent* event, void* self);
    static void takeInArrived();

    AtspiEventListener* m_listener = nullptr;
    QList<QPair<qint64, QString>> m_names;
};

} // namespace vantro::test
