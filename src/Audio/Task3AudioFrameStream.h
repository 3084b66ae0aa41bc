#pragma once

#include "Audio/Task3AudioCapturePipeline.h"
#include "Domain/DictationAudioFrameStream.h"

namespace vantro {

// The consuming end of one recording's frame channel.
class Task3AudioFrameStream final : public DictationAudioFrameStream {
public:
    explicit Task3AudioFrameStream(std::shared_ptr<Task3AudioFrameChannel> channel);
    // The reader is gone: the pipeline learns that nobody reads any more.
    ~Task3AudioFrameStream() override;

    QCoro::Task<std::optional<QByteArray>> next(std::stop_token token) override;

private:
    std::shared_ptr<Task3AudioFrameChannel> m_channel;
};

} // namespace vantro
