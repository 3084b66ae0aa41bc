/*
 * Turns a shortcut into passive key grabs and runs its handler from the X11 events that pass
 * through the Qt application. start() drops the previous registration, finds the keycodes, grabs
 * them on each screen's root window and installs the event filter only once the server has
 * accepted every grab. From then on nativeEventFilter() picks out the presses and releases of
 * those keycodes and tracks whether the key is down. stop() reads that state to decide what
 * X11ShortcutRelease goes on watching, then undoes the registration.
 */
#include "Platform/Keyboard/X11ProductStandardShortcutRegistrar.h"
#include "Platform/X11/X11Connection.h"

#include "Platform/Keyboard/X11KeyCodeTable.h"
#include "Platform/Keyboard/X11ShortcutRelease.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <cstdlib>
#include <memory>

namespace vantro {
namespace {

// The core protocol's error code for a grab that another client already holds with the same key
// and modifiers on the same window.
constexpr quint8 badAccess = 10;

// The modifier that Num_Lock sets on this server (Mod2 on nearly every keymap).
quint16 numLockMask(xcb_connection_t* connection)
{
    // Stays 0 until a match is found, which also ends both outer loops; a failed request or a
    // keyboard without Num_Lock leaves it 0 and the usual Mod2 is returned.
    quint16 mask = 0;
    std::unique_ptr<xcb_key_symbols_t, decltype(&xcb_key_symbols_free)> symbols(
        xcb_key_symbols_alloc(connection), &xcb_key_symbols_free);
    std::unique_ptr<xcb_keycode_t, decltype(&std::free)> numLockCodes(
        symbols ? xcb_key_symbols_get_keycode(symbols.get(), XKB_KEY_Num_Lock) : nullptr, &std::free);
    std::unique_ptr<xcb_get_modifier_mapping_reply_t, decltype(&std::free)> mapping(
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr),
        &std::free);
    if (numLockCodes && mapping) {
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mapping.get());
        const int perModifier = mapping->keycodes_per_modifier;
        for (int modifier = 0; modifier < 8 && !mask; ++modifier) {
            for (int i = 0; i < perModifier && !mask; ++i) {
                // The reply is eight rows, Shift, Lock, Control, Mod1 to Mod5, of perModifier
                // keycodes each. With four per row, Mod2 is row 4 and starts at index 16; a match
                // there gives 1 << 4 = 0x10, which is XCB_MOD_MASK_2.
                const xcb_keycode_t code = codes[modifier * perModifier + i];
                // Unused slots of a row hold 0 and are skipped; the list of Num_Lock keycodes ends
                // with XCB_NO_SYMBOL.
                for (const xcb_keycode_t* n = numLockCodes.get(); code && *n != XCB_NO_SYMBOL; ++n) {
                    if (*n == code) {
                        mask = static_cast<quint16>(1u << modifier);
                        break;
                    }
                }
            }
        }
    }
    return mask ? mask : static_cast<quint16>(XCB_MOD_MASK_2);
}

} // namespace

X11ProductStandardShortcutRegistrar::X11ProductStandardShortcutRegistrar()
    : X11ProductStandardShortcutRegistrar(X11ShortcutRelease::application())
{
}

X11ProductStandardShortcutRegistrar::X11ProductStandardShortcutRegistrar(
    std::shared_ptr<X11ShortcutRelease> release)
    : m_release(std::move(release))
{
}

X11ProductStandardShortcutRegistrar::~X11ProductStandardShortcutRegistrar()
{
    stop();
}

quint16 X11ProductStandardShortcutRegistrar::modifierMask(const QList<ProductShortcut::Modifier>& modifiers)
{
    // Bits are combined with OR, so order and duplicates do not matter: Control (0x4) and Shift
    // (0x1) give 0x5.
    quint16 mask = 0;
    for (const auto modifier : modifiers) {
        switch (modifier) {
        case ProductShortcut::Modifier::control:
            mask |= XCB_MOD_MASK_CONTROL;
            break;
        case ProductShortcut::Modifier::option:
            mask |= XCB_MOD_MASK_1;
            break;
        case ProductShortcut::Modifier::shift:
            mask |= XCB_MOD_MASK_SHIFT;
            break;
        case ProductShortcut::Modifier::command:
            mask |= XCB_MOD_MASK_4;
            break;
        case ProductShortcut::Modifier::function:
            break;
        }
    }
    return mask;
}

