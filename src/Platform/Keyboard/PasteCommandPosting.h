#pragma once

#include "Platform/Keyboard/PasteChord.h"

#include <QCoro/QCoroTask>

namespace vantro {

// Types the paste combination into whatever has the keyboard focus, at once: whether the
// target has looked at the clipboard's new owner first, and whether the dictation shortcut's
// keys are up (ShortcutReleaseAwaiting), is the caller's to wait for. Called
// on the main thread, which never waits for the X server's verdict.
class PasteCommandPosting {
public:
    virtual ~PasteCommandPosting() = default;
    // True when the press and the release were both sent.
    virtual QCoro::Task<bool> post(PasteChord chord) = 0;
};

} // namespace vantro
