/*
 * Opening reads a source's sample format from the server, and recording copies the stream's bytes
 * into one fixed-size buffer, handing each full buffer to the tap. create() does the blocking
 * part, so an engine that exists already has its loop and format. installTap() sizes the buffer
 * and comes before start(), which asks for fragments of that size; without a buffer the bytes read
 * are dropped. The loop thread's callbacks and the public methods share State under the loop's
 * lock. A start is answered by the stream's first decisive state change, or by closeStream() if
 * that comes sooner.
 */
#include "Platform/Audio/PulseAudioInputEngine.h"

#include "Platform/Audio/LibpulseFunctions.h"
#include "Platform/Audio/PulseAudioConnection.h"
#include "Platform/Audio/PulseLoopLock.h"
#include "Support/SecureZero.h"

#include <QCoro/QCoroFuture>
#include <QLoggingCategory>
#include <QPromise>

#include <algorithm>
#include <cstring>

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

#include <vector>

namespace vantro {

namespace {

Q_LOGGING_CATEGORY(pulseInputLog, "vantro.audio.input")

// How long opening an input waits for a connection that is still being made.
constexpr std::chrono::milliseconds connectionBound = std::chrono::seconds(5);

// The source's own encoding when we can read it as it is; anything else arrives as float.
std::pair<pa_sample_format_t, AudioSampleFormat> readableEncoding(pa_sample_format_t native)
{
    // Only native-endian integers pass through. A 24-bit source, for example, takes the default
    // branch and is delivered as native float.
    switch (native) {
    case PA_SAMPLE_U8:
        return { PA_SAMPLE_U8, AudioSampleFormat::UInt8 };
    case PA_SAMPLE_S16NE:
        return { PA_SAMPLE_S16NE, AudioSampleFormat::Int16 };
    case PA_SAMPLE_S32NE:
        return { PA_SAMPLE_S32NE, AudioSampleFormat::Int32 };
    default:
        return { PA_SAMPLE_FLOAT32NE, AudioSampleFormat::Float32 };
    }
}

} // namespace

// Every member but the connection is touched with the loop locked.
struct PulseAudioInputEngine::State {
    // Keeps the loop alive until the destructor has closed the stream on it.
    std::shared_ptr<PulseAudioConnection> connection;
    // Null until open() obtains it; the destructor takes null to mean that there is nothing to
    // close.
    pa_threaded_mainloop* loop = nullptr;
    pa_stream* stream = nullptr;
    QByteArray sourceName;
    pa_sample_spec spec {};
    AudioFormat format;

    Tap tap;
    // One tap buffer in bytes. It is empty until installTap() sizes it, and append() stores
    // nothing while it is empty.
    std::vector<char> pending;
    std::size_t filled = 0;
    // Set only while a start() waits for its outcome.
    std::shared_ptr<QPromise<bool>> starting;

    ~State()
    {
        if (loop == nullptr)
            return;
        // The stream's callbacks hold a raw pointer to this state, so they are detached under the
        // lock before the members go.
        PulseLoopLock lock(loop);
        closeStream();
    }

