#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

struct xcb_connection_t;

namespace vantro {

// The window in front and the processes that own windows, read from the root window's
// properties on the application's own X connection. The atoms are asked of the server once:
// an atom, once it exists, names the same thing for the life of the server. Main thread.
class X11ActiveWindow final {
public:
    // The process of the active window (_NET_WM_PID), its class (WM_CLASS), and the processes
    // of every managed window (_NET_CLIENT_LIST), each without a duplicate.
    std::optional<qint32> frontmostProcessIdentifier();
    // The active window itself (_NET_ACTIVE_WINDOW).
    std::optional<quint32> frontmostWindow() { return x11Window("_NET_ACTIVE_WINDOW"); }
    std::optional<QString> frontmostWindowClass();
    QList<qint32> windowOwnerProcesses();

private:
    std::optional<quint32> x11Window(const char* property);
    // The atom of `name` on the application's connection, kept once the server has it.
    quint32 atom(xcb_connection_t* connection, const char* name);

    xcb_connection_t* m_atomsConnection = nullptr;
    QHash<QByteArray, quint32> m_atoms;
};

} // namespace vantro
