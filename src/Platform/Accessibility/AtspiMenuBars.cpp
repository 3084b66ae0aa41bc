/*
 * Finds an application's menu bar by rechecking the remembered one first and walking the shown
 * objects only when that fails, then remembers the path for the next call.
 */
#include "Platform/Accessibility/AtspiMenuBars.h"

#include "Platform/Accessibility/AtspiRoleMapping.h"

#include <atspi/atspi-constants.h>

namespace vantro {

AtspiMenuBars::AtspiMenuBars(AtspiObjectReader& reader)
    : m_reader(reader)
{
}

std::optional<AccessibleElement> AtspiMenuBars::find(const QString& application, const QDeadlineTimer& deadline)
{
    // The menu bar found last, while it still exists.
    if (const auto known = m_found.constFind(application); known != m_found.cend()) {
        const AccessibleElement bar { application, *known };
        const QList<quint32> words = m_reader.states(bar, deadline);
        // An empty list means the states could not be read, which drops the remembered bar just as
        // a defunct one does.
        if (!words.isEmpty() && !hasAtspiState(words, ATSPI_STATE_DEFUNCT))
            return bar;
        m_found.remove(application);
    }
    // The menu bar of the window in front.
    using Walk = AtspiObjectReader::Walk;
    const std::optional<AccessibleElement> window = m_reader.activeWindow(application, deadline);
    std::optional<AccessibleElement> found;
    // Without an active window the walk starts at the application's root, so any of its shown
    // windows may supply the bar.
    m_reader.walkShown(window.value_or(AccessibleElement { application, QStringLiteral(ATSPI_DBUS_PATH_ROOT) }),
        deadline, true,
        [&](const AccessibleElement& element, const std::optional<AtspiObjectReader::Kind>& kind,
            const QList<quint32>&) {
            if (!kind || kind->role != ATSPI_ROLE_MENU_BAR)
                return Walk::descend;
            found = element;
            return Walk::stop;
        });
    if (found)
        m_found.insert(application, found->path);
    return found;
}

} // namespace vantro
