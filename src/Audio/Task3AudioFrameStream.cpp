#include "Audio/Task3AudioFrameStream.h"

namespace vantro {

Task3AudioFrameStream::Task3AudioFrameStream(std::shared_ptr<Task3AudioFrameChannel> channel)
    : m_channel(std::move(channel))
{
}

Task3AudioFrameStream::~Task3AudioFrameStream()
{
    m_channel->cancel();
}

QCoro::Task<std::optional<QByteArray>> Task3AudioFrameStream::next(std::stop_token token)
{
    auto channel = m_channel; // the stream may be released while this waits
    co_return co_await channel->next(std::move(token));
}

} // namespace vantro
