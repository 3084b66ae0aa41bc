/*
 * Incoming requests enter through answer(), which sends a MULTIPLE list to answerMultiple() and
 * any other target it accepts straight to convert(); both paths end in notify(). convert() writes
 * the property on the requestor's window or, for a large value, records a transfer that
 * propertyChanged() advances by one chunk per deletion. A transfer holds just an index into
 * m_values and an offset, so serve() and stop() drop all transfers before they touch the values.
 * The caller has to pass in both SelectionRequest and PropertyNotify events, or transfers stand
 * still.
 */
#include "Platform/Clipboard/X11SelectionServer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace vantro {

namespace {

// xcb allocates replies with malloc, so they have to go back through free() and not delete.
struct Free {
    void operator()(void* pointer) const { std::free(pointer); }
};
template <typename T> using Reply = std::unique_ptr<T, Free>;

// The longest MULTIPLE list read, in atoms: two per pair, a whole list of the limit and far
// more than any real requestor sends.
constexpr std::uint32_t multipleListAtoms = 65536;

} // namespace

namespace {

X11SelectionServer::Atoms internProtocolAtoms(xcb_connection_t* connection)
{
    // Asked together: one wait for all four.
    const auto& names = X11SelectionServer::atomNames;
    xcb_intern_atom_cookie_t cookies[std::size(names)];
    for (std::size_t i = 0; i < std::size(names); ++i)
        cookies[i]
            = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(names[i])), names[i]);
    X11SelectionServer::Atoms atoms;
    // Has to keep the order of atomNames, because reply i is stored through fields[i].
    xcb_atom_t* fields[] = { &atoms.targets, &atoms.timestamp, &atoms.multiple, &atoms.incr };
    for (std::size_t i = 0; i < std::size(names); ++i) {
        const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookies[i], nullptr));
        *fields[i] = reply ? reply->atom : XCB_ATOM_NONE;
    }
    return atoms;
}

} // namespace

X11SelectionServer::X11SelectionServer(xcb_connection_t* connection, xcb_window_t owner, xcb_atom_t selection)
    : X11SelectionServer(connection, owner, selection, internProtocolAtoms(connection))
{
}

X11SelectionServer::X11SelectionServer(
    xcb_connection_t* connection, xcb_window_t owner, xcb_atom_t selection, Atoms atoms)
    : m_connection(connection)
    , m_owner(owner)
    , m_selection(selection)
    , m_targets(atoms.targets)
    , m_timestamp(atoms.timestamp)
    , m_multiple(atoms.multiple)
    , m_incr(atoms.incr)
{
    // What one ChangeProperty may carry, its header left aside.
    const std::size_t request = std::size_t(xcb_get_maximum_request_length(m_connection)) * 4;
    // The limit comes in units of 4 bytes: 65535 units are 262140 bytes, which gives a chunk of
    // 262076, while a much larger limit is capped at largestChunk. At 64 bytes or fewer the
    // subtraction would give zero or wrap round, so the default stays.
    if (request > 64)
        m_chunk = std::min(largestChunk, request - 64);
}

void X11SelectionServer::serve(std::vector<Value> values, xcb_timestamp_t since)
{
    m_transfers.clear();
    m_values = std::move(values);
    m_byTarget.clear();
    for (std::size_t i = 0; i < m_values.size(); ++i) {
        const xcb_atom_t target = m_values[i].target;
        // convert() answers these targets itself, so they get no entry. emplace() keeps the first
        // of two values with the same target: A, B, A gives A at 0 and B at 1.
        if (target != XCB_ATOM_NONE && target != m_targets && target != m_timestamp && target != m_multiple)
            m_byTarget.emplace(target, i);
    }
    m_since = since;
    m_serving = true;
    ++m_generation;
}

void X11SelectionServer::stop()
{
    m_transfers.clear();
    m_values.clear();
    m_byTarget.clear();
    m_serving = false;
    ++m_generation;
}

