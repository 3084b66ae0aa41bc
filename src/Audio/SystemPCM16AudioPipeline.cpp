/*
 * Turns each tapped audio buffer into PCM chunks and offers them to a channel, keeping a shared
 * reference to each chunk so its audio can be wiped if the consumer never does so. The converter,
 * the chunk list and the terminated flag are used under m_lock. A failed conversion, a full
 * channel and finish() all lead to terminate(), which wipes the chunks before it ends the channel.
 */
#include "Audio/SystemPCM16AudioPipeline.h"

#include "Audio/AudioCaptureError.h"

namespace vantro {

SystemPCM16AudioPipeline::SystemPCM16AudioPipeline(
    std::unique_ptr<PCMConverter> converter, std::shared_ptr<PCM16ChunkChannel> continuation)
    : m_converter(std::move(converter))
    , m_continuation(std::move(continuation))
{
}

void SystemPCM16AudioPipeline::consume(const AudioPCMBuffer& buffer)
{
    std::lock_guard lock(m_lock);
    if (m_terminated)
        return;

    // Chunks the consumer has cleared need no more watching.
    std::erase_if(m_outstandingChunks,
        [](const std::shared_ptr<VantroSensitivePCM16Chunk>& chunk) { return chunk->isEmpty(); });

    std::span<const QByteArrayView> converted;
    try {
        converted = m_converter->convert(buffer);
    } catch (...) {
        terminate(std::current_exception());
        return;
    }

    for (const QByteArrayView bytes : converted) {
        auto chunk = std::make_shared<VantroSensitivePCM16Chunk>(bytes.toByteArray());
        // Listed before the offer, so clearOutstandingChunks() covers the chunk whatever the
        // channel answers.
        m_outstandingChunks.push_back(chunk);
        const PCM16ChunkChannel::OfferResult offered = m_continuation->offer(chunk);
        if (offered == PCM16ChunkChannel::OfferResult::accepted)
            continue;
        {
            std::lock_guard chunkLock(chunk->lock());
            chunk->clearLocked();
        }
        if (offered == PCM16ChunkChannel::OfferResult::dropped) {
            terminate(
                std::make_exception_ptr(AudioCaptureError(AudioCaptureError::Code::frameBufferOverflow)));
        } else {
            // Nobody reads any more: the stream has already ended.
            clearOutstandingChunks();
            // Set directly, because terminate() would also finish a channel that has already
            // ended.
            m_terminated = true;
        }
        break;
    }
}

void SystemPCM16AudioPipeline::finish(std::exception_ptr error)
{
    std::lock_guard lock(m_lock);
    terminate(std::move(error));
}

void SystemPCM16AudioPipeline::clearOutstandingChunks()
{
    for (const std::shared_ptr<VantroSensitivePCM16Chunk>& chunk : m_outstandingChunks) {
        std::lock_guard chunkLock(chunk->lock());
        chunk->clearLocked();
    }
    m_outstandingChunks.clear();
}

void SystemPCM16AudioPipeline::terminate(std::exception_ptr error)
{
    // The first ending wins: a finish() that follows an overflow does not replace the overflow
    // error.
    if (m_terminated)
        return;
    m_terminated = true;
    clearOutstandingChunks();
    m_continuation->finish(std::move(error));
}

} // namespace vantro
