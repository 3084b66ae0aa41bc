#pragma once

#include "Platform/Keyboard/PasteChord.h"

#include <QCoro/QCoroTask>
#include <QtGlobal>

#include <optional>

namespace vantro {

// What must still hold at the moment the paste keys go out, as the X server sees it then;
// each check is left out when its value is absent.
struct PasteGuard {
    // The top-level window the keys are meant for: the keyboard focus must be in it (the
    // window itself or one of its children).
    std::optional<quint32> window;
    // The window through which we own the clipboard: it must still be the clipboard's owner,
    // or the keys would paste someone else's copy.
    std::optional<quint32> clipboardOwner;

    friend bool operator==(const PasteGuard&, const PasteGuard&) = default;
};

// How a paste's keys went.
enum class PasteKeysOutcome {
    // Pressed and released, both accepted by the server.
    sent,
    // Not sent: no server, no XTest, no key for the chord, or the server refused them.
    failed,
    // Not sent: the keyboard focus was in another window than the guard's.
    focusElsewhere,
    // Not sent: someone else owned the clipboard.
    clipboardTaken,
};

// Types the paste combination into whatever has the keyboard focus, once the guard's checks
// pass: whether the target has looked at the clipboard's new owner first, and whether the
// dictation shortcut's keys are up (ShortcutReleaseAwaiting), is the caller's to wait for.
class PasteCommandPosting {
public:
    virtual ~PasteCommandPosting() = default;
    // Checks the guard and types the chord at once on the calling thread, blocking until the
    // server's verdict: never on the main thread. Nothing can change what the guard checked
    // between its checks and the keys. One at a time.
    virtual PasteKeysOutcome send(PasteChord chord, const PasteGuard& guard) = 0;
    // The same on a thread of its own, awaited on the main thread, which never waits for the
    // server.
    virtual QCoro::Task<PasteKeysOutcome> post(PasteChord chord, PasteGuard guard = {}) = 0;
};

} // namespace vantro
