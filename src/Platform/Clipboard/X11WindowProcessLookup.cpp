/*
 * Resolves windows to process ids through callbacks, with m_known as cache and m_asking as the
 * list of callers per open question. find() starts one chain per window: the atom cache, then
 * askServer(), then climb() if the X Resource extension gives no pid. The chain ends in the answer
 * lambda of find(), which stores the result and runs the waiting callers. Each path through the
 * chain has to call its Done exactly once, or callers would wait on or be answered twice.
 */
#include "Platform/Clipboard/X11WindowProcessLookup.h"

#include "Platform/Clipboard/X11AtomCache.h"
#include "Platform/Clipboard/X11ClipboardConnection.h"

#include <xcb/res.h>

#include <cstring>
#include <memory>

namespace vantro {

namespace {

// Windows sit only a few levels below the root; a deeper walk means something is wrong.
constexpr int levelLimit = 16;

} // namespace

X11WindowProcessLookup::X11WindowProcessLookup(X11ClipboardConnection& connection, X11AtomCache& atoms)
    : m_connection(connection)
    , m_atoms(atoms)
{
}

void X11WindowProcessLookup::find(xcb_window_t window, Done done)
{
    if (window == XCB_WINDOW_NONE || m_connection.failed()) {
        done(std::nullopt);
        return;
    }
    // A stored empty result counts as known too, so a window whose process could not be told is
    // not asked about again while the entry lasts.
    if (const auto known = m_known.constFind(window); known != m_known.constEnd()) {
        done(*known);
        return;
    }
    if (const auto asking = m_asking.find(window); asking != m_asking.end()) {
        asking->append(std::move(done));
        return;
    }
    // Entered before any question goes out, because the answer lambda takes the callers from here
    // and climb() can finish at once, for instance when the atom is None.
    m_asking.insert(window, { std::move(done) });
    const quint64 generation = m_generation;
    const auto answer = [this, window, generation](std::optional<std::int32_t> process) {
        // If forget() ran meanwhile, say from generation 2 to 3, the result still goes to the
        // callers but stays out of the new cache.
        if (generation == m_generation) {
            // With 256 entries present the whole table is dropped, and the new window becomes its
            // only entry.
            if (m_known.size() >= cacheLimit)
                m_known.clear();
            m_known.insert(window, process);
        }
        // take() removes the entry before the callers run, so one that calls find() for this
        // window again does not append to the list being walked.
        for (const Done& waiting : m_asking.take(window))
            waiting(process);
    };
    // Known from the start (the connection's own atoms); asked again if the cache started
    // afresh since.
    m_atoms.resolve({ QByteArrayLiteral("_NET_WM_PID") },
        [this, window, answer](const QList<xcb_atom_t>& atoms) { askServer(window, atoms[0], answer); });
}

void X11WindowProcessLookup::forget()
{
    // m_asking is left alone, as its callers are still owed an answer.
    ++m_generation;
    m_known.clear();
}

void X11WindowProcessLookup::askServer(xcb_window_t window, xcb_atom_t pidAtom, Done done)
{
    xcb_connection_t* c = m_connection.handle();
    // Asked as the connection opened (X11ClipboardConnection::open()): kept, not waited for.
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_res_id);
    if (!extension || !extension->present) {
        climb(window, pidAtom, 0, std::move(done));
        return;
    }
    xcb_res_client_id_spec_t spec { window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID };
    m_connection.whenReplied<xcb_res_query_client_ids_reply_t>(xcb_res_query_client_ids(c, 1, &spec).sequence,
        [this, window, pidAtom, done = std::move(done)](
            const xcb_res_query_client_ids_reply_t* reply) mutable {
            if (reply) {
                for (xcb_res_client_id_value_iterator_t ids = xcb_res_query_client_ids_ids_iterator(reply);
                     ids.rem; xcb_res_client_id_value_next(&ids)) {
                    if ((ids.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID)
                        && ids.data->length == 4) {
                        const auto pid = static_cast<std::int32_t>(*xcb_res_client_id_value_value(ids.data));
                        if (pid > 0) {
                            // Returning right after this keeps climb() below from running the same
                            // callback again.
                            done(pid);
                            return;
                        }
                    }
                }
            }
            // Reached on a failed reply as well as on one without a usable pid.
            climb(window, pidAtom, 0, std::move(done));
        });
}

void X11WindowProcessLookup::climb(xcb_window_t window, xcb_atom_t pidAtom, int level, Done done)
{
    // Levels 0 to 15 are read; the sixteenth step up gives an empty result.
    if (pidAtom == XCB_ATOM_NONE || window == XCB_WINDOW_NONE || level >= levelLimit
        || m_connection.failed()) {
        done(std::nullopt);
        return;
    }
    xcb_connection_t* c = m_connection.handle();
    // Both questions go out together; the tree's answer comes second and decides.
    const auto pid = std::make_shared<std::optional<std::int32_t>>();
    // The result is shared between the two handlers because climb() may have returned before they
    // run. The property has to be asked first, so that its answer is stored when the tree handler
    // looks at it.
    m_connection.whenReplied<xcb_get_property_reply_t>(
        xcb_get_property(c, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1).sequence,
        [pid](const xcb_get_property_reply_t* reply) {
            if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == 4) {
                std::int32_t value = 0;
                std::memcpy(&value, xcb_get_property_value(reply), 4);
                if (value > 0)
                    *pid = value;
            }
        });
    m_connection.whenReplied<xcb_query_tree_reply_t>(xcb_query_tree(c, window).sequence,
        [this, pid, pidAtom, level, done = std::move(done)](const xcb_query_tree_reply_t* parent) mutable {
            // A pid found here ends the walk. For a child in a frame below the root, level 0 reads
            // the child and level 1 the frame, whose parent is the root, so the search stops
            // there.
            if (*pid)
                done(*pid);
            else if (!parent || parent->parent == parent->root)
                done(std::nullopt);
            else
                climb(parent->parent, pidAtom, level + 1, std::move(done));
        });
}

} // namespace vantro
