/*
 * Gives a reader its end of a shared chunk channel: next() takes from the channel, and destroying
 * the stream cancels it.
 */
#include "Audio/VantroPCM16ChunkStream.h"

namespace vantro {

VantroPCM16ChunkStream::VantroPCM16ChunkStream(std::shared_ptr<VantroPCM16ChunkChannel> channel)
    : m_channel(std::move(channel))
{
}

VantroPCM16ChunkStream::~VantroPCM16ChunkStream()
{
    m_channel->cancel();
}

QCoro::Task<std::shared_ptr<VantroSensitivePCM16Chunk>> VantroPCM16ChunkStream::next(std::stop_token token)
{
    auto channel = m_channel; // the stream may be released while this waits
    std::optional<std::shared_ptr<VantroSensitivePCM16Chunk>> chunk
        = co_await channel->next(std::move(token));
    std::shared_ptr<VantroSensitivePCM16Chunk> taken;
    // An empty optional leaves taken null, which is how the reader sees the normal end.
    if (chunk)
        taken = std::move(*chunk);
    co_return taken;
}

} // namespace vantro
