#pragma once

#include "Platform/Keyboard/PasteCommandPosting.h"
#include "Platform/Keyboard/X11KeymapWatch.h"

#include <QList>
#include <QtGlobal>

#include <chrono>
#include <optional>

struct xcb_connection_t;

namespace vantro {

// Sends the paste combination with the XTest extension on the application's own X11
// connection. Before the combination it releases every modifier key the server reports as
// down (the user may still hold the dictation shortcut's modifiers, and Control+Alt+V is
// not a paste). The keycodes come from the current keymap: the "v" key is found in
// whichever group carries the Latin letter, so the chord works while another layout
// group is active; lock states do not change what Control+V means to the target. The
// keycodes are found once per keymap (X11KeymapWatch says when it changed), and the key
// events go out together with one round trip at the end that collects the server's verdict.
class XTestPasteCommandPoster final : public PasteCommandPosting {
public:
    XTestPasteCommandPoster();
    // A poster on another connection (tests); it reads the keymap there on every paste.
    explicit XTestPasteCommandPoster(xcb_connection_t* connection);

    // How long the keys wait after the clipboard changed hands (the caller has just taken it).
    static constexpr std::chrono::milliseconds ownerNoticePause { 100 };

    bool post(PasteChord chord) override;

    // The keycodes of modifiers the server reports as pressed on the connection.
    static QList<quint8> pressedModifierKeycodes(xcb_connection_t* connection);

    // The keycodes of the chord's keys; shift is 0 when the keymap has no left Shift.
    struct ChordKeys {
        quint8 control = 0;
        quint8 shift = 0;
        quint8 v = 0;
    };

private:
    // The chord's keycodes in the server's current keymap; nothing when a key is missing.
    std::optional<ChordKeys> chordKeys(xcb_connection_t* connection);

    xcb_connection_t* m_connection;
    // Watches the application's display; unused on another connection.
    X11KeymapWatch m_keymap;
    // Which of the watch's reads the kept keycodes come from; 0 when none.
    int m_keysRead = 0;
    std::optional<ChordKeys> m_keys;
};

} // namespace vantro
