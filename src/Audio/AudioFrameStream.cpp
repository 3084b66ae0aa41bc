#include "Audio/AudioFrameStream.h"

namespace vantro {

AudioFrameStream::AudioFrameStream(std::shared_ptr<AudioFrameChannel> channel)
    : m_channel(std::move(channel))
{
}

AudioFrameStream::~AudioFrameStream()
{
    m_channel->cancel();
}

QCoro::Task<std::optional<QByteArray>> AudioFrameStream::next(std::stop_token token)
{
    auto channel = m_channel; // the stream may be released while this waits
    co_return co_await channel->next(std::move(token));
}

} // namespace vantro
