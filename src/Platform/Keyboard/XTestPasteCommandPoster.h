#pragma once

#include "Platform/Keyboard/PasteCommandPosting.h"

#include <QList>
#include <QtGlobal>

#include <memory>

struct xcb_connection_t;

namespace vantro {

class Worker;

// Sends the paste combination with the XTest extension on the application's own X11
// connection. Before the combination it releases every modifier key the server reports as
// down (the user may still hold the dictation shortcut's modifiers, and Control+Alt+V is
// not a paste). The keycodes come from the current keymap: the "v" key is found in
// whichever group carries the Latin letter, so the chord works while another layout
// group is active; lock states do not change what Control+V means to the target. The
// keycodes are found once per keymap (X11KeymapWatch says when it changed), and the key
// events go out together with one round trip at the end that collects the server's verdict.
//
// The guard's checks (X11PasteGuard.h), the release of the modifiers and the chord run while
// the poster grabs the server: no other client's request (a focus change, a copy) is handled
// between the checks and the keys, and the keys reach the window the checks saw. The grab
// lasts a few round trips; the keymap, which another connection reads, is read before it.
//
// Everything that waits for the server (the modifiers' state, a keymap read after a change,
// the verdict) happens off the main thread: on the keyboard worker (X11KeyboardWorker.h) for
// post(), on the caller's thread for send(). A busy server delays the paste, never the main
// thread. xcb connections may be used from any thread.
class XTestPasteCommandPoster final : public PasteCommandPosting {
public:
    XTestPasteCommandPoster();
    // A poster on another connection (tests); it reads the keymap there on every paste.
    explicit XTestPasteCommandPoster(xcb_connection_t* connection);
    ~XTestPasteCommandPoster() override;

    PasteKeysOutcome send(PasteChord chord, const PasteGuard& guard) override;
    QCoro::Task<PasteKeysOutcome> post(PasteChord chord, PasteGuard guard = {}) override;

    // The keycodes of modifiers the server reports as pressed on the connection.
    static QList<quint8> pressedModifierKeycodes(xcb_connection_t* connection);

    // The keycodes of the chord's keys; shift is 0 when the keymap has no left Shift.
    struct ChordKeys {
        quint8 control = 0;
        quint8 shift = 0;
        quint8 v = 0;
    };

private:
    // The keymap watch and the keycodes found in it, used by one paste at a time; shared with
    // the jobs, which may outlive the poster.
    struct Keyboard;

    // The connection the keys go out on; nullptr when there is none.
    xcb_connection_t* connection() const;

    xcb_connection_t* m_connection;
    std::shared_ptr<Keyboard> m_keyboard;
    std::shared_ptr<Worker> m_worker;
};

} // namespace vantro