void X11SelectionServer::answer(const xcb_selection_request_event_t& request)
{
    // A requestor of the obsolete kind names no property: the target's name serves as one.
    const xcb_atom_t property = request.property != XCB_ATOM_NONE ? request.property : request.target;
    // A time before m_since belongs to an earlier ownership. XCB_CURRENT_TIME is 0 and would fail
    // that comparison, so it is let through by name: with m_since at 500, times 0 and 500 pass and
    // 499 is refused.
    const bool ours = m_serving && request.owner == m_owner && request.selection == m_selection
        && (request.time == XCB_CURRENT_TIME || request.time >= m_since);
    // Without a property there is no list to read, so such a MULTIPLE falls through to the refusal
    // below.
    if (ours && request.target == m_multiple && request.property != XCB_ATOM_NONE) {
        // The list of (target, property) pairs waits on the requestor's window: one question
        // to the server, whatever its length.
        const xcb_get_property_cookie_t cookie = xcb_get_property(m_connection, 0, request.requestor,
            request.property, XCB_GET_PROPERTY_TYPE_ANY, 0, multipleListAtoms);
        // Taken now so that a serve() or stop() before the reply shows as a difference: asked at 3
        // and compared with 4, the list is refused.
        const std::uint64_t generation = m_generation;
        if (whenReplied) {
            // The request is captured by copy because the event is only borrowed for this call.
            // `this` is captured bare, so the handler must not run after the object is gone.
            whenReplied(cookie.sequence, [this, request, generation](const xcb_get_property_reply_t* list) {
                answerMultiple(request, list, generation);
            });
        } else {
            const Reply<xcb_get_property_reply_t> list(xcb_get_property_reply(m_connection, cookie, nullptr));
            answerMultiple(request, list.get(), generation);
        }
        return;
    }
    bool handedDelivery = false;
    const bool served = ours && request.target != m_multiple
        && convert(request.requestor, request.target, property, nullptr, handedDelivery);
    // Follows convert(), so the property is already written when the requestor learns of it.
    notify(request, served ? property : XCB_ATOM_NONE, handedDelivery);
}

void X11SelectionServer::notify(
    const xcb_selection_request_event_t& request, xcb_atom_t property, bool handedDelivery)
{
    xcb_selection_notify_event_t notify {};
    notify.response_type = XCB_SELECTION_NOTIFY;
    // Time, selection and target are echoed, as the requestor matches the answer to its request by
    // them.
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = property;
    xcb_send_event(
        m_connection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
    xcb_flush(m_connection);
    // Only values written whole count here; an incremental one is reported by propertyChanged()
    // when it ends.
    if (property != XCB_ATOM_NONE && handedDelivery && delivered)
        delivered(request.requestor);
}

void X11SelectionServer::answerMultiple(const xcb_selection_request_event_t& request,
    const xcb_get_property_reply_t* list, std::uint64_t generation)
{
    // Asked of an ownership that has ended meanwhile: refused, as any request to it would be.
    if (generation != m_generation || !m_serving || !list || list->format != 32 || list->bytes_after > 0) {
        // This also covers a failed reply, elements that are not 32 bits wide, and a list cut off
        // at multipleListAtoms, which leaves bytes_after above 0.
        notify(request, XCB_ATOM_NONE, false);
        return;
    }
    bool handedDelivery = false;
    // The pairs as listed; an empty list is answered with an empty one.
    const auto* listed = static_cast<const xcb_atom_t*>(xcb_get_property_value(list));
    // Copied because refusals are marked in it. The length is in bytes: 16 bytes are 4 atoms, or
    // two pairs.
    std::vector<xcb_atom_t> pairs(listed, listed + xcb_get_property_value_length(list) / 4);
    // One allowance for the whole list: with m_chunk at 256 KiB, sixteen values of that size fit
    // and a seventeenth is refused.
    std::size_t budget = multipleByteLimit;
    // An odd last atom has no partner and is written back unchanged: five atoms give pairs at 0
    // and 2.
    for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
        // A pair past the limit, a nested MULTIPLE or a pair without a property is refused
        // the way the protocol refuses one: its property replaced by None.
        const bool answerable
            = i / 2 < multiplePairLimit && pairs[i] != m_multiple && pairs[i + 1] != XCB_ATOM_NONE;
        if (!answerable || !convert(request.requestor, pairs[i], pairs[i + 1], &budget, handedDelivery))
            pairs[i + 1] = XCB_ATOM_NONE;
    }
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, request.requestor, request.property, list->type,
        32, static_cast<std::uint32_t>(pairs.size()), pairs.data());
    // The request as a whole succeeds even if each pair was refused; the requestor reads that from
    // the list.
    notify(request, request.property, handedDelivery);
}

