#pragma once

#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vantro {

// Answers the requests for one selection owned by one window, over plain xcb (the clipboard
// keeper runs it without any toolkit): TARGETS, TIMESTAMP, MULTIPLE and the values it is
// given, each with exactly its stored type, element size and bytes; a value larger than one
// request goes out incrementally, a chunk each time the requestor deletes the property.
//
// What one request may cost is bounded: a MULTIPLE list is answered for its first
// multiplePairLimit pairs and within multipleByteLimit bytes, the rest refused pair by pair,
// and no request waits for another client or asks the server about an atom. Every transfer
// belongs to the ownership it started in: serve() and stop() end all of them at once, and
// nothing more of a value is sent afterwards.
//
// Only a MULTIPLE request asks the server something (the list on the requestor's window):
// with `whenReplied` set the answer is taken up when it comes, otherwise waited for.
class X11SelectionServer {
public:
    // One form of the content. `data` stays valid until the next serve() or stop().
    struct Value {
        xcb_atom_t target = XCB_ATOM_NONE;
        xcb_atom_t type = XCB_ATOM_NONE;
        std::uint8_t format = 8;
        const char* data = nullptr;
        std::size_t size = 0;
        // Handing this value out whole is reported (see `delivered`).
        bool delivery = false;
    };

    static constexpr std::size_t multiplePairLimit = 1024;
    static constexpr std::size_t multipleByteLimit = 4 * 1024 * 1024;
    static constexpr std::size_t largestChunk = 256 * 1024;

    // The protocol's own atoms.
    struct Atoms {
        xcb_atom_t targets = XCB_ATOM_NONE;
        xcb_atom_t timestamp = XCB_ATOM_NONE;
        xcb_atom_t multiple = XCB_ATOM_NONE;
        xcb_atom_t incr = XCB_ATOM_NONE;
    };
    // Their names, in the order of Atoms.
    static constexpr const char* atomNames[] = { "TARGETS", "TIMESTAMP", "MULTIPLE", "INCR" };

    // Interns the protocol's atoms (one round trip to the server, waited for).
    X11SelectionServer(xcb_connection_t* connection, xcb_window_t owner, xcb_atom_t selection);
    // With the protocol's atoms asked already. The largest request is read from the
    // connection: asked ahead (xcb_prefetch_maximum_request_length), it is not waited for.
    X11SelectionServer(xcb_connection_t* connection, xcb_window_t owner, xcb_atom_t selection, Atoms atoms);
    X11SelectionServer(const X11SelectionServer&) = delete;
    X11SelectionServer& operator=(const X11SelectionServer&) = delete;

    // Serves `values` for an ownership taken at `since`; every transfer of the previous
    // ownership ends.
    void serve(std::vector<Value> values, xcb_timestamp_t since);
    // Serves nothing any more; every transfer ends.
    void stop();
    bool serving() const { return m_serving; }
    std::size_t pendingTransfers() const { return m_transfers.size(); }

    // Answers a SelectionRequest: converts what it can, refuses the rest, and notifies the
    // requestor either way.
    void answer(const xcb_selection_request_event_t& request);
    // Continues the transfer a deleted property belongs to, if any.
    void propertyChanged(const xcb_property_notify_event_t& notify);

    // A delivery value was handed out whole to `requestor`: at once, or with the last chunk
    // of a transfer. Whose fetch counts is for the caller to tell.
    std::function<void(xcb_window_t requestor)> delivered;
    // Hands the reply to the request of a sequence number on once it has come (a handler that
    // gets nullptr refuses the request); unset, the reply is waited for.
    std::function<void(unsigned int sequence, std::function<void(const xcb_get_property_reply_t*)>)>
        whenReplied;

private:
    struct Transfer {
        std::size_t value = 0;
        std::size_t offset = 0;
    };

    // Writes `target` into `property`; false when it is refused. `budget`, when given, is
    // what direct writes of this request may still spend.
    bool convert(xcb_window_t requestor, xcb_atom_t target, xcb_atom_t property, std::size_t* budget,
        bool& handedDelivery);
    // Answers a MULTIPLE request from its `list`, if the ownership it was asked of still
    // holds (`generation`).
    void answerMultiple(const xcb_selection_request_event_t& request, const xcb_get_property_reply_t* list,
        std::uint64_t generation);
    void notify(const xcb_selection_request_event_t& request, xcb_atom_t property, bool handedDelivery);

    xcb_connection_t* m_connection;
    xcb_window_t m_owner;
    xcb_atom_t m_selection;
    xcb_atom_t m_targets = XCB_ATOM_NONE;
    xcb_atom_t m_timestamp = XCB_ATOM_NONE;
    xcb_atom_t m_multiple = XCB_ATOM_NONE;
    xcb_atom_t m_incr = XCB_ATOM_NONE;
    std::size_t m_chunk = largestChunk;

    bool m_serving = false;
    // Counts serve() and stop(): what was asked of one ownership is never answered from another.
    std::uint64_t m_generation = 0;
    xcb_timestamp_t m_since = XCB_CURRENT_TIME;
    std::vector<Value> m_values;
    std::unordered_map<xcb_atom_t, std::size_t> m_byTarget;
    // Keyed by (requestor window, property).
    std::map<std::pair<xcb_window_t, xcb_atom_t>, Transfer> m_transfers;
};

} // namespace vantro
