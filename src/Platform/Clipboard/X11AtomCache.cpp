/*
 * Turns X11 names into atoms, asking the server only for names it does not hold yet. resolve()
 * answers at once from the cache when it can; otherwise it sends one request per missing name and
 * calls back after the last reply.
 */
#include "Platform/Clipboard/X11AtomCache.h"

#include "Platform/Clipboard/X11ClipboardConnection.h"

#include <memory>

namespace vantro {

X11AtomCache::X11AtomCache(X11ClipboardConnection& connection)
    : m_connection(connection)
{
}

void X11AtomCache::remember(const QList<QByteArray>& names, const QList<xcb_atom_t>& atoms)
{
    for (qsizetype i = 0; i < names.size() && i < atoms.size(); ++i) {
        // A full cache takes nothing more here, whereas resolve() empties it to make room.
        if (atoms[i] != XCB_ATOM_NONE && m_atoms.size() < atomLimit)
            m_atoms.insert(names[i], atoms[i]);
    }
}

// All or nothing: one unknown name gives no list.
std::optional<QList<xcb_atom_t>> X11AtomCache::cached(const QList<QByteArray>& names) const
{
    QList<xcb_atom_t> atoms;
    atoms.reserve(names.size());
    for (const QByteArray& name : names) {
        const auto found = m_atoms.constFind(name);
        if (found == m_atoms.constEnd())
            return std::nullopt;
        atoms.append(*found);
    }
    return atoms;
}

// `done` may run before this returns, when every name is known or the list is empty. The atoms
// come in the order of `names`, with XCB_ATOM_NONE where the server gave none.
void X11AtomCache::resolve(const QList<QByteArray>& names, std::function<void(const QList<xcb_atom_t>&)> done)
{
    if (const std::optional<QList<xcb_atom_t>> known = cached(names)) {
        done(*known);
        return;
    }
    struct Asked {
        QList<xcb_atom_t> atoms;
        qsizetype outstanding = 0;
        std::function<void(const QList<xcb_atom_t>&)> done;
    };
    // Shared by the reply handlers, which run after this method has returned.
    const auto asked = std::make_shared<Asked>();
    asked->atoms = QList<xcb_atom_t>(names.size(), XCB_ATOM_NONE);
    asked->done = std::move(done);
    QList<qsizetype> unknown;
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (const auto found = m_atoms.constFind(names[i]); found != m_atoms.constEnd())
            asked->atoms[i] = *found;
        else
            unknown.append(i);
    }
    // The known atoms are already copied into `asked`, so emptying the cache loses none of this
    // answer.
    if (m_atoms.size() + unknown.size() > atomLimit)
        m_atoms.clear();
    asked->outstanding = unknown.size();
    xcb_connection_t* c = m_connection.handle();
    // All asked together: one round trip, however many.
    for (const qsizetype index : unknown) {
        const QByteArray name = names[index];
        m_connection.whenReplied<xcb_intern_atom_reply_t>(
            xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.constData()).sequence,
            [this, asked, index, name](const xcb_intern_atom_reply_t* reply) {
                if (reply && reply->atom != XCB_ATOM_NONE) {
                    asked->atoms[index] = reply->atom;
                    if (m_atoms.size() >= atomLimit)
                        m_atoms.clear();
                    m_atoms.insert(name, reply->atom);
                }
                // Failed replies count as well, otherwise `done` would never run. With 3 names
                // missing, the third reply brings the count to 0.
                if (--asked->outstanding == 0)
                    asked->done(asked->atoms);
            });
    }
}

} // namespace vantro
