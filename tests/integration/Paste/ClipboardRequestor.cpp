// Clients that read the clipboard the way the paste must survive, over plain xcb:
//   --history [--poll <ms>]  a clipboard history tool: reads every target whenever the
//                            clipboard changes owner (checked every 5 ms), or every <ms>
//                            whatever happens; prints "READ <hex of UTF8_STRING>" per read.
//   --incr <target> --pause <ms>
//                            waits for the next change of owner, asks for <target>, which the
//                            owner must send incrementally, takes the first chunk ("FIRST
//                            <bytes>"), pauses, then asks for the rest: "MORE <bytes>" for
//                            every chunk that still arrives within 2 s, then "NOTHING" when
//                            none did, or "END" when the transfer ended.
//   --multiple <pairs>       one MULTIPLE request of that many pairs, every fourth one for
//                            UTF8_STRING and the others for names nobody offers, each its own
//                            new atom; prints "ANSWERED <served> <refused>" (the pairs whose
//                            property was left, and those replaced by None) or "REFUSED".
// Each prints "READY" once it runs.
#include "Platform/Clipboard/X11ClipboardReader.h"

#include <xcb/xcb.h>

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

xcb_connection_t* c = nullptr;
xcb_window_t window = XCB_WINDOW_NONE;

struct Free {
    void operator()(void* pointer) const { std::free(pointer); }
};
template <typename T> using Reply = std::unique_ptr<T, Free>;

xcb_atom_t intern(const std::string& name)
{
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.data()), nullptr));
    return reply ? reply->atom : XCB_ATOM_NONE;
}

void say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

xcb_window_t clipboardOwner()
{
    const Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, intern("CLIPBOARD")), nullptr));
    return owner ? owner->owner : XCB_WINDOW_NONE;
}

// The next event `wanted` accepts within `bound`; others are dropped.
Reply<xcb_generic_event_t> waitFor(
    bool (*wanted)(const xcb_generic_event_t*, xcb_atom_t), xcb_atom_t atom, std::chrono::milliseconds bound)
{
    const Clock::time_point deadline = Clock::now() + bound;
    xcb_flush(c);
    for (;;) {
        while (xcb_generic_event_t* raw = xcb_poll_for_event(c)) {
            Reply<xcb_generic_event_t> event(raw);
            if (wanted(event.get(), atom))
                return event;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || xcb_connection_has_error(c))
            return nullptr;
        pollfd descriptor { xcb_get_file_descriptor(c), POLLIN, 0 };
        ::poll(&descriptor, 1, static_cast<int>(left.count()) + 1);
    }
}

bool isSelectionNotify(const xcb_generic_event_t* event, xcb_atom_t)
{
    return (event->response_type & 0x7F) == XCB_SELECTION_NOTIFY;
}

bool isNewValue(const xcb_generic_event_t* event, xcb_atom_t property)
{
    if ((event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY)
        return false;
    const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
    return notify->window == window && notify->atom == property && notify->state == XCB_PROPERTY_NEW_VALUE;
}

// Reads the property, and deletes it when `remove`; its type and bytes, or nothing when it is
// not there.
std::optional<std::pair<xcb_atom_t, std::string>> take(xcb_atom_t property, bool remove = true)
{
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c,
        xcb_get_property(c, remove ? 1 : 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, UINT32_MAX / 4),
        nullptr));
    if (!reply || reply->type == XCB_ATOM_NONE)
        return std::nullopt;
    return std::pair { reply->type,
        std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
            static_cast<std::size_t>(xcb_get_property_value_length(reply.get()))) };
}

void waitForNewOwner()
{
    const xcb_window_t first = clipboardOwner();
    while (clipboardOwner() == first)
        std::this_thread::sleep_for(5ms);
}

int history(int pollMilliseconds)
{
    xcb_window_t seen = XCB_WINDOW_NONE;
    for (;;) {
        const xcb_window_t owner = clipboardOwner();
        if (xcb_connection_has_error(c))
            return 0;
        if (pollMilliseconds > 0 || owner != seen) {
            seen = owner;
            std::string text;
            if (const auto contents = vantro::readX11Clipboard({}, 2s)) {
                for (const vantro::ClipboardTarget& target : *contents) {
                    if (target.name == "UTF8_STRING")
                        text = target.bytes.toHex().toStdString();
                }
            }
            say("READ " + text);
        }
        std::this_thread::sleep_for(pollMilliseconds > 0 ? std::chrono::milliseconds(pollMilliseconds) : 5ms);
    }
}