ShortcutRegistrationResult X11ProductStandardShortcutRegistrar::start(
    const ProductShortcut& shortcut, std::function<void()> handler)
{
    // Comes before any check, so a start that fails still leaves the earlier shortcut
    // unregistered.
    stop();
    if (shortcut.key().kind() != ProductShortcut::Key::Kind::standard)
        return ShortcutRegistrationResult::failed(ShortcutRegistrationFailure::unsupported);

    xcb_connection_t* connection = applicationX11Connection();
    if (!connection || xcb_connection_has_error(connection))
        return ShortcutRegistrationResult::failed(ShortcutRegistrationFailure::unavailable);

    const xcb_setup_t* setup = xcb_get_setup(connection);
    QList<quint8> keycodes;
    // The counter is an int because max_keycode may be 255, where an 8-bit counter would wrap to 0
    // and never end the loop. All matches are kept: code 0x72 is found at keycode 118 (Insert) and
    // at 146 (Help).
    for (int keycode = setup->min_keycode; keycode <= setup->max_keycode; ++keycode) {
        if (X11KeyCodeTable::productKeyCode(static_cast<quint32>(keycode)) == shortcut.key().keyCode())
            keycodes.append(static_cast<quint8>(keycode));
    }
    if (keycodes.isEmpty())
        return ShortcutRegistrationResult::failed(ShortcutRegistrationFailure::unavailable);

    const quint16 mask = modifierMask(shortcut.modifiers());
    const quint16 numLock = numLockMask(connection);
    // A passive grab fires only on an exact modifier state, so each lock combination needs a grab
    // of its own. For Control with Num Lock on Mod2 these become 0x4, 0x6, 0x14 and 0x16.
    const quint16 variants[]
        = { 0, XCB_MOD_MASK_LOCK, numLock, static_cast<quint16>(XCB_MOD_MASK_LOCK | numLock) };

    QList<Grab> grabs;
    // The requests are all sent before the first answer is awaited, which saves a round trip for
    // each grab.
    QList<xcb_void_cookie_t> cookies;
    for (auto roots = xcb_setup_roots_iterator(setup); roots.rem; xcb_screen_next(&roots)) {
        for (const quint8 keycode : keycodes) {
            for (const quint16 variant : variants) {
                const Grab grab { roots.data->root, keycode, static_cast<quint16>(mask | variant) };
                grabs.append(grab);
                // Not owner events: the presses always come on the root window, so no
                // widget of ours sees them as typing.
                cookies.append(xcb_grab_key_checked(connection, 0, grab.root, grab.modifiers, grab.keycode,
                    XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
            }
        }
    }

    std::optional<ShortcutRegistrationFailure> failure;
    // Goes through every cookie even after an error, so that each error is collected and freed. A
    // conflict replaces an earlier `unavailable`, and no later error replaces a conflict.
    for (const auto cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
            const bool taken = error->error_code == badAccess;
            std::free(error);
            if (!failure || taken)
                failure = taken ? ShortcutRegistrationFailure::conflict
                                : ShortcutRegistrationFailure::unavailable;
        }
    }

    // Set before the failure is handled, because ungrabAll() works from these two members. It also
    // covers the grabs that were refused; ungrabbing those has no effect.
    m_connection = connection;
    m_grabs = std::move(grabs);
    if (failure) {
        ungrabAll();
        m_connection = nullptr;
        return ShortcutRegistrationResult::failed(*failure);
    }

    m_keycodes = std::move(keycodes);
    m_mask = mask;
    m_lockMask = static_cast<quint16>(XCB_MOD_MASK_LOCK | numLock);
    m_handler = std::move(handler);
    m_keyDown = false;
    m_lastReleaseTime.reset();
    if (m_release)
        m_release->watch(m_keycodes, m_mask);
    // Installed last, when the keycodes, masks and handler that the filter reads are in place.
    QCoreApplication::instance()->installNativeEventFilter(this);
    m_filterInstalled = true;
    return ShortcutRegistrationResult::registered();
}

void X11ProductStandardShortcutRegistrar::stop()
{
    // Ungrabbing does not end a grab the key's press has made active: it lasts until that key
    // is up, so a key still down stays watched.
    if (m_release)
        m_release->watch(m_keyDown ? m_keycodes : QList<quint8> {}, 0);
    m_handler = nullptr;
    if (m_filterInstalled) {
        // The application object may already be gone when the registrar is destroyed.
        if (auto* application = QCoreApplication::instance())
            application->removeNativeEventFilter(this);
        m_filterInstalled = false;
    }
    // Must run while m_connection is still set.
    ungrabAll();
    m_connection = nullptr;
    m_keycodes.clear();
    // Cleared only after the watch() call above has used it.
    m_keyDown = false;
    m_lastReleaseTime.reset();
}

void X11ProductStandardShortcutRegistrar::ungrabAll()
{
    // The connection belongs to the application; once it is gone, so are the grabs.
    if (m_connection && !m_grabs.isEmpty() && applicationX11Connection() == m_connection) {
        for (const auto& grab : std::as_const(m_grabs))
            xcb_ungrab_key(m_connection, grab.keycode, grab.root, grab.modifiers);
        // Without the flush the ungrab requests could sit in xcb's buffer and the keys stay
        // grabbed meanwhile.
        xcb_flush(m_connection);
    }
    m_grabs.clear();
}

bool X11ProductStandardShortcutRegistrar::nativeEventFilter(
    const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t" || !message)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit only marks events sent by another client with SendEvent.
    const quint8 type = event->response_type & 0x7F;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    const auto* key = static_cast<const xcb_key_press_event_t*>(message);
    if (!m_keycodes.contains(key->detail))
        return false;

    if (type == XCB_KEY_RELEASE) {
        // A release may come without the modifier bits: matched by keycode alone.
        if (!m_keyDown)
            return false;
        m_keyDown = false;
        // Auto-repeat arrives as a release and a press with the same timestamp. A release at 1500
        // followed by a press at 1500 is a repeat; a press at 1620 is a new one.
        m_lastReleaseTime = key->time;
        return true;
    }

    // The low eight bits are the modifiers; mouse buttons and the layout group lie above them.
    // With Control held and Num Lock on, 0x14 without the lock bits 0x12 leaves 0x04, which equals
    // the mask of a Control shortcut.
    if ((key->state & 0xFF & ~m_lockMask) != m_mask)
        return false;
    // Worked out before the next two lines overwrite both values. An empty release time equals no
    // timestamp.
    const bool repeated = m_keyDown || m_lastReleaseTime == key->time;
    // Set before the handler runs, so a stop() called from it still sees the key as down and keeps
    // it watched.
    m_keyDown = true;
    m_lastReleaseTime.reset();
    if (!repeated && m_handler) {
        // The handler may call stop() or start(), which replace m_handler; the copy keeps the
        // running function alive.
        const auto handler = m_handler;
        handler();
    }
    // Repeats are swallowed too, so Qt does not treat them as typing.
    return true;
}

} // namespace vantro
