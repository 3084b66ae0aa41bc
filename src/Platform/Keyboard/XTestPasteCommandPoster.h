#pragma once

#include "Platform/Keyboard/PasteCommandPosting.h"

#include <QList>
#include <QtGlobal>

struct xcb_connection_t;

namespace vantro {

// Sends the paste combination with the XTest extension on the application's own X11
// connection. Before the combination it releases every modifier key the server reports as
// down (the user may still hold the dictation shortcut's modifiers, and Control+Alt+V is
// not a paste). The keycodes come from the current keymap: the "v" key is found in
// whichever group carries the Latin letter, so the chord works while another layout
// group is active; lock states do not change what Control+V means to the target.
class XTestPasteCommandPoster final : public PasteCommandPosting {
public:
    XTestPasteCommandPoster();
    // A poster on another connection (tests).
    explicit XTestPasteCommandPoster(xcb_connection_t* connection);

    bool post(PasteChord chord) override;

    // The keycodes of modifiers the server reports as pressed on the connection.
    static QList<quint8> pressedModifierKeycodes(xcb_connection_t* connection);

private:
    xcb_connection_t* m_connection;
};

} // namespace vantro