int incremental(const std::string& targetName, int pauseMilliseconds)
{
    const xcb_atom_t clipboard = intern("CLIPBOARD");
    const xcb_atom_t target = intern(targetName);
    const xcb_atom_t property = intern("REQUESTOR_INCR");
    const xcb_atom_t incr = intern("INCR");
    waitForNewOwner();
    xcb_convert_selection(c, window, clipboard, target, property, XCB_CURRENT_TIME);
    const auto answer = waitFor(isSelectionNotify, XCB_ATOM_NONE, 5s);
    if (!answer || reinterpret_cast<xcb_selection_notify_event_t*>(answer.get())->property == XCB_ATOM_NONE) {
        say("REFUSED");
        return 1;
    }
    const auto announced = take(property);
    if (!announced || announced->first != incr) {
        say("NOT-INCREMENTAL");
        return 1;
    }
    // Deleting the announcement asks for the first chunk.
    if (!waitFor(isNewValue, property, 5s)) {
        say("NO-FIRST");
        return 1;
    }
    // The first chunk is read but left in place: the owner sends the next one only once it is
    // deleted, which this client does only after the pause, like a client stopped in a
    // debugger or swapped out.
    const auto first = take(property, false);
    say("FIRST " + std::to_string(first ? first->second.size() : 0));
    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMilliseconds));
    xcb_delete_property(c, window, property);
    bool more = false;
    for (;;) {
        if (!waitFor(isNewValue, property, 2s)) {
            say(more ? "STOPPED" : "NOTHING");
            return 0;
        }
        const auto chunk = take(property);
        const std::size_t size = chunk ? chunk->second.size() : 0;
        if (size == 0) {
            say("END");
            return 0;
        }
        more = true;
        say("MORE " + std::to_string(size));
    }
}

int multiple(int pairCount)
{
    const xcb_atom_t clipboard = intern("CLIPBOARD");
    const xcb_atom_t text = intern("UTF8_STRING");
    const xcb_atom_t list = intern("REQUESTOR_MULTIPLE");
    const xcb_atom_t atomPair = intern("ATOM_PAIR");
    // Every unknown name its own new atom, asked for together.
    std::vector<xcb_intern_atom_cookie_t> cookies;
    for (int i = 0; i < 2 * pairCount; ++i) {
        const std::string name = "REQUESTOR_" + std::to_string(::getpid()) + "_" + std::to_string(i);
        cookies.push_back(xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.data()));
    }
    std::vector<xcb_atom_t> pairs;
    for (int i = 0; i < 2 * pairCount; ++i) {
        const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookies[i], nullptr));
        pairs.push_back(reply ? reply->atom : XCB_ATOM_NONE);
    }
    for (int i = 0; i < pairCount; i += 4)
        pairs[2 * i] = text;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, list, atomPair, 32,
        static_cast<uint32_t>(pairs.size()), pairs.data());
    say("READY");
    xcb_convert_selection(c, window, clipboard, intern("MULTIPLE"), list, XCB_CURRENT_TIME);
    const auto answer = waitFor(isSelectionNotify, XCB_ATOM_NONE, 20s);
    if (!answer || reinterpret_cast<xcb_selection_notify_event_t*>(answer.get())->property == XCB_ATOM_NONE) {
        say("REFUSED");
        return 1;
    }
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, list, XCB_GET_PROPERTY_TYPE_ANY, 0, UINT32_MAX / 4), nullptr));
    if (!reply || reply->format != 32) {
        say("REFUSED");
        return 1;
    }
    const auto* answered = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 8;
    int served = 0;
    for (int i = 0; i < count; ++i)
        served += answered[2 * i + 1] != XCB_ATOM_NONE ? 1 : 0;
    say("ANSWERED " + std::to_string(served) + " " + std::to_string(count - served));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 2;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    window = xcb_generate_id(c);
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
        XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);

    std::string mode;
    std::string target = "UTF8_STRING";
    int poll = 0;
    int pause = 0;
    int pairs = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : "";
        if (argument == "--history") {
            mode = argument;
        } else if (argument == "--poll") {
            poll = std::atoi(value);
            ++i;
        } else if (argument == "--incr") {
            mode = argument;
            target = value;
            ++i;
        } else if (argument == "--pause") {
            pause = std::atoi(value);
            ++i;
        } else if (argument == "--multiple") {
            mode = argument;
            pairs = std::atoi(value);
            ++i;
        }
    }
    int code = 2;
    if (mode == "--history") {
        say("READY");
        code = history(poll);
    } else if (mode == "--incr") {
        say("READY");
        code = incremental(target, pause);
    } else if (mode == "--multiple") {
        code = multiple(pairs);
    }
    xcb_disconnect(c);
    return code;
}
