#pragma once

#include "Audio/VantroSensitivePCM16Chunk.h"
#include "Support/AsyncChannel.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <stop_token>

namespace vantro {

using PCM16ChunkChannel = AsyncChannel<std::shared_ptr<VantroSensitivePCM16Chunk>>;

// The consuming end of a calibration recording: chunks in order, then the end (normal or
// with the recording's error). Main thread.
class PCM16ChunkStream {
public:
    explicit PCM16ChunkStream(std::shared_ptr<PCM16ChunkChannel> channel);
    PCM16ChunkStream(const PCM16ChunkStream&) = delete;
    PCM16ChunkStream& operator=(const PCM16ChunkStream&) = delete;
    // The reader is gone: the source learns that nobody reads any more, and chunks not yet
    // taken are destroyed (which clears them).
    ~PCM16ChunkStream();

    // The next chunk, or nullptr once the stream has ended normally; rethrows the error it
    // ended with. Throws CancellationError when `token` stops first.
    QCoro::Task<std::shared_ptr<VantroSensitivePCM16Chunk>> next(std::stop_token token = {});

private:
    std::shared_ptr<PCM16ChunkChannel> m_channel;
};

} // namespace vantro
