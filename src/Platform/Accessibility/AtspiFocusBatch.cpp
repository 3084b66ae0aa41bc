/*
 * Gathers announcements per application through entry(), which creates a record on first use,
 * until take() hands them all over and leaves the batch empty.
 */
#include "Platform/Accessibility/AtspiFocusBatch.h"

#include <algorithm>

namespace vantro {

AtspiFocusBatch::Application& AtspiFocusBatch::entry(const QString& application)
{
    ++m_arrived;
    const auto found = m_applications.find(application);
    if (found != m_applications.end())
        return *found;
    m_order.append(application);
    // The reference holds only until the hash changes again, so callers use it at once.
    return *m_applications.insert(application, { application, {}, false });
}

void AtspiFocusBatch::focused(const QString& application, const QString& path, bool gained)
{
    QList<Change>& changes = entry(application).changes;
    // Removing first moves a repeated path to the end, which keeps the list ordered by last
    // change.
    changes.removeIf([&](const Change& change) { return change.path == path; });
    changes.append({ path, gained });
    const auto kept = [&](bool kind) {
        return std::count_if(changes.cbegin(), changes.cend(), [&](const Change& change) { return change.gained == kind; });
    };
    // One append exceeds a limit by at most one: a 65th lost path drops the oldest lost one and no
    // gained one.
    if (kept(gained) > (gained ? keptGained : keptLost)) {
        // The oldest of its kind goes.
        changes.removeAt(std::find_if(changes.cbegin(), changes.cend(), [&](const Change& change) {
            return change.gained == gained;
        }) - changes.cbegin());
    }
}

void AtspiFocusBatch::activated(const QString& application)
{
    entry(application).activated = true;
}

QList<AtspiFocusBatch::Application> AtspiFocusBatch::take()
{
    QList<Application> result;
    for (const QString& application : std::as_const(m_order))
        result.append(m_applications.take(application));
    m_order.clear();
    m_applications.clear();
    m_arrived = 0;
    return result;
}

} // namespace vantro
