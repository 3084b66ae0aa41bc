#include "Platform/Keyboard/XTestPasteCommandPoster.h"
#include "Platform/X11/X11Connection.h"

#include "Platform/Keyboard/X11HeldKeys.h"
#include "Platform/Keyboard/X11KeyboardLayout.h"
#include "Platform/Keyboard/X11KeyboardWorker.h"
#include "Platform/Keyboard/X11KeymapWatch.h"
#include "Platform/Keyboard/X11PasteGuard.h"
#include "Support/Worker.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>
#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>

namespace vantro {
namespace {

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

// Queues one synthetic key event; its verdict is collected later.
xcb_void_cookie_t fakeKey(xcb_connection_t* connection, quint8 type, quint8 keycode)
{
    return xcb_test_fake_input_checked(connection, type, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, XCB_NONE);
}

} // namespace

QList<quint8> XTestPasteCommandPoster::pressedModifierKeycodes(xcb_connection_t* connection)
{
    return x11KeysDown(connection, {}, 0xFF).value_or(QList<quint8> {});
}

namespace {

std::optional<XTestPasteCommandPoster::ChordKeys> chordKeysOf(const XkbKeyboardLayout& layout)
{
    const std::optional<quint32> v = layout.keycodeForKeysym(XKB_KEY_v);
    const std::optional<quint32> control = layout.keycodeForKeysym(XKB_KEY_Control_L);
    const std::optional<quint32> shift = layout.keycodeForKeysym(XKB_KEY_Shift_L);
    if (!v || !control)
        return std::nullopt;
    return XTestPasteCommandPoster::ChordKeys { static_cast<quint8>(*control),
        static_cast<quint8>(shift.value_or(0)), static_cast<quint8>(*v) };
}

} // namespace

struct XTestPasteCommandPoster::Keyboard {
    // Watches the application's display; unused on another connection.
    X11KeymapWatch keymap;
    // Which of the watch's reads the kept keycodes come from; 0 when none.
    int keysRead = 0;
    std::optional<ChordKeys> keys;

    // The chord's keycodes in the server's current keymap; nothing when a key is missing.
    std::optional<ChordKeys> chordKeys(xcb_connection_t* connection, bool watched)
    {
        const XkbKeyboardLayout* layout = watched ? keymap.current() : nullptr;
        if (layout) {
            if (keysRead != keymap.reads()) {
                keys = chordKeysOf(*layout);
                keysRead = keymap.reads();
            }
            return keys;
        }
        // Without a watch (another connection, or no XKB on a connection of our own) the
        // keymap is read on every paste.
        const std::unique_ptr<XkbKeyboardLayout> read = keyboardLayoutOfX11(connection);
        return read ? chordKeysOf(*read) : std::nullopt;
    }

    PasteKeysOutcome send(xcb_connection_t* connection, bool watched, PasteChord chord, const PasteGuard& guard)
    {
        const std::lock_guard<std::mutex> lock(busy);
        const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_test_id);
        if (!extension || !extension->present)
            return PasteKeysOutcome::failed;
        // Read before the grab: the watch asks on a connection of its own, which the grab
        // would hold.
        const std::optional<ChordKeys> found = chordKeys(connection, watched);
        const bool needsShift = chord == PasteChord::controlShiftV;
        if (!found || (needsShift && found->shift == 0))
            return PasteKeysOutcome::failed;
        if (guard.clipboardOwner && clipboard == XCB_ATOM_NONE) {
            XcbReply<xcb_intern_atom_reply_t> atom(
                xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, 9, "CLIPBOARD"), nullptr));
            if (!atom)
                return PasteKeysOutcome::failed;
            clipboard = atom->atom;
        }

        xcb_grab_server(connection);
        const auto ungrab = [connection] {
            xcb_ungrab_server(connection);
            xcb_flush(connection);
        };
        if (const std::optional<PasteKeysOutcome> refused = x11PasteGuardRefusal(connection, guard, clipboard)) {
            ungrab();
            return *refused;
        }
        QList<xcb_void_cookie_t> cookies;
        for (const quint8 code : pressedModifierKeycodes(connection))
            cookies.append(fakeKey(connection, XCB_KEY_RELEASE, code));
        QList<quint8> chordKeys { found->control };
        if (needsShift)
            chordKeys.append(found->shift);
        chordKeys.append(found->v);
        for (const quint8 code : chordKeys)
            cookies.append(fakeKey(connection, XCB_KEY_PRESS, code));
        // Released again in reverse order, whatever the server makes of the presses.
        for (qsizetype i = chordKeys.size() - 1; i >= 0; --i)
            cookies.append(fakeKey(connection, XCB_KEY_RELEASE, chordKeys[i]));
        ungrab();
        // The first check waits for the server to have handled every event; the rest are
        // answered by then.
        bool sent = true;
        for (const xcb_void_cookie_t cookie : cookies) {
            Reply<xcb_generic_error_t> error(xcb_request_check(connection, cookie), &std::free);
            sent = sent && !error;
        }
        return sent ? PasteKeysOutcome::sent : PasteKeysOutcome::failed;
    }

    // One paste at a time, whichever thread sends it.
    std::mutex busy;
    xcb_atom_t clipboard = XCB_ATOM_NONE;
};

XTestPasteCommandPoster::XTestPasteCommandPoster()
    : m_connection(nullptr)
    , m_keyboard(std::make_shared<Keyboard>())
    , m_worker(x11KeyboardWorker())
{
}

XTestPasteCommandPoster::XTestPasteCommandPoster(xcb_connection_t* connection)
    : m_connection(connection)
    , m_keyboard(std::make_shared<Keyboard>())
    , m_worker(std::make_shared<Worker>(QStringLiteral("paste keys")))
{
}

XTestPasteCommandPoster::~XTestPasteCommandPoster() = default;

xcb_connection_t* XTestPasteCommandPoster::connection() const
{
    // The application's connection lives until the application object goes, after every
    // worker has been joined.
    xcb_connection_t* connection = m_connection ? m_connection : applicationX11Connection();
    return connection && !xcb_connection_has_error(connection) ? connection : nullptr;
}

PasteKeysOutcome XTestPasteCommandPoster::send(PasteChord chord, const PasteGuard& guard)
{
    xcb_connection_t* const to = connection();
    return to ? m_keyboard->send(to, m_connection == nullptr, chord, guard) : PasteKeysOutcome::failed;
}

QCoro::Task<PasteKeysOutcome> XTestPasteCommandPoster::post(PasteChord chord, PasteGuard guard)
{
    xcb_connection_t* const to = connection();
    if (!to)
        co_return PasteKeysOutcome::failed;
    const bool watched = m_connection == nullptr;
    co_return co_await m_worker->run<PasteKeysOutcome>([keyboard = m_keyboard, to, watched, chord, guard] {
        return keyboard->send(to, watched, chord, guard);
    });
}

} // namespace vantro
