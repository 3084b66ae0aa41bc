#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>

#include <xcb/xcb.h>

#include <functional>
#include <optional>

namespace vantro {

class X11ClipboardConnection;

// The atoms of names, interned over the clipboard's connection without waiting for the server
// and kept for the next time. Past atomLimit names the cache starts afresh: a hostile owner
// may offer any number of distinct names.
class X11AtomCache {
public:
    static constexpr qsizetype atomLimit = 512;

    explicit X11AtomCache(X11ClipboardConnection& connection);

    // Keeps `atoms`, those of `names` in their order, asked elsewhere.
    void remember(const QList<QByteArray>& names, const QList<xcb_atom_t>& atoms);

    // The atoms of `names`, if every one is known already.
    std::optional<QList<xcb_atom_t>> cached(const QList<QByteArray>& names) const;

    // Hands `done` the atoms of `names`, in their order (XCB_ATOM_NONE for a name the server
    // refused), once every one is known: at once when they all are, otherwise from the event
    // loop. Dropped unrun when the connection goes first.
    void resolve(const QList<QByteArray>& names, std::function<void(const QList<xcb_atom_t>&)> done);

private:
    X11ClipboardConnection& m_connection;
    QHash<QByteArray, xcb_atom_t> m_atoms;
};

} // namespace vantro
