#pragma once

#include "Platform/Accessibility/AtspiFocusHistory.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace vantro {

// The focus announcements that arrived since they were last handled. Of each object only its
// last change is kept, and of each application only the `keptGained` objects that gained the
// focus last and the `keptLost` that lost it last, so a storm of announcements (an application
// moving its focus hundreds of times a second) costs one handling per application, however
// many arrived. Handled oldest first, the kept changes leave a focus history as every
// announcement would have: an object's place there depends only on its last change, the
// history holds no more objects than are kept gained, and an object it still holds after a
// storm among more objects than are kept lost is checked at each look-up anyway.
class AtspiFocusBatch {
public:
    static constexpr int keptGained = AtspiFocusHistory::depth;
    static constexpr int keptLost = 64;

    struct Change {
        QString path;
        bool gained = false;

        friend bool operator==(const Change&, const Change&) = default;
    };
    struct Application {
        QString name;
        // Oldest first.
        QList<Change> changes;
        // One of its windows came to the front.
        bool activated = false;
    };

    void focused(const QString& application, const QString& path, bool gained);
    void activated(const QString& application);
    // What arrived, the applications in the order they first announced something; the batch is
    // empty afterwards.
    QList<Application> take();
    // Announcements that arrived since the last take, each counted.
    int arrived() const { return m_arrived; }
    bool isEmpty() const { return m_order.isEmpty(); }

private:
    Application& entry(const QString& application);

    QHash<QString, Application> m_applications;
    QStringList m_order;
    int m_arrived = 0;
};

} // namespace vantro
