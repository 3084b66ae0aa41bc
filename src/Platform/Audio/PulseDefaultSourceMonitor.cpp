/*
 * Finds the default source through a chain of asynchronous queries and keeps the latest result for
 * readers. The server's info gives a name, the name gives a source, and a monitor source leads on
 * to the full list; each path ends by publishing a source or none. The first read registers the
 * listener that starts this chain, and later events start it again. Queries run under the loop's
 * lock, while readers take only the snapshot's mutex once following has begun, so a read does not
 * wait for the loop.
 */
#include "Platform/Audio/PulseDefaultSourceMonitor.h"

#include "Platform/Audio/LibpulseFunctions.h"
#include "Platform/Audio/PulseAudioConnection.h"
#include "Platform/Audio/PulseLoopLock.h"

#include <pulse/introspect.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

namespace vantro {

// The operations in flight are touched on the loop's thread (or with the loop locked); the
// published snapshot under its own mutex, a leaf lock.
struct PulseDefaultSourceMonitor::State {
    // Operations whose callbacks point at this state: cancelled when the monitor goes, since
    // the connection outlives it.
    std::vector<pa_operation*> inFlight;

    mutable std::mutex mutex;
    mutable std::condition_variable answered;
    // Tells "not answered yet" from "answered: no source". It is never set back, so reads wait
    // only before the first answer.
    bool hasAnswer = false;
    std::optional<DefaultAudioSource> source;
    // While the server lists its sources: the first real input seen.
    std::optional<DefaultAudioSource> firstRealInput;
    // Written once by follow(), inside the call_once that each read passes first, so reading it
    // needs no further lock.
    std::chrono::steady_clock::time_point firstAnswerDeadline;

    void publish(std::optional<DefaultAudioSource> value)
    {
        {
            std::lock_guard lock(mutex);
            hasAnswer = true;
            source = std::move(value);
        }
        // Notified after the mutex is released, so a woken reader does not run straight into it.
        answered.notify_all();
    }

    // Releases finished operations before adding the new one, which keeps the list from growing
    // with each event. A null operation is accepted and only causes the sweep.
    void track(pa_operation* operation)
    {
        std::erase_if(inFlight, [](pa_operation* done) {
            if (libpulse().pa_operation_get_state(done) == PA_OPERATION_RUNNING)
                return false;
            libpulse().pa_operation_unref(done);
            return true;
        });
        if (operation != nullptr)
            inFlight.push_back(operation);
    }