// Sets handedDelivery but never clears it, so one delivery value anywhere in a MULTIPLE list is
// enough.
bool X11SelectionServer::convert(
    xcb_window_t requestor, xcb_atom_t target, xcb_atom_t property, std::size_t* budget, bool& handedDelivery)
{
    if (target == m_targets) {
        std::vector<xcb_atom_t> offered { m_targets, m_timestamp, m_multiple };
        for (const Value& value : m_values)
            offered.push_back(value.target);
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_ATOM, 32,
            static_cast<std::uint32_t>(offered.size()), offered.data());
        return true;
    }
    if (target == m_timestamp) {
        xcb_change_property(
            m_connection, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_INTEGER, 32, 1, &m_since);
        return true;
    }
    const auto found = m_byTarget.find(target);
    if (found == m_byTarget.end())
        return false;
    const Value& value = m_values[found->second];
    // Any format but 16 or 32 goes out as 8, so unit is 1, 2 or 4 and never zero.
    const std::uint8_t format = value.format == 16 || value.format == 32 ? value.format : 8;
    const std::size_t unit = format / 8;
    if (value.size > m_chunk) {
        // Too large for one request: announce the size, then hand out a chunk each time the
        // requestor deletes the property.
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        // Selected before the property is written, or the deletion that starts the transfer could
        // be missed.
        xcb_change_window_attributes(m_connection, requestor, XCB_CW_EVENT_MASK, &mask);
        // The protocol reads this number as a lower bound, so capping it still holds.
        const std::uint32_t size = static_cast<std::uint32_t>(std::min<std::size_t>(value.size, UINT32_MAX));
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, requestor, property, m_incr, 32, 1, &size);
        // A repeated request for the same window and property starts again at offset 0. The budget
        // is not charged, as the bytes go out later.
        m_transfers[{ requestor, property }] = Transfer { found->second, 0 };
        return true;
    }
    if (budget) {
        if (value.size > *budget)
            return false;
        *budget -= value.size;
    }
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, requestor, property, value.type, format,
        static_cast<std::uint32_t>(value.size / unit), value.data);
    if (value.delivery)
        handedDelivery = true;
    return true;
}

void X11SelectionServer::propertyChanged(const xcb_property_notify_event_t& notify)
{
    // Writing a chunk raises a notification too; only a deletion says that the last one was
    // fetched.
    if (notify.state != XCB_PROPERTY_DELETE)
        return;
    const auto found = m_transfers.find({ notify.window, notify.atom });
    if (found == m_transfers.end())
        return;
    Transfer& transfer = found->second;
    const Value& value = m_values[transfer.value];
    const std::uint8_t format = value.format == 16 || value.format == 32 ? value.format : 8;
    const std::size_t unit = format / 8;
    // Rounded down to whole elements. With a chunk of 262144, a value of 600000 bytes goes out as
    // 262144, 262144, 75712 and finally 0.
    const std::size_t length = std::min(m_chunk / unit * unit, value.size - transfer.offset);
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, notify.window, notify.atom, value.type, format,
        static_cast<std::uint32_t>(length / unit), value.data + transfer.offset);
    transfer.offset += length;
    xcb_flush(m_connection);
    // The empty chunk that ends the transfer has just been written.
    if (length == 0) {
        // The flag is copied and the transfer erased before the callback runs, so a handler may
        // call serve() or stop() without pulling data from under this method.
        const bool delivery = value.delivery;
        m_transfers.erase(found);
        if (delivery && delivered)
            delivered(notify.window);
    }
}

} // namespace vantro
