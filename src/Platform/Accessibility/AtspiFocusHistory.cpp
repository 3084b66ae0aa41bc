/*
 * Keeps a bounded list of paths per bus name, moving a repeated path to the front.
 */
#include "Platform/Accessibility/AtspiFocusHistory.h"

namespace vantro {

void AtspiFocusHistory::focused(const QString& busName, const QString& path)
{
    QStringList& paths = m_paths[busName];
    paths.removeAll(path);
    paths.prepend(path);
    while (paths.size() > depth)
        paths.removeLast();
}

void AtspiFocusHistory::unfocused(const QString& busName, const QString& path)
{
    const auto it = m_paths.find(busName);
    if (it == m_paths.end())
        return;
    it->removeAll(path);
    // Dropping the empty list lets isEmpty() tell whether any path is left.
    if (it->isEmpty())
        m_paths.erase(it);
}

} // namespace vantro