    // Waits for the connection and reads the source's sample format. Blocks on the server
    // (a stalled one answers after libpulse's 30 s time-out): runs on a worker.
    bool open()
    {
        loop = connection->loop();
        if (loop == nullptr)
            return false;
        PulseLoopLock lock(loop);
        if (!connection->waitUntilReadyLocked(connectionBound))
            return false;
        pa_context* const context = connection->readyContextLocked();

        bool found = false;
        struct Query {
            State* state;
            bool* found;
            bool done = false;
        } query { this, &found };
        pa_operation* operation = libpulse().pa_context_get_source_info_by_name(
            context, sourceName.constData(),
            [](pa_context*, const pa_source_info* info, int eol, void* userdata) {
                // A known source gives one call with its info and eol 0, then a closing call with
                // eol 1. An unknown one gives only a negative eol, so done is set while found
                // stays false and open() fails.
                auto* query = static_cast<Query*>(userdata);
                if (eol == 0 && info != nullptr) {
                    query->state->spec = info->sample_spec;
                    *query->found = true;
                } else {
                    query->done = true;
                }
                libpulse().pa_threaded_mainloop_signal(query->state->loop, 0);
            },
            &query);
        if (operation == nullptr)
            return false;
        // The operation ends with its answer, with libpulse's time-out, or cancelled when the
        // connection is lost (whose state change wakes this wait too).
        while (!query.done && libpulse().pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
            libpulse().pa_threaded_mainloop_wait(loop);
        // The query lives in this stack frame and the callback holds its address, so the operation
        // must not outlive the frame.
        if (libpulse().pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
            libpulse().pa_operation_cancel(operation);
        libpulse().pa_operation_unref(operation);
        if (!found || !libpulse().pa_sample_spec_valid(&spec))
            return false;

        const auto [encoding, sampleFormat] = readableEncoding(spec.format);
        // Only the encoding may change; rate and channels stay the source's. A 24-bit stereo
        // source at 48000 Hz becomes float, still stereo at 48000 Hz.
        spec.format = encoding;
        format = AudioFormat { static_cast<int>(spec.rate), spec.channels, sampleFormat };
        return true;
    }

    // May be called with no stream. The callbacks are removed before the disconnect, so an
    // intended close does not reach onStreamState() as an ended stream. The tap and the buffer's
    // size are kept for the next start(), but a partly filled buffer is cleared undelivered.
    void closeStream()
    {
        if (stream != nullptr) {
            libpulse().pa_stream_set_state_callback(stream, nullptr, nullptr);
            libpulse().pa_stream_set_read_callback(stream, nullptr, nullptr);
            libpulse().pa_stream_disconnect(stream);
            libpulse().pa_stream_unref(stream);
            stream = nullptr;
        }
        secureZero(pending.data(), pending.size());
        filled = 0;
        // A start() still waiting would otherwise never resume.
        settleStart(false);
    }

    // The first outcome wins: a stream that fails after it was ready finds no promise here and
    // changes nothing.
    void settleStart(bool started)
    {
        if (!starting)
            return;
        starting->addResult(started);
        starting->finish();
        starting.reset();
    }

    void readAvailable()
    {
        while (stream != nullptr && libpulse().pa_stream_readable_size(stream) > 0) {
            const void* data = nullptr;
            std::size_t size = 0;
            // With size 0 there is no fragment to drop, so the loop ends without pa_stream_drop().
            if (libpulse().pa_stream_peek(stream, &data, &size) < 0 || size == 0)
                return;
            pa_stream* const reading = stream;
            // Null data with a size is a hole in the stream: nothing is appended, but the drop
            // below still moves past it.
            if (data != nullptr)
                append(static_cast<const char*>(data), size);
            if (stream != reading)
                return; // the tap stopped the recording; the stream is gone
            // Until the fragment is dropped, the next peek would return the same one again.
            libpulse().pa_stream_drop(stream);
        }
    }

    void append(const char* data, std::size_t size)
    {
        while (size > 0 && !pending.empty()) {
            // With a 4096-byte buffer holding 3000 bytes, a 2000-byte fragment first gives 1096
            // bytes, which completes the buffer, and then leaves 904 at the start of the next.
            const std::size_t take = std::min(size, pending.size() - filled);
            std::memcpy(pending.data() + filled, data, take);
            filled += take;
            data += take;
            size -= take;
            if (filled < pending.size())
                continue;
            if (tap)
                tap(AudioPCMBuffer { format, std::as_bytes(std::span<const char>(pending)) });
            // The tap was given a view of this memory, not a copy, so it must copy what it wants
            // to keep before it returns.
            secureZero(pending.data(), pending.size());
            filled = 0;
            if (stream == nullptr)
                return;
        }
    }

    static void onStreamState(pa_stream* stream, void* userdata)
    {
        auto* state = static_cast<State*>(userdata);
        switch (libpulse().pa_stream_get_state(stream)) {
        case PA_STREAM_READY:
            state->settleStart(true);
            break;
        case PA_STREAM_FAILED:
        case PA_STREAM_TERMINATED:
            qCWarning(pulseInputLog) << "the input stream ended, error"
                                     << libpulse().pa_context_errno(libpulse().pa_stream_get_context(stream));
            state->settleStart(false);
            break;
        default:
            break;
        }
    }

    static void onStreamRead(pa_stream*, std::size_t, void* userdata)
    {
        static_cast<State*>(userdata)->readAvailable();
    }
};

std::shared_ptr<AudioInputEngine> PulseAudioInputEngine::create(
    std::shared_ptr<PulseAudioConnection> connection, const QString& sourceName)
{
    auto state = std::make_unique<State>();
    state->connection = std::move(connection);
    state->sourceName = sourceName.toUtf8();
    if (!state->open()) {
        qCWarning(pulseInputLog) << "the input could not be opened";
        return nullptr;
    }
    // The constructor is private, which rules out std::make_shared.
    return std::shared_ptr<AudioInputEngine>(new PulseAudioInputEngine(std::move(state)));
}

AudioInputEngineFactory PulseAudioInputEngine::factory(std::shared_ptr<PulseAudioConnection> connection)
{
    // The factory holds its own reference, so the connection lives at least as long as the
    // factory.
    return [connection](const QString& sourceName) { return create(connection, sourceName); };
}

PulseAudioInputEngine::PulseAudioInputEngine(std::unique_ptr<State> state)
    : m_state(std::move(state))
{
}

PulseAudioInputEngine::~PulseAudioInputEngine() = default;

std::optional<AudioFormat> PulseAudioInputEngine::inputFormat() const
{
    // Read without the lock because only open() writes the format, before the engine exists.
    return m_state->format;
}

void PulseAudioInputEngine::installTap(std::size_t framesPerBuffer, Tap tap)
{
    PulseLoopLock lock(m_state->loop);
    m_state->tap = std::move(tap);
    // Cleared first because the assignment below may free the old storage with audio still in it.
    secureZero(m_state->pending.data(), m_state->pending.size());
    // 1024 frames of 16-bit stereo make 1024 * 4 = 4096 bytes. At least one frame is kept so that
    // the buffer is not empty. A stream already running keeps the fragment size it was started
    // with.
    m_state->pending.assign(
        std::max<std::size_t>(framesPerBuffer, 1) * static_cast<std::size_t>(m_state->format.bytesPerFrame()),
        0);
    m_state->filled = 0;
}

void PulseAudioInputEngine::removeTap()
{
    // Taps run on the loop's thread with the lock held, so once we hold it none is running.
    PulseLoopLock lock(m_state->loop);
    // The stream runs on; full buffers are cleared and discarded until another tap is installed.
    m_state->tap = nullptr;
}

QCoro::Task<bool> PulseAudioInputEngine::start()
{
    QFuture<bool> future;
    {
        State& state = *m_state;
        PulseLoopLock lock(state.loop);
        // Ends an earlier recording first, and answers false to an earlier start() that is still
        // waiting.
        state.closeStream();
        pa_context* const context = state.connection->readyContextLocked();
        if (context == nullptr)
            co_return false;
        state.stream = libpulse().pa_stream_new(context, "Dictation", &state.spec, nullptr);
        if (state.stream == nullptr)
            co_return false;
        state.starting = std::make_shared<QPromise<bool>>();
        state.starting->start();
        // Taken now because settleStart() lets go of the promise once it has answered.
        future = state.starting->future();
        libpulse().pa_stream_set_state_callback(state.stream, &State::onStreamState, &state);
        libpulse().pa_stream_set_read_callback(state.stream, &State::onStreamRead, &state);

        // Fragments of about one tap buffer keep the reads few without adding latency.
        pa_buffer_attr attributes;
        // The value -1 leaves a field to the server. tlength, prebuf and minreq concern playback
        // only.
        attributes.maxlength = static_cast<std::uint32_t>(-1);
        attributes.tlength = static_cast<std::uint32_t>(-1);
        attributes.prebuf = static_cast<std::uint32_t>(-1);
        attributes.minreq = static_cast<std::uint32_t>(-1);
        attributes.fragsize = state.pending.empty() ? static_cast<std::uint32_t>(-1)
                                                    : static_cast<std::uint32_t>(state.pending.size());
        const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_DONT_MOVE | PA_STREAM_ADJUST_LATENCY);
        if (libpulse().pa_stream_connect_record(
                state.stream, state.sourceName.constData(), &attributes, flags)
            < 0) {
            qCWarning(pulseInputLog) << "the input stream did not connect, error"
                                     << libpulse().pa_context_errno(context);
            state.closeStream();
            co_return false;
        }
    }
    // The lock's scope has ended: the loop's thread needs the lock to deliver the state change,
    // and the coroutine may resume much later. Nothing of the engine is touched after the wait.
    co_return co_await future;
}

void PulseAudioInputEngine::stop()
{
    PulseLoopLock lock(m_state->loop);
    m_state->closeStream();
}

} // namespace vantro
