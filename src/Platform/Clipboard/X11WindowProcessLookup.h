#pragma once

#include <QHash>
#include <QList>

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <optional>

namespace vantro {

class X11AtomCache;
class X11ClipboardConnection;

// The process a window belongs to, found as x11WindowProcess() finds it (the X server's own
// record of the client, else _NET_WM_PID on the window or one of its ancestors), but over the
// clipboard's connection without waiting for the server: each question is sent and its
// answer taken up from the event loop. Each window is asked about once until forget(): the
// answer is kept, and whoever asks while it is on its way gets it too.
class X11WindowProcessLookup {
public:
    using Done = std::function<void(std::optional<std::int32_t> process)>;
    // Windows whose process is kept; past this many the cache starts afresh.
    static constexpr qsizetype cacheLimit = 256;

    X11WindowProcessLookup(X11ClipboardConnection& connection, X11AtomCache& atoms);

    // Hands `done` the process of `window`, or nothing when it cannot be told: at once when
    // it is known, otherwise from the event loop. Dropped unrun when the connection goes
    // first.
    void find(xcb_window_t window, Done done);

    // Forgets what is known (a window id may be another client's later); answers on their
    // way still reach whoever asked, but are not kept.
    void forget();

private:
    void askServer(xcb_window_t window, xcb_atom_t pidAtom, Done done);
    void climb(xcb_window_t window, xcb_atom_t pidAtom, int level, Done done);

    X11ClipboardConnection& m_connection;
    X11AtomCache& m_atoms;
    quint64 m_generation = 0;
    QHash<xcb_window_t, std::optional<std::int32_t>> m_known;
    QHash<xcb_window_t, QList<Done>> m_asking;
};

} // namespace vantro
