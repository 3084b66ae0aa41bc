#pragma once

#include "Platform/Accessibility/AccessibleElement.h"
#include "Platform/Accessibility/AtspiObjectReader.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QString>

#include <optional>

namespace vantro {

// The menu bar of each application's window in front, where a look at the paste command
// starts. The one found last is kept and used again while it still exists, since searching a
// window for it asks about every object on the way. Used on the bus's thread.
class AtspiMenuBars {
public:
    explicit AtspiMenuBars(AtspiObjectReader& reader);

    std::optional<AccessibleElement> find(const QString& application, const QDeadlineTimer& deadline);
    void forget(const QString& application) { m_found.remove(application); }
    void clear() { m_found.clear(); }

private:
    AtspiObjectReader& m_reader;
    QHash<QString, QString> m_found; // bus name → the menu bar found last
};

} // namespace vantro
