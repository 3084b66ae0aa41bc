#include "Platform/Keyboard/XTestPasteCommandPoster.h"
#include "Platform/X11/X11Connection.h"

#include "Platform/Keyboard/X11HeldKeys.h"
#include "Platform/Keyboard/X11KeyboardLayout.h"
#include "Platform/Keyboard/X11KeyboardWorker.h"
#include "Platform/Keyboard/X11KeymapWatch.h"
#include "Support/Worker.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>
#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <cstdlib>
#include <memory>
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

    bool send(xcb_connection_t* connection, bool watched, PasteChord chord)
    {
        const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_test_id);
        if (!extension || !extension->present)
            return false;
        const std::optional<ChordKeys> found = chordKeys(connection, watched);
        const bool needsShift = chord == PasteChord::controlShiftV;
        if (!found || (needsShift && found->shift == 0))
            return false;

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
        xcb_flush(connection);
        // The first check waits for the server to have handled every event; the rest are
        // answered by then.
        bool sent = true;
        for (const xcb_void_cookie_t cookie : cookies) {
            Reply<xcb_generic_error_t> error(xcb_request_check(connection, cookie), &std::free);
            sent = sent && !error;
        }
        return sent;
    }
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

QCoro::Task<bool> XTestPasteCommandPoster::post(PasteChord chord)
{
    // The application's connection lives until the application object goes, after every
    // worker has been joined.
    xcb_connection_t* connection = m_connection ? m_connection : applicationX11Connection();
    if (!connection || xcb_connection_has_error(connection))
        co_return false;
    const bool watched = m_connection == nullptr;
    co_return co_await m_worker->run<bool>([keyboard = m_keyboard, connection, watched, chord] {
        return keyboard->send(connection, watched, chord);
    });
}

} // namespace vantro
