/*
 * Reads chunks from a shared channel and cancels that channel on destruction.
 */
#include "Audio/PCM16ChunkStream.h"

namespace vantro {

PCM16ChunkStream::PCM16ChunkStream(std::shared_ptr<PCM16ChunkChannel> channel)
    : m_channel(std::move(channel))
{
}

PCM16ChunkStream::~PCM16ChunkStream()
{
    m_channel->cancel();
}

QCoro::Task<std::shared_ptr<VantroSensitivePCM16Chunk>> PCM16ChunkStream::next(std::stop_token token)
{
    auto channel = m_channel; // the stream may be released while this waits
    std::optional<std::shared_ptr<VantroSensitivePCM16Chunk>> chunk
        = co_await channel->next(std::move(token));
    std::shared_ptr<VantroSensitivePCM16Chunk> taken;
    // An empty optional is the normal end and becomes nullptr; an error leaves through the
    // co_await above instead.
    if (chunk)
        taken = std::move(*chunk);
    co_return taken;
}

} // namespace vantro
