#pragma once

class QWidget;

namespace vantro {

// Puts a shown top-level window on every workspace (virtual desktop), the way the window
// manager keeps a sticky window: _NET_WM_DESKTOP 0xFFFFFFFF, and _NET_WM_STATE_STICKY where the
// window manager knows that state. Neither
// raises nor activates the window, so a dictation keeps its focus. Set on the window itself
// (read when the window manager takes the window) and asked of the window manager (for a
// window it already manages). Does nothing off X11.
void placeOnEveryWorkspace(QWidget& window);

// Asks the window manager to move a window it manages to the workspace the user is on now
// (_NET_CURRENT_DESKTOP), so that activating it brings the window to the user instead of
// taking the user to another workspace. A window on every workspace stays there. Does nothing
// off X11 or without workspaces.
void moveToCurrentWorkspace(QWidget& window);

// The request to the window manager alone (placeOnEveryWorkspace() makes it again once the
// window is exposed, for a window manager that did not manage it yet).
void askForEveryWorkspace(QWidget& window);

} // namespace vantro
