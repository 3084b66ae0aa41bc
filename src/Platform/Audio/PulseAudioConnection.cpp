/*
 * Keeps one libpulse context connected to the audio server on a threaded main loop and tells
 * listeners when it becomes ready, is lost or reports an event. The first call of loop() creates
 * the loop and starts connecting; a failure drops the context and arms a timer that connects again
 * a second later. All of it works on one State, which the loop's callbacks reach through their
 * userdata pointer. Methods whose names end in Locked expect the caller to hold the loop's lock.
 */
#include "Platform/Audio/PulseAudioConnection.h"

#include "Platform/Audio/LibpulseFunctions.h"
#include "Platform/Audio/PulseLoopLock.h"

#include <QLoggingCategory>

#include <pulse/timeval.h>

#include <atomic>
#include <map>
#include <utility>

namespace vantro {

namespace {
Q_LOGGING_CATEGORY(pulseConnectionLog, "vantro.audio.connection")
constexpr pa_usec_t reconnectDelay = 1'000'000;
// Counts across all connections; the constructor leaves it alone, since only a started loop thread
// counts.
std::atomic<int> loopsRunning { 0 };
} // namespace

// Touched on the loop's thread or with the loop locked.
struct PulseAudioConnection::State {
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_time_event* reconnectTimer = nullptr;
    bool ready = false;
    // True from connect() until the attempt succeeds or fails, and false during the pause before a
    // retry; waitUntilReadyLocked() stops waiting on that difference.
    bool connecting = false;
    // The loop's thread was started (and is stopped by the destructor).
    bool loopRunning = false;
    // The failure is said once until a connection works again: retries come every second.
    bool failureReported = false;
    int nextListener = 0;
    std::map<int, Listener> listeners;

    pa_mainloop_api* api() const { return libpulse().pa_threaded_mainloop_get_api(loop); }

