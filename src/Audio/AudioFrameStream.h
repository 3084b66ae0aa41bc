#pragma once

#include "Audio/AudioCapturePipeline.h"
#include "Domain/DictationAudioFrameStream.h"

namespace vantro {

// The consuming end of one recording's frame channel.
class AudioFrameStream final : public DictationAudioFrameStream {
public:
    explicit AudioFrameStream(std::shared_ptr<AudioFrameChannel> channel);
    // The reader is gone: the pipeline learns that nobody reads any more.
    ~AudioFrameStream() override;

    QCoro::Task<std::optional<QByteArray>> next(std::stop_token token) override;

private:
    std::shared_ptr<AudioFrameChannel> m_channel;
};

} // namespace vantro
