#pragma once

#include <pulse/context.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

namespace vantro {

// The application's one connection to the PulseAudio (or PipeWire-Pulse) server: a threaded
// main loop and one context on it. It connects on its own, never starts a server, and when
// the connection is lost (or cannot be made) tries again every second.
//
// Nothing happens before its first use: the first call to loop(), from any thread, loads
// libpulse, starts the loop and connects. Building it costs the first window nothing.
//
// The composition root creates it once (for now ProductionDictationRuntime::production())
// and passes it to everything that speaks to the server: the default-source monitor and
// every input engine. They hold it by std::shared_ptr, so it goes after the last of them.
//
// Its loop thread runs every libpulse callback with the loop's lock held; code on other
// threads takes the lock with PulseLoopLock for the few calls it makes (see
// RecordingSession for where this lock sits in the audio lock order). Nothing here waits
// for the server on the main thread.
class PulseAudioConnection {
public:
    // Told about the context on the loop's thread, with the loop locked.
    struct Listener {
        std::function<void(pa_context*)> ready; // the context is (again) ready
        std::function<void()> lost; // the context failed or could not connect
        std::function<void(pa_context*, pa_subscription_event_type_t)> event; // a server or source event
    };

    PulseAudioConnection();
    PulseAudioConnection(const PulseAudioConnection&) = delete;
    PulseAudioConnection& operator=(const PulseAudioConnection&) = delete;
    ~PulseAudioConnection();

    // The loop, started (and connected) by the first call; nullptr when libpulse or the loop
    // is not available. Every use of the connection begins here.
    pa_threaded_mainloop* loop() const;

    // With the loop locked: the context while it is ready, else nullptr.
    pa_context* readyContextLocked() const;

    // With the loop locked, on any thread but the loop's: waits until the context is ready,
    // at most `bound`. Answers false at once when the last attempt failed and the next is
    // not due yet. Blocks: call it on a worker, never on the main thread.
    bool waitUntilReadyLocked(std::chrono::milliseconds bound);

    // With the loop locked. When the context is ready now, `ready` is called at once.
    // Answers an identifier for removeListenerLocked().
    int addListenerLocked(Listener listener);
    void removeListenerLocked(int identifier);

    // How many connections have a loop thread running now, in the whole process. The quit
    // checks that none is left once the runtime has gone: a loop thread still running could
    // post to the main thread while the application object goes.
    static int runningLoops();

    struct State;

private:
    void start() const;

    std::unique_ptr<State> m_state;
    mutable std::once_flag m_started;
};

} // namespace vantro
