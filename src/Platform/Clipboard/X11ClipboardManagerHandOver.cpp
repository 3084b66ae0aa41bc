/*
 * Asks a clipboard manager to save the content in two rounds, both bounded by the same deadline:
 * first the manager's window and the server's time, then the conversion request itself. While
 * run() serves the connection, the connection's event handler must pass SelectionNotify events to
 * answered(), which sets the m_confirmed that the second round waits for.
 */
#include "Platform/Clipboard/X11ClipboardManagerHandOver.h"

#include "Platform/Clipboard/X11ClipboardConnection.h"

namespace vantro {

X11ClipboardManagerHandOver::X11ClipboardManagerHandOver(X11ClipboardConnection& connection, Atoms atoms)
    : m_connection(connection)
    , m_atoms(atoms)
{
}

bool X11ClipboardManagerHandOver::run(std::chrono::steady_clock::time_point deadline)
{
    if (m_connection.failed() || m_atoms.manager == XCB_ATOM_NONE)
        return false;
    // Whether a manager runs, and a time to stamp the request with, asked together. The
    // answers land in state of their own: one that comes after the deadline finds nobody.
    struct Answers {
        // Unset means not answered yet, while XCB_WINDOW_NONE is an answer: no manager.
        std::optional<xcb_window_t> manager;
        std::optional<xcb_timestamp_t> time;
    };
    const auto answers = std::make_shared<Answers>();
    m_connection.whenReplied<xcb_get_selection_owner_reply_t>(
        xcb_get_selection_owner(m_connection.handle(), m_atoms.manager).sequence,
        [answers](const xcb_get_selection_owner_reply_t* owner) {
            // A failed request counts as no manager, so the wait ends without running to the
            // deadline.
            answers->manager = owner ? owner->owner : XCB_WINDOW_NONE;
        });
    m_connection.askTime([answers](xcb_timestamp_t time) { answers->time = time; });
    if (!m_connection.serveUntil([&] { return answers->manager && answers->time; }, deadline)
        || *answers->manager == XCB_WINDOW_NONE)
        return false;
    // Cleared before asking, so that an answer to an earlier run cannot end this wait.
    m_confirmed.reset();
    xcb_convert_selection(m_connection.handle(), m_connection.window(), m_atoms.manager, m_atoms.saveTargets,
        m_atoms.property, *answers->time);
    m_connection.serveUntil([this] { return m_confirmed.has_value(); }, deadline);
    return m_confirmed.value_or(false);
}

bool X11ClipboardManagerHandOver::answered(const xcb_selection_notify_event_t& notify)
{
    if (notify.requestor != m_connection.window() || notify.selection != m_atoms.manager)
        return false;
    // By ICCCM, a property of none means the request was refused.
    m_confirmed = notify.property != XCB_ATOM_NONE;
    return true;
}

} // namespace vantro
