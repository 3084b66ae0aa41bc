#pragma once

#include "Platform/Keyboard/ShortcutReleaseAwaiting.h"

#include <QList>
#include <QMetaObject>
#include <QtGlobal>

#include <atomic>
#include <memory>
#include <optional>

struct xcb_connection_t;

namespace vantro {

class Worker;

// The keys of the ordinary combination the X11 registrar has grabbed, as the X server sees
// them: the combination's key (each of its keycodes) and every key bound to one of its
// modifiers. The registrar says which keys to watch; a wait asks the server which keys are
// down and, while one is, asks again every `pollInterval` until they are all up or the bound
// has passed. Nothing runs between waits, and a wait with nothing watched (the Fn route, which
// fires on the key's release, or no shortcut) ends at once without asking.
//
// The server's key state, not the key events, is what counts: an auto-repeated key comes up
// and goes down again within one step of the server, so it never reads as up while held, and
// a key reads as up only once the server has handled its release, which is what ends the
// grab. The questions wait on the keyboard worker, never on the main thread. Main thread.
class X11ShortcutRelease final : public ShortcutReleaseAwaiting {
public:
    static constexpr std::chrono::milliseconds pollInterval { 10 };

    // The one of the application's own connection: the application's registrar tells it which
    // keys it grabbed, and the paste waits on it. Kept while someone holds it.
    static std::shared_ptr<X11ShortcutRelease> application();

    // On `connection` (tests; it must outlive every wait); the application's when null.
    explicit X11ShortcutRelease(xcb_connection_t* connection = nullptr);
    ~X11ShortcutRelease() override;
    X11ShortcutRelease(const X11ShortcutRelease&) = delete;
    X11ShortcutRelease& operator=(const X11ShortcutRelease&) = delete;

    // The keycodes of the combination's key and the X11 modifier mask it was grabbed with;
    // nothing and 0 when no combination holds the keyboard.
    void watch(QList<quint8> keycodes, quint16 modifiers);
    const QList<quint8>& watchedKeycodes() const { return m_keycodes; }
    quint16 watchedModifiers() const { return m_modifiers; }

    QCoro::Task<bool> released(std::chrono::milliseconds bound, std::stop_token token = {}) override;

    // Whether the server reports one of `keycodes`, or a key bound to one of the modifiers of
    // `modifiers`, as down; nothing when it does not answer. One round trip: any thread but
    // the main one.
    static std::optional<bool> anyDown(
        xcb_connection_t* connection, const QList<quint8>& keycodes, quint16 modifiers);

private:
    xcb_connection_t* m_connection;
    std::shared_ptr<Worker> m_worker;
    QList<quint8> m_keycodes;
    quint16 m_modifiers = 0;
    // Set at quit and on destruction: a wait under way gives up at its next look, so the quit
    // does not wait for a held key.
    std::shared_ptr<std::atomic<bool>> m_stopped;
    QMetaObject::Connection m_quit;
};

} // namespace vantro