    // Cancelling keeps a pending callback from running later with this state. The reference to
    // each tracked operation is released either here or in track().
    void cancelInFlight()
    {
        for (pa_operation* operation : inFlight) {
            if (libpulse().pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
                libpulse().pa_operation_cancel(operation);
            libpulse().pa_operation_unref(operation);
        }
        inFlight.clear();
    }

    void askForDefaultSource(pa_context* context)
    {
        pa_operation* operation = libpulse().pa_context_get_server_info(context, &State::onServerInfo, this);
        if (operation == nullptr)
            publish(std::nullopt);
        track(operation);
    }

    static void onServerInfo(pa_context* context, const pa_server_info* info, void* userdata)
    {
        auto* state = static_cast<State*>(userdata);
        if (info == nullptr || info->default_source_name == nullptr || *info->default_source_name == '\0') {
            state->publish(std::nullopt);
            return;
        }
        pa_operation* operation = libpulse().pa_context_get_source_info_by_name(
            context, info->default_source_name, &State::onSourceInfo, state);
        if (operation == nullptr)
            state->publish(std::nullopt);
        state->track(operation);
    }

    static DefaultAudioSource sourceOf(const pa_source_info& info)
    {
        // The strings are copied because the server's info is valid only during the callback.
        return DefaultAudioSource { info.index, QString::fromUtf8(info.name),
            QString::fromUtf8(info.description ? info.description : "") };
    }

    static bool isMonitor(const pa_source_info& info) { return info.monitor_of_sink != PA_INVALID_INDEX; }

    static void onSourceInfo(pa_context* context, const pa_source_info* info, int endOfList, void* userdata)
    {
        auto* state = static_cast<State*>(userdata);
        if (endOfList < 0) {
            // The server names a default that does not exist (yet).
            state->publish(std::nullopt);
            return;
        }
        // This is the closing call after the entry, which has already published or asked for the
        // list.
        if (info == nullptr)
            return;
        if (!isMonitor(*info)) {
            state->publish(sourceOf(*info));
            return;
        }
        // The default records a speaker: a real input, if the server has one, is the microphone.
        state->firstRealInput.reset();
        pa_operation* operation
            = libpulse().pa_context_get_source_info_list(context, &State::onSourceListEntry, state);
        if (operation == nullptr)
            state->publish(std::nullopt);
        state->track(operation);
    }

    // Called once per source and then once to close. For a monitor, input A and input B in that
    // order, A is kept and B ignored, and A is published only by the closing call.
    static void onSourceListEntry(pa_context*, const pa_source_info* info, int endOfList, void* userdata)
    {
        auto* state = static_cast<State*>(userdata);
        if (endOfList != 0) {
            // A list of monitors alone publishes none, and so does a list that fails midway, even
            // if an input was seen. The exchange leaves nothing behind for the next listing.
            state->publish(endOfList > 0 ? std::exchange(state->firstRealInput, std::nullopt) : std::nullopt);
            return;
        }
        if (info != nullptr && !isMonitor(*info) && !state->firstRealInput)
            state->firstRealInput = sourceOf(*info);
    }
};

PulseDefaultSourceMonitor::PulseDefaultSourceMonitor(
    std::shared_ptr<PulseAudioConnection> connection, std::chrono::milliseconds firstAnswerBound)
    : m_connection(std::move(connection))
    , m_state(std::make_unique<State>())
    , m_firstAnswerBound(firstAnswerBound)
{
}

void PulseDefaultSourceMonitor::follow() const
{
    // Set before the loop is started, so that start counts against the bound: with 2 s allowed and
    // 0.5 s spent starting, 1.5 s remain for the answer.
    m_state->firstAnswerDeadline = std::chrono::steady_clock::now() + m_firstAnswerBound;
    if (m_connection->loop() == nullptr) {
        // An immediate "none" spares readers the full wait when no answer can come.
        m_state->publish(std::nullopt);
        return;
    }
    State* const state = m_state.get();
    PulseLoopLock lock(m_connection->loop());
    // If the context is already ready, the first query is sent within this call. The callbacks
    // hold a raw state pointer, so the destructor must remove the listener.
    m_listener = m_connection->addListenerLocked({
        [state](pa_context* context) { state->askForDefaultSource(context); },
        [state] {
            // Cancelled first, so that no late answer from the lost context replaces the "none"
            // published next.
            state->cancelInFlight();
            state->publish(std::nullopt);
        },
        [state](pa_context* context, pa_subscription_event_type_t type) {
            // The type also says whether the object is new, changed or removed; the mask drops
            // that part.
            const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
            // A new default, or a change to any source (the default's description, its removal).
            if (facility == PA_SUBSCRIPTION_EVENT_SERVER || facility == PA_SUBSCRIPTION_EVENT_SOURCE)
                state->askForDefaultSource(context);
        },
    });
}

PulseDefaultSourceMonitor::~PulseDefaultSourceMonitor()
{
    // Never read, never followed: the connection may not even have started.
    if (m_listener < 0 || m_connection->loop() == nullptr)
        return;
    // No callback can be running while this thread holds the lock, and after the two calls below
    // none can reach the state any more.
    PulseLoopLock lock(m_connection->loop());
    m_connection->removeListenerLocked(m_listener);
    m_state->cancelInFlight();
}

std::optional<DefaultAudioSource> PulseDefaultSourceMonitor::currentDefaultSource() const
{
    // Readers that arrive together wait here until follow() has returned, so each sees the
    // deadline set.
    std::call_once(m_followed, [this] { follow(); });
    std::unique_lock lock(m_state->mutex);
    // The deadline is one fixed moment, not a wait per read: with a 2 s bound, a read 1.5 s after
    // the first waits at most 0.5 s, and one after the deadline returns none at once.
    if (!m_state->hasAnswer)
        m_state->answered.wait_until(
            lock, m_state->firstAnswerDeadline, [this] { return m_state->hasAnswer; });
    return m_state->source;
}

} // namespace vantro
