#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace vantro {

// The objects each application announced as focused, most recent first, as the accessibility
// bus's focus events tell them. Toolkits announce containers as well as the field (a page's
// document after its input, a tab before the editor in it), so a few are kept, not only the
// last; an object that announces losing the focus leaves the list.
class AtspiFocusHistory {
public:
    static constexpr int depth = 6;

    void focused(const QString& busName, const QString& path);
    void unfocused(const QString& busName, const QString& path);
    // Most recent first.
    QStringList recent(const QString& busName) const { return m_paths.value(busName); }
    void forget(const QString& busName) { m_paths.remove(busName); }
    void clear() { m_paths.clear(); }
    bool isEmpty() const { return m_paths.isEmpty(); }

private:
    QHash<QString, QStringList> m_paths;
};

} // namespace vantro
