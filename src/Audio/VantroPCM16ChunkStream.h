#pragma once

#include "Audio/VantroSensitivePCM16Chunk.h"
#include "Support/AsyncChannel.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <stop_token>

namespace vantro {

using VantroPCM16ChunkChannel = AsyncChannel<std::shared_ptr<VantroSensitivePCM16Chunk>>;

// The consuming end of a calibration recording: chunks in order, then the end (normal or
// with the recording's error). Main thread.
class VantroPCM16ChunkStream {
public:
    explicit VantroPCM16ChunkStream(std::shared_ptr<VantroPCM16ChunkChannel> channel);
    VantroPCM16ChunkStream(const VantroPCM16ChunkStream&) = delete;
    VantroPCM16ChunkStream& operator=(const VantroPCM16ChunkStream&) = delete;
    // The reader is gone: the source learns that nobody reads any more, and chunks not yet
    // taken are destroyed (which clears them).
    ~VantroPCM16ChunkStream();

    // The next chunk, or nullptr once the stream has ended normally; rethrows the error it
    // ended with. Throws CancellationError when `token` stops first.
    QCoro::Task<std::shared_ptr<VantroSensitivePCM16Chunk>> next(std::stop_token token = {});

private:
    std::shared_ptr<VantroPCM16ChunkChannel> m_channel;
};

} // namespace vantro
