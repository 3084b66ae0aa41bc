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
class X11SelectionServer {
public:
    // One form of the content. `data` stays valid until the next serve() or stop().
    struct Value {
        xcb_atom_t target = XCB_ATOM_NONE;
        xcb_atom_t type = XCB_ATOM_NONE;
        std::uint8_t format = 8;
        const char* data = nullptr;
        std::size_t size = 0;
        // Handing this value out whole may count as a delivery (see `delivered`).
        bool delivery = false;
    };

    static constexpr std::size_t multiplePairLimit = 1024;
    static constexpr std::size_t multipleByteLimit = 4 * 1024 * 1024;
    static constexpr std::size_t largestChunk = 256 * 1024;

    // Interns the protocol's atoms (one round trip to the server).
    X11SelectionServer(xcb_connection_t* connection, xcb_window_t owner, xcb_atom_t selection);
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

    // Asked at most once per request, and only when it asks for a delivery value: whether
    // that requestor's fetch counts as a delivery.
    std::function<bool(xcb_window_t requestor)> countsAsDelivery;
    // A counting value was handed out whole: at once, or with the last chunk of a transfer.
    std::function<void()> delivered;

private:
    struct Transfer {
        std::size_t value = 0;
        std::size_t offset = 0;
        bool counting = false;
    };
    // Whether the requestor's fetch of a delivery value counts, asked once per request.
    struct Requestor {
        xcb_window_t window = XCB_WINDOW_NONE;
        int counts = -1;
    };

    // Writes `target` into `property`; false when it is refused. `budget`, when given, is
    // what direct writes of this request may still spend.
    bool convert(Requestor& requestor, xcb_atom_t target, xcb_atom_t property, std::size_t* budget,
        bool& countedDelivery);
    bool answerMultiple(Requestor& requestor, xcb_atom_t property, bool& countedDelivery);
    bool counts(Requestor& requestor);

    xcb_connection_t* m_connection;
    xcb_window_t m_owner;
    xcb_atom_t m_selection;
    xcb_atom_t m_targets = XCB_ATOM_NONE;
    xcb_atom_t m_timestamp = XCB_ATOM_NONE;
    xcb_atom_t m_multiple = XCB_ATOM_NONE;
    xcb_atom_t m_incr = XCB_ATOM_NONE;
    std::size_t m_chunk = largestChunk;

    bool m_serving = false;
    xcb_timestamp_t m_since = XCB_CURRENT_TIME;
    std::vector<Value> m_values;
    std::unordered_map<xcb_atom_t, std::size_t> m_byTarget;
    // Keyed by (requestor window, property).
    std::map<std::pair<xcb_window_t, xcb_atom_t>, Transfer> m_transfers;
};

} // namespace vantro