    void connect()
    {
        connecting = true;
        context = libpulse().pa_context_new(api(), "Vantro");
        if (context == nullptr) {
            dropContextAndRetry();
            return;
        }
        libpulse().pa_context_set_state_callback(context, &State::onContextState, this);
        libpulse().pa_context_set_subscribe_callback(context, &State::onEvent, this);
        // With PA_CONTEXT_NOAUTOSPAWN a missing server is not launched but counts as a failure. A
        // negative result is an immediate failure; later ones arrive through onContextState().
        if (libpulse().pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            dropContextAndRetry();
    }

    void dropContext()
    {
        if (context == nullptr)
            return;
        // The callbacks go first: disconnecting moves the context to its terminated state, which
        // would otherwise call onContextState() and start another drop and retry from within this
        // one.
        libpulse().pa_context_set_state_callback(context, nullptr, nullptr);
        libpulse().pa_context_set_subscribe_callback(context, nullptr, nullptr);
        libpulse().pa_context_disconnect(context);
        libpulse().pa_context_unref(context);
        context = nullptr;
    }

    void dropContextAndRetry()
    {
        // The context is gone and both flags are cleared before listeners hear of the loss, so one
        // that asks for the ready context gets nullptr.
        dropContext();
        ready = false;
        connecting = false;
        // A copy: a listener may remove itself.
        const auto current = listeners;
        for (const auto& [identifier, listener] : current) {
            if (listener.lost)
                listener.lost();
        }
        scheduleReconnect();
        // Wakes threads in waitUntilReadyLocked(), which see that connecting is false and give up
        // instead of sitting out the retry delay.
        libpulse().pa_threaded_mainloop_signal(loop, 0);
    }

    void scheduleReconnect()
    {
        // One pending timer is enough, so a failure reported twice still leads to a single retry.
        if (reconnectTimer != nullptr)
            return;
        timeval when;
        libpulse().pa_timeval_add(libpulse().pa_gettimeofday(&when), reconnectDelay);
        reconnectTimer = api()->time_new(api(), &when, &State::onReconnectTimer, this);
    }

    static void onReconnectTimer(pa_mainloop_api* api, pa_time_event* event, const timeval*, void* userdata)
    {
        auto* state = static_cast<State*>(userdata);
        // A fired time event is not freed by the loop. The pointer is cleared before connect(),
        // because a connect() that fails at once calls scheduleReconnect(), which would find the
        // old timer and arm no new one.
        api->time_free(event);
        state->reconnectTimer = nullptr;
        state->connect();
    }

    static void onContextState(pa_context* context, void* userdata)
    {
        auto* state = static_cast<State*>(userdata);
        switch (libpulse().pa_context_get_state(context)) {
        case PA_CONTEXT_READY: {
            state->ready = true;
            state->connecting = false;
            state->failureReported = false;
            // Server events cover a change of the default source, source events the sources that
            // come, go or change.
            const auto mask = static_cast<pa_subscription_mask_t>(
                PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SOURCE);
            // This releases only our reference; the subscription goes on.
            if (pa_operation* operation = libpulse().pa_context_subscribe(context, mask, nullptr, nullptr))
                libpulse().pa_operation_unref(operation);
            // Iterates over a copy so that a listener may add or remove listeners from its
            // callback.
            const auto current = state->listeners;
            for (const auto& [identifier, listener] : current) {
                if (listener.ready)
                    listener.ready(context);
            }
            break;
        }
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            if (!std::exchange(state->failureReported, true))
                qCInfo(pulseConnectionLog) << "no connection to the audio server; retrying";
            // This gives up our reference to the context, so nothing after it may use the context
            // parameter.
            state->dropContextAndRetry();
            break;
        default:
            break;
        }
        // Readiness is what waitUntilReadyLocked() sleeps for; it checks the flags again after
        // each signal.
        libpulse().pa_threaded_mainloop_signal(state->loop, 0);
    }

    static void onEvent(pa_context* context, pa_subscription_event_type_t type, uint32_t, void* userdata)
    {
        auto* state = static_cast<State*>(userdata);
        const auto current = state->listeners;
        for (const auto& [identifier, listener] : current) {
            if (listener.event)
                listener.event(context, type);
        }
    }
};

PulseAudioConnection::PulseAudioConnection()
    : m_state(std::make_unique<State>())
{
}

// Runs once, through loop(). When libpulse or the main loop is missing, the state's loop stays
// null, which loop() passes on to its callers.
void PulseAudioConnection::start() const
{
    if (LibpulseFunctions::get() == nullptr) {
        qCWarning(pulseConnectionLog) << "no libpulse for the audio server";
        return;
    }
    pa_threaded_mainloop* const loop = libpulse().pa_threaded_mainloop_new();
    if (loop == nullptr) {
        qCWarning(pulseConnectionLog) << "no main loop for the audio server";
        return;
    }
    libpulse().pa_threaded_mainloop_set_name(loop, "vantro-pulse");
    m_state->loop = loop;
    {
        // The first attempt begins before the loop's thread does, so connecting is already settled
        // by the time a caller of loop() can look at it.
        PulseLoopLock lock(loop);
        m_state->connect();
    }
    if (libpulse().pa_threaded_mainloop_start(loop) < 0) {
        qCWarning(pulseConnectionLog) << "the audio server's loop did not start";
        return;
    }
    // Set only after a successful start, so that the destructor lowers the count exactly when it
    // was raised here.
    m_state->loopRunning = true;
    ++loopsRunning;
}

int PulseAudioConnection::runningLoops()
{
    return loopsRunning.load();
}

PulseAudioConnection::~PulseAudioConnection()
{
    // Never used, never started; else every user has gone, so nothing starts it meanwhile.
    if (m_state->loop == nullptr)
        return;
    {
        // The loop's thread is still running, so the timer, listeners and context are taken down
        // under the lock. The lock must be released before the stop below, which waits for that
        // thread to end.
        PulseLoopLock lock(m_state->loop);
        if (m_state->reconnectTimer != nullptr) {
            m_state->api()->time_free(m_state->reconnectTimer);
            m_state->reconnectTimer = nullptr;
        }
        m_state->listeners.clear();
        m_state->dropContext();
    }
    libpulse().pa_threaded_mainloop_stop(m_state->loop);
    libpulse().pa_threaded_mainloop_free(m_state->loop);
    if (m_state->loopRunning)
        --loopsRunning;
}

pa_threaded_mainloop* PulseAudioConnection::loop() const
{
    // Threads that arrive together wait here until the one start has finished. A start that failed
    // is not tried again; later calls return what it left.
    std::call_once(m_started, [this] { start(); });
    return m_state->loop;
}

pa_context* PulseAudioConnection::readyContextLocked() const
{
    // While connecting, a context exists but cannot be used yet, so nullptr is returned. Use the
    // result only under the lock: a lost connection releases the context on the loop's thread.
    return m_state->ready ? m_state->context : nullptr;
}

// Sleeps until the connection is ready, the attempt fails or the bound passes. It must not run on
// the loop's own thread, which has to stay free to make the connection and fire the timer.
bool PulseAudioConnection::waitUntilReadyLocked(std::chrono::milliseconds bound)
{
    if (m_state->loop == nullptr)
        return false;
    bool expired = false;
    struct Alarm {
        pa_threaded_mainloop* loop;
        bool* expired;
    } alarm { m_state->loop, &expired };
    timeval when;
    // Milliseconds become microseconds: a bound of 250 gives 250,000.
    libpulse().pa_timeval_add(
        libpulse().pa_gettimeofday(&when), static_cast<pa_usec_t>(bound.count()) * 1000);
    pa_time_event* timer = m_state->api()->time_new(
        m_state->api(), &when,
        [](pa_mainloop_api*, pa_time_event*, const timeval*, void* userdata) {
            auto* alarm = static_cast<Alarm*>(userdata);
            *alarm->expired = true;
            libpulse().pa_threaded_mainloop_signal(alarm->loop, 0);
        },
        &alarm);
    // The signal is shared by everything that waits on this loop, so waking proves nothing and the
    // conditions are tested each time.
    while (!m_state->ready && m_state->connecting && !expired)
        libpulse().pa_threaded_mainloop_wait(m_state->loop);
    // Freed under the lock before returning, because the timer's callback points at alarm and
    // expired on this stack frame.
    m_state->api()->time_free(timer);
    return m_state->ready;
}

int PulseAudioConnection::addListenerLocked(Listener listener)
{
    // Identifiers count up from 0 and are not handed out again after a removal.
    const int identifier = m_state->nextListener++;
    if (m_state->ready && listener.ready)
        listener.ready(m_state->context);
    else if (!m_state->connecting && listener.lost)
        listener.lost();
    // Stored only after the calls above, so a listener called during registration runs before its
    // owner knows the identifier. While an attempt is under way neither call is made, and the
    // outcome reaches the listener through the stored entry.
    m_state->listeners.emplace(identifier, std::move(listener));
    return identifier;
}

void PulseAudioConnection::removeListenerLocked(int identifier)
{
    // An identifier that is not registered, or was already removed, changes nothing.
    m_state->listeners.erase(identifier);
}

} // namespace vantro
