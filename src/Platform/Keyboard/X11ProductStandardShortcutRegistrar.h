#pragma once

#include "Platform/Keyboard/ProductStandardShortcutRegistering.h"

#include <QAbstractNativeEventFilter>
#include <QList>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>

struct xcb_connection_t;

namespace vantro {

class X11ShortcutRelease;

// Registers an ordinary key combination as passive key grabs on the root windows, through
// the application's own X11 connection, and delivers its presses from a native event
// filter. Every keycode of the key is grabbed with each NumLock/CapsLock variant of the
// modifiers, so the lock keys do not matter. A combination another client holds
// (BadAccess) gives `conflict`; no X11 connection, a key the keyboard does not have, or
// another refusal give `unavailable`. A failed start ungrabs whatever it grabbed.
//
// Holding the combination down calls the handler once: auto-repeated presses (a press of
// a key that is still down, or a release and press with the same timestamp) are dropped.
// The registrar itself is the identity of its grabs: only key events of its own
// keycodes and modifiers reach the handler, everything else goes on to Qt.
//
// While the combination's key is down its grab holds the whole keyboard: `release` is told
// which keys those are, so that keys meant for another application wait until they are up.
// Main thread only.
class X11ProductStandardShortcutRegistrar final : public ProductStandardShortcutRegistering,
                                                  private QAbstractNativeEventFilter {
public:
    // Tells the application's X11ShortcutRelease which keys it grabbed.
    X11ProductStandardShortcutRegistrar();
    explicit X11ProductStandardShortcutRegistrar(std::shared_ptr<X11ShortcutRelease> release);
    ~X11ProductStandardShortcutRegistrar() override;
    X11ProductStandardShortcutRegistrar(const X11ProductStandardShortcutRegistrar&) = delete;
    X11ProductStandardShortcutRegistrar& operator=(const X11ProductStandardShortcutRegistrar&) = delete;

    ShortcutRegistrationResult start(const ProductShortcut& shortcut, std::function<void()> handler) override;
    void stop() override;

    // The X11 modifier mask of the shortcut's modifiers: Control, Mod1 (Alt) for Option,
    // Shift, Mod4 (Super) for Command; Fn adds nothing.
    static quint16 modifierMask(const QList<ProductShortcut::Modifier>& modifiers);

private:
    struct Grab {
        quint32 root;
        quint8 keycode;
        quint16 modifiers;
    };

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    void ungrabAll();

    const std::shared_ptr<X11ShortcutRelease> m_release;
    xcb_connection_t* m_connection = nullptr;
    QList<Grab> m_grabs;
    QList<quint8> m_keycodes;
    quint16 m_mask = 0;
    quint16 m_lockMask = 0;
    std::function<void()> m_handler;
    bool m_filterInstalled = false;
    // Auto-repeat detection.
    bool m_keyDown = false;
    std::optional<quint32> m_lastReleaseTime;
};

} // namespace vantro
