/*
 * Waits for the keys of a grabbed shortcut to come up by asking the X server about them in a loop.
 * watch() stores the keys on the object, and released() copies them into a job on the keyboard
 * worker together with a deadline and the shared stop flag. The job works on these copies, so a
 * later watch() changes later waits and not the one under way.
 */
#include "Platform/Keyboard/X11ShortcutRelease.h"

#include "Platform/Keyboard/X11HeldKeys.h"
#include "Platform/Keyboard/X11KeyboardWorker.h"
#include "Platform/X11/X11Connection.h"
#include "Support/Worker.h"

#include <QCoreApplication>

#include <xcb/xcb.h>

#include <thread>

namespace vantro {

std::shared_ptr<X11ShortcutRelease> X11ShortcutRelease::application()
{
    // The weak pointer does not keep the object alive: once the last holder lets go, the next call
    // makes a new one that watches nothing.
    static std::weak_ptr<X11ShortcutRelease> shared;
    std::shared_ptr<X11ShortcutRelease> release = shared.lock();
    if (!release) {
        release = std::make_shared<X11ShortcutRelease>();
        shared = release;
    }
    return release;
}

X11ShortcutRelease::X11ShortcutRelease(xcb_connection_t* connection)
    : m_connection(connection)
    , m_worker(x11KeyboardWorker())
    , m_stopped(std::make_shared<std::atomic<bool>>(false))
{
    // The slot captures the flag's shared pointer and not this, as the waiting job does, so
    // neither touches a destroyed object.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        m_quit = QObject::connect(
            app, &QCoreApplication::aboutToQuit, [stopped = m_stopped] { *stopped = true; });
    }
}

X11ShortcutRelease::~X11ShortcutRelease()
{
    QObject::disconnect(m_quit);
    *m_stopped = true;
}

void X11ShortcutRelease::watch(QList<quint8> keycodes, quint16 modifiers)
{
    m_keycodes = std::move(keycodes);
    // Keeps the eight modifier bits: 0x2040 becomes 0x40, without the layout group in bits 13-14.
    m_modifiers = static_cast<quint16>(modifiers & 0xFF);
}

std::optional<bool> X11ShortcutRelease::anyDown(
    xcb_connection_t* connection, const QList<quint8>& keycodes, quint16 modifiers)
{
    const std::optional<QList<quint8>> down = x11KeysDown(connection, keycodes, modifiers);
    if (!down)
        return std::nullopt;
    return !down->isEmpty();
}

QCoro::Task<bool> X11ShortcutRelease::released(std::chrono::milliseconds bound, std::stop_token token)
{
    if (m_keycodes.isEmpty() && m_modifiers == 0)
        co_return true;
    // The application's connection lives until the application object goes, after every
    // worker has been joined.
    xcb_connection_t* connection = m_connection ? m_connection : applicationX11Connection();
    // Without a keyboard to ask nothing can be held.
    if (!connection || xcb_connection_has_error(connection))
        co_return true;
    // Fixed before the job is handed over, so time spent queued on the worker counts against the
    // bound.
    const auto deadline = std::chrono::steady_clock::now() + bound;
    co_return co_await m_worker->run<bool>(
        [connection, keycodes = m_keycodes, modifiers = m_modifiers, deadline, stopped = m_stopped] {
            for (;;) {
                // A server that does not answer holds no key this could wait for.
                const std::optional<bool> down = anyDown(connection, keycodes, modifiers);
                if (!down.value_or(false))
                    return true;
                // Tested after the keys, so even a bound of 0 gets one look at them.
                if (*stopped || std::chrono::steady_clock::now() >= deadline)
                    return false;
                std::this_thread::sleep_for(pollInterval);
            }
        },
        std::move(token));
}

} // namespace vantro
