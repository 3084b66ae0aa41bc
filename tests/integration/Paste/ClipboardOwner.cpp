// A plain xcb clipboard owner the paste tests drive from outside, with no toolkit between it
// and the protocol, so what it serves is exactly what it was given:
//   --target <name> <type> <format> <hex>   (repeatable) a target and the bytes it serves
//   --refuse <name>                         (repeatable) a target it lists but never delivers
//   --padding <count>                       TARGETS lists that many further ids after its
//                                           targets, none of them an atom
//   --endless <name>                        a target it lists and sends incrementally without
//                                           end: a chunk for every deletion, at once
// It takes CLIPBOARD, prints "READY" and serves until killed; "LOST" when someone takes the
// clipboard from it. With --report it prints "SERVED <target> <pid>" for every request it
// answered, <pid> being the requestor's process (0 when it cannot tell).
//   --manager   acts as a clipboard manager: owns CLIPBOARD_MANAGER, and on a SAVE_TARGETS
//               request copies what the clipboard holds, takes CLIPBOARD with the copy, prints
//               "SAVED <count>" and serves it from then on.
#include "Platform/Clipboard/X11ClipboardReader.h"
#include "Platform/Clipboard/X11WindowProcess.h"

#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

xcb_connection_t* c = nullptr;

xcb_atom_t intern(const QByteArray& name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.constData()), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_ATOM_NONE;
    std::free(reply);
    return atom;
}

std::string atomName(xcb_atom_t atom)
{
    xcb_get_atom_name_reply_t* reply = xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atom), nullptr);
    std::string name;
    if (reply) {
        name.assign(
            xcb_get_atom_name_name(reply), static_cast<std::size_t>(xcb_get_atom_name_name_length(reply)));
        std::free(reply);
    }
    return name;
}

void say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

struct Served {
    xcb_atom_t name;
    xcb_atom_t type;
    quint8 format;
    QByteArray bytes;
    bool refused;
};

std::vector<Served> served;
xcb_window_t window = XCB_WINDOW_NONE;
xcb_atom_t clipboard = XCB_ATOM_NONE;
std::uint32_t padding = 0;
xcb_atom_t endless = XCB_ATOM_NONE;
// The (requestor window, property) pairs the endless target is being sent to.
std::set<std::pair<xcb_window_t, xcb_atom_t>> endlessTransfers;
const QByteArray endlessChunk(256 * 1024, 'e');

bool own(xcb_atom_t selection)
{
    xcb_set_selection_owner(c, window, selection, XCB_CURRENT_TIME);
    xcb_get_selection_owner_reply_t* owner
        = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
    const bool ours = owner && owner->owner == window;
    std::free(owner);
    return ours;
}

void serveFrom(const vantro::ClipboardContents& contents)
{
    served.clear();
    for (const vantro::ClipboardTarget& target : contents)
        served.push_back({ intern(target.name), intern(target.type), target.format, target.bytes, false });
}

bool convert(xcb_window_t requestor, xcb_atom_t target, xcb_atom_t property, bool owning)
{
    if (!owning)
        return false;
    if (target == intern("TARGETS")) {
        std::vector<xcb_atom_t> atoms { intern("TARGETS") };
        for (const Served& s : served)
            atoms.push_back(s.name);
        if (endless != XCB_ATOM_NONE)
            atoms.push_back(endless);
        // Atoms are 29 bits wide: ids from here on never name one.
        for (std::uint32_t i = 0; i < padding; ++i)
            atoms.push_back(0x20000000u + i);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_ATOM, 32,
            static_cast<uint32_t>(atoms.size()), atoms.data());
        return true;
    }
    if (target == endless && endless != XCB_ATOM_NONE) {
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(c, requestor, XCB_CW_EVENT_MASK, &mask);
        const std::uint32_t size = endlessChunk.size();
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, requestor, property, intern("INCR"), 32, 1, &size);
        endlessTransfers.insert({ requestor, property });
        return true;
    }
    for (const Served& s : served) {
        if (s.name != target)
            continue;
        if (s.refused)
            return false;
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, requestor, property, s.type, s.format,
            static_cast<uint32_t>(s.bytes.size() / (s.format / 8)), s.bytes.constData());
        return true;
    }
    return false;
}

void notify(const xcb_selection_request_event_t& request, xcb_atom_t property)
{
    xcb_selection_notify_event_t event {};
    event.response_type = XCB_SELECTION_NOTIFY;
    event.time = request.time;
    event.requestor = request.requestor;
    event.selection = request.selection;
    event.target = request.target;
    event.property = property;
    xcb_send_event(c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    xcb_flush(c);
}

} // namespace

int main(int argc, char** argv)
{
    c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 2;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
        XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    clipboard = intern("CLIPBOARD");
    bool manager = false;
    bool report = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--target" && i + 4 < argc) {
            served.push_back({ intern(argv[i + 1]), intern(argv[i + 2]),
                static_cast<quint8>(std::atoi(argv[i + 3])), QByteArray::fromHex(argv[i + 4]), false });
            i += 4;
        } else if (argument == "--refuse" && i + 1 < argc) {
            served.push_back({ intern(argv[i + 1]), XCB_ATOM_NONE, 8, {}, true });
            i += 1;
        } else if (argument == "--padding" && i + 1 < argc) {
            padding = static_cast<std::uint32_t>(std::atol(argv[i + 1]));
            i += 1;
        } else if (argument == "--endless" && i + 1 < argc) {
            endless = intern(argv[i + 1]);
            i += 1;
        } else if (argument == "--manager") {
            manager = true;
        } else if (argument == "--report") {
            report = true;
        }
    }
    bool owning = false;
    if (manager) {
        if (!own(intern("CLIPBOARD_MANAGER")))
            return 3;
    } else {
        owning = own(clipboard);
        if (!owning)
            return 3;
    }
    xcb_flush(c);
    say("READY");

    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        const int type = event->response_type & 0x7F;
        if (type == XCB_SELECTION_REQUEST) {
            const auto request = *reinterpret_cast<xcb_selection_request_event_t*>(event);
            const xcb_atom_t property = request.property != XCB_ATOM_NONE ? request.property : request.target;
            if (manager && request.selection == intern("CLIPBOARD_MANAGER")
                && request.target == intern("SAVE_TARGETS")) {
                const std::optional<vantro::ClipboardContents> copy
                    = vantro::readX11Clipboard({}, std::chrono::milliseconds(1000));
                if (copy) {
                    serveFrom(*copy);
                    owning = own(clipboard);
                }
                notify(request, copy && owning ? property : XCB_ATOM_NONE);
                say("SAVED " + std::to_string(copy ? copy->size() : -1));
            } else {
                const bool ok = request.selection == clipboard
                    && convert(request.requestor, request.target, property, owning);
                notify(request, ok ? property : XCB_ATOM_NONE);
                if (ok && report)
                    say("SERVED " + atomName(request.target) + " "
                        + std::to_string(vantro::x11WindowProcess(c, request.requestor).value_or(0)));
            }
        } else if (type == XCB_PROPERTY_NOTIFY) {
            const auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
            if (notify->state == XCB_PROPERTY_DELETE
                && endlessTransfers.contains({ notify->window, notify->atom })) {
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, notify->window, notify->atom, endless, 8,
                    static_cast<uint32_t>(endlessChunk.size()), endlessChunk.constData());
                xcb_flush(c);
            }
        } else if (type == XCB_SELECTION_CLEAR) {
            if (reinterpret_cast<xcb_selection_clear_event_t*>(event)->selection == clipboard && owning) {
                owning = false;
                say("LOST");
            }
        }
        std::free(event);
    }
    return 0;
}
