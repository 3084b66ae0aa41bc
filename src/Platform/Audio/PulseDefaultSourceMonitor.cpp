#include "Platform/Audio/PulseDefaultSourceMonitor.h"

#include "Platform/Audio/PulseLoopLock.h"

#include <QLoggingCategory>

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>

#include <condition_variable>
#include <mutex>

namespace vantro {

namespace {
Q_LOGGING_CATEGORY(pulseMonitorLog, "vantro.audio.defaultsource")
constexpr pa_usec_t reconnectDelay = 1'000'000;
}

// Everything below but the published snapshot is touched on the main loop's thread only
// (or with the loop locked).
struct PulseDefaultSourceMonitor::State {
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_time_event* reconnectTimer = nullptr;

    mutable std::mutex mutex;
    mutable std::condition_variable answered;
    bool hasAnswer = false;
    std::optional<DefaultAudioSource> source;
    std::chrono::steady_clock::time_point firstAnswerDeadline;

    void publish(std::optional<DefaultAudioSource> value)
    {
        {
            std::lock_guard lock(mutex);
            hasAnswer = true;
            source = std::move(value);
        }
        answered.notify_all();
    }

    void connect()
    {
        pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
        context = pa_context_new(api, "Vantro");
        if (context == nullptr) {
            publish(std::nullopt);
            scheduleReconnect();
            return;
        }
        pa_context_set_state_callback(context, &State::onContextState, this);
        pa_context_set_subscribe_callback(context, &State::onEvent, this);
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            dropContextAndRetry();
    }

    void dropContextAndRetry()
    {
        if (context != nullptr) {
            pa_context_set_state_callback(context, nullptr, nullptr);
            pa_context_set_subscribe_callback(context, nullptr, nullptr);
            pa_context_disconnect(context);
            pa_context_unref(context);
            context = nullptr;
        }
        publish(std::nullopt);
        scheduleReconnect();
    }

    void scheduleReconnect()
    {
        if (reconnectTimer != nullptr)
            return;
        pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
        timeval when;
        pa_timeval_add(pa_gettimeofday(&when), reconnectDelay);
        reconnectTimer = api->time_new(api, &when, &State::onReconnectTimer, this);
    }

    void askForDefaultSource()
    {
        if (pa_operation* operation = pa_context_get_server_info(context, &State::onServerInfo, this))
            pa_operation_unref(operation);
    }

    static void onReconnectTimer(pa_mainloop_api* api, pa_time_event* event, const timeval*, void* userdata)
    {
        auto* state = static_cast<State*>(userdata);
        api->time_free(event);
        state->reconnectTimer = nullptr;
        state->connect();
    }

    static void onContextState(pa_context* context, void* userdata)
    {
        auto* state = static_cast<State*>(userdata);
        switch (pa_context_get_state(context)) {
        case PA_CONTEXT_READY: {
            const auto mask = static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SOURCE);
            if (pa_operation* operation = pa_context_subscribe(context, mask, nullptr, nullptr))
                pa_operation_unref(operation);
            state->askForDefaultSource();
            break;
        }
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            qCInfo(pulseMonitorLog) << "lost the audio server; retrying";
            state->dropContextAndRetry();
            break;
        default:
            break;
        }
    }

    static void onEvent(pa_context*, pa_subscription_event_type_t type, uint32_t, void* userdata)
    {
        const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        // A new default, or a change to any source (the default's description, its removal).
        if (facility == PA_SUBSCRIPTION_EVENT_SERVER || facility == PA_SUBSCRIPTION_EVENT_SOURCE)
            static_cast<State*>(userdata)->askForDefaultSource();
    }

    static void onServerInfo(pa_context* context, const pa_server_info* info, void* userdata)
    {
        auto* state = static_cast<State*>(userdata);
        if (info == nullptr || info->default_source_name == nullptr || *info->default_source_name == '\0') {
            state->publish(std::nullopt);
            return;
        }
        if (pa_operation* operation
            = pa_context_get_source_info_by_name(context, info->default_source_name, &State::onSourceInfo, state))
            pa_operation_unref(operation);
        else
            state->publish(std::nullopt);
    }

    static void onSourceInfo(pa_context*, const pa_source_info* info, int endOfList, void* userdata)
    {
        auto* state = static_cast<State*>(userdata);
        if (endOfList < 0) {
            // The server names a default that does not exist (yet).
            state->publish(std::nullopt);
            return;
        }
        if (info == nullptr)
            return;
        state->publish(DefaultAudioSource { info->index, QString::fromUtf8(info->name),
            QString::fromUtf8(info->description ? info->description : "") });
    }
};

PulseDefaultSourceMonitor::PulseDefaultSourceMonitor(std::chrono::milliseconds firstAnswerBound)
    : m_state(std::make_unique<State>())
{
    m_state->firstAnswerDeadline = std::chrono::steady_clock::now() + firstAnswerBound;
    m_state->loop = pa_threaded_mainloop_new();
    if (m_state->loop == nullptr) {
        m_state->publish(std::nullopt);
        return;
    }
    pa_threaded_mainloop_set_name(m_state->loop, "vantro-pulse");
    {
        PulseLoopLock lock(m_state->loop);
        m_state->connect();
    }
    if (pa_threaded_mainloop_start(m_state->loop) < 0)
        m_state->publish(std::nullopt);
}

PulseDefaultSourceMonitor::~PulseDefaultSourceMonitor()
{
    if (m_state->loop == nullptr)
        return;
    {
        PulseLoopLock lock(m_state->loop);
        if (m_state->reconnectTimer != nullptr) {
            pa_mainloop_api* api = pa_threaded_mainloop_get_api(m_state->loop);
            api->time_free(m_state->reconnectTimer);
            m_state->reconnectTimer = nullptr;
        }
        if (m_state->context != nullptr) {
            pa_context_set_state_callback(m_state->context, nullptr, nullptr);
            pa_context_set_subscribe_callback(m_state->context, nullptr, nullptr);
            pa_context_disconnect(m_state->context);
            pa_context_unref(m_state->context);
            m_state->context = nullptr;
        }
    }
    pa_threaded_mainloop_stop(m_state->loop);
    pa_threaded_mainloop_free(m_state->loop);
}

std::optional<DefaultAudioSource> PulseDefaultSourceMonitor::currentDefaultSource() const
{
    std::unique_lock lock(m_state->mutex);
    if (!m_state->hasAnswer)
        m_state->answered.wait_until(lock, m_state->firstAnswerDeadline, [this] { return m_state->hasAnswer; });
    return m_state->source;
}

} // namespace vantro
