#pragma once

#include "Domain/DictationAudioFrameStream.h"
#include "Domain/DictationStreamingServing.h"
#include "Support/AsyncChannel.h"
#include "Support/Task.h"

#include <QByteArray>
#include <QCoro/QCoroTask>

#include <memory>
#include <stop_token>

namespace vantro {

// Carries one dictation's audio from the capture's frame stream to the streaming client.
//
// Reading starts the moment the pump is built (when the capture starts) and never waits
// for the client: frames go into the pump's own queue, so a slow start acknowledgement
// cannot overflow the capture's small buffer. Once the session streams, sendAll() hands the
// queued frames and every later one to the client, strictly one at a time and in order.
//
// The queue holds at most the session's audio budget. The frame that would cross it is cut
// to its even-length part that fits; after it the pump reports `budgetReached` instead of
// failing, and it keeps reading (and discarding) until the capture's stream ends.
//
// Every frame is checked against the audio-frame policy before it is queued; a frame that
// breaks it, or an error of the stream, ends the queue with that error after the frames
// before it. Frame buffers are zeroed once sent or discarded. Main thread only.
class DictationAudioPump {
public:
    // Audio bytes one dictation may send (300 s of 16 kHz mono 16-bit audio).
    static constexpr qsizetype audioBudgetBytes = 9'600'000;

    enum class Outcome {
        streamEnded, // the capture's stream finished and every frame was sent
        budgetReached, // every frame up to the budget was sent; the recording should stop
    };

    explicit DictationAudioPump(std::shared_ptr<DictationAudioFrameStream> frames);
    ~DictationAudioPump();

    DictationAudioPump(const DictationAudioPump&) = delete;
    DictationAudioPump& operator=(const DictationAudioPump&) = delete;

    // Sends every frame to `client` until the queue ends. Throws the stream's error, the
    // policy's AudioFramePolicy::Error, the client's error, or CancellationError when
    // `token` stops or the pump was cancelled. Call once.
    QCoro::Task<Outcome> sendAll(std::shared_ptr<DictationStreamingServing> client, std::stop_token token);

    // Stops reading, drops (and zeroes) whatever is queued and ends sendAll().
    void cancel();

    // Bytes accepted into the queue so far (sent or waiting).
    qsizetype queuedBytes() const;

    // Overwrites a consumed frame with zeros when it owns its buffer alone; a buffer still
    // shared with another holder is only let go (writing to it would copy it first, or
    // change the other holder's bytes).
    static void zeroFrame(QByteArray& bytes);

private:
    // A frame whose bytes are zeroed when it is destroyed, wherever that happens (sent,
    // discarded, dropped with the queue).
    class Frame {
    public:
        explicit Frame(QByteArray bytes)
            : m_bytes(std::move(bytes))
        {
        }
        Frame(Frame&& other) noexcept
            : m_bytes(std::exchange(other.m_bytes, {}))
        {
        }
        Frame& operator=(Frame&& other) noexcept;
        ~Frame() { zeroFrame(m_bytes); }

        const QByteArray& bytes() const { return m_bytes; }
        // Shortens the frame, zeroing the bytes cut off.
        void truncate(qsizetype size);

    private:
        QByteArray m_bytes;
    };

    struct Shared;
    static QCoro::Task<> drain(std::shared_ptr<Shared> shared, std::shared_ptr<DictationAudioFrameStream> frames,
        std::stop_token token);

    std::shared_ptr<Shared> m_shared;
    Task<> m_drain;
};

} // namespace vantro
