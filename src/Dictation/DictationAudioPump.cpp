#include "Dictation/DictationAudioPump.h"

#include "Domain/AudioFramePolicy.h"
#include "Support/SecureZero.h"
#include "Support/Spawn.h"

#include <limits>

namespace vantro {

struct DictationAudioPump::Shared {
    // Bounded by the audio budget in bytes, not by a count of frames.
    AsyncChannel<Frame> queue { std::numeric_limits<std::size_t>::max() };
    qsizetype queuedBytes = 0;
    bool budgetReached = false;
};

DictationAudioPump::Frame& DictationAudioPump::Frame::operator=(Frame&& other) noexcept
{
    if (this != &other) {
        zeroFrame(m_bytes);
        m_bytes = std::exchange(other.m_bytes, {});
    }
    return *this;
}

void DictationAudioPump::Frame::truncate(qsizetype size)
{
    if (size >= m_bytes.size())
        return;
    if (m_bytes.isDetached())
        secureZero(m_bytes.data() + size, static_cast<std::size_t>(m_bytes.size() - size));
    m_bytes.truncate(size);
}

void DictationAudioPump::zeroFrame(QByteArray& bytes)
{
    if (bytes.isEmpty())
        return;
    if (bytes.isDetached())
        secureZero(bytes.data(), static_cast<std::size_t>(bytes.size()));
    else
        bytes = QByteArray();
}

DictationAudioPump::DictationAudioPump(std::shared_ptr<DictationAudioFrameStream> frames)
    : m_shared(std::make_shared<Shared>())
{
    m_drain = spawn([shared = m_shared, frames = std::move(frames)](
                        std::stop_token token) { return drain(shared, frames, std::move(token)); });
}

DictationAudioPump::~DictationAudioPump()
{
    cancel();
}

qsizetype DictationAudioPump::queuedBytes() const
{
    return m_shared->queuedBytes;
}

void DictationAudioPump::cancel()
{
    m_drain.cancel();
    m_shared->queue.cancel();
}

QCoro::Task<> DictationAudioPump::drain(
    std::shared_ptr<Shared> shared, std::shared_ptr<DictationAudioFrameStream> frames, std::stop_token token)
{
    try {
        while (true) {
            std::optional<QByteArray> next = co_await frames->next(token);
            if (!next) {
                shared->queue.finish();
                co_return;
            }
            Frame frame(std::move(*next));
            // Past the budget the capture is being stopped: keep its stream flowing and
            // let the frame go (its destructor zeroes it).
            if (shared->budgetReached)
                continue;
            AudioFramePolicy::validate(QByteArrayView(frame.bytes()));
            const qsizetype room = audioBudgetBytes - shared->queuedBytes;
            if (frame.bytes().size() > room) {
                frame.truncate(room - room % 2);
                shared->budgetReached = true;
                if (!frame.bytes().isEmpty()) {
                    shared->queuedBytes += frame.bytes().size();
                    shared->queue.offer(std::move(frame));
                }
                shared->queue.finish();
                continue;
            }
            shared->queuedBytes += frame.bytes().size();
            shared->queue.offer(std::move(frame));
        }
    } catch (...) {
        // After the frames already queued, sendAll() rethrows it. When the queue has
        // already ended (budget reached, cancelled) this does nothing.
        shared->queue.finish(std::current_exception());
    }
}

QCoro::Task<DictationAudioPump::Outcome> DictationAudioPump::sendAll(
    std::shared_ptr<DictationStreamingServing> client, std::stop_token token)
{
    const std::shared_ptr<Shared> shared = m_shared;
    while (true) {
        std::optional<Frame> frame = co_await shared->queue.next(token);
        if (!frame)
            co_return shared->budgetReached ? Outcome::budgetReached : Outcome::streamEnded;
        // The client's copy of the buffer is released when its send() has finished, so
        // the frame owns its bytes alone again when it is zeroed at the end of this turn.
        co_await client->send(frame->bytes());
    }
}

} // namespace vantro
