#pragma once

#include "Platform/Keyboard/PasteCommandPosting.h"

#include <optional>

#include <xcb/xproto.h>

struct xcb_connection_t;

namespace vantro {

// Why the keys of a paste may not go, as the X server sees it now: the keyboard focus is not
// in the guard's window (itself or one of its children; with the focus following the pointer,
// the window under the pointer), or the clipboard has another owner than the guard's. Nothing
// when both checks pass. A server that does not answer counts as a failure: the keys go only
// where it said they would. Meant to run while the caller grabs the server, so that nothing
// changes between the answer and the keys; blocks for a few round trips, never on the main
// thread.
std::optional<PasteKeysOutcome> x11PasteGuardRefusal(
    xcb_connection_t* connection, const PasteGuard& guard, xcb_atom_t clipboard);

} // namespace vantro
