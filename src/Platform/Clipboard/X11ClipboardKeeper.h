#pragma once

namespace vantro {

// The clipboard keeper: the small process that keeps the user's clipboard alive once the
// application has quit and no clipboard manager took it over. It reads the hand-over
// (ClipboardKeeperHandOver) from `input`, takes CLIPBOARD on the display named by DISPLAY, but
// only from the window that owned it when the application handed it over (a copy made
// meanwhile stays), writes one byte "K" to `output` once it owns the clipboard, and from then
// on serves exactly those targets and bytes. It ends when another program takes the
// clipboard, when the X session ends, or on SIGTERM. It opens no file and no socket but the
// X server's. The exit code: 0 after serving, 1 when it could not take the clipboard.
int runClipboardKeeper(int input, int output);

} // namespace vantro
