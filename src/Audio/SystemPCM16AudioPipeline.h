#pragma once

#include "Audio/RecordingSink.h"
#include "Audio/PCMConverter.h"
#include "Audio/PCM16ChunkStream.h"

#include <exception>
#include <memory>
#include <mutex>
#include <vector>

namespace vantro {

// Everything the audio thread touches during one calibration recording: the converter, the
// producing end of the chunk stream and the chunks handed out but not yet cleared. One lock
// guards it all, so ending the recording never interleaves with a buffer in progress. The
// pipeline terminates once; after that its buffers are ignored.
class SystemPCM16AudioPipeline final : public RecordingSink {
public:
    SystemPCM16AudioPipeline(
        std::unique_ptr<PCMConverter> converter, std::shared_ptr<PCM16ChunkChannel> continuation);
    SystemPCM16AudioPipeline(const SystemPCM16AudioPipeline&) = delete;
    SystemPCM16AudioPipeline& operator=(const SystemPCM16AudioPipeline&) = delete;

    // The audio input's tap: one buffer in the input's own format.
    void consume(const AudioPCMBuffer& buffer) override;

    // Clears every outstanding chunk and ends the stream, normally without an error and with
    // it otherwise. Nothing happens once the pipeline has terminated.
    void finish(std::exception_ptr error) override;

private:
    // Under m_lock.
    void clearOutstandingChunks();
    void terminate(std::exception_ptr error);

    std::mutex m_lock;
    std::unique_ptr<PCMConverter> m_converter;
    std::shared_ptr<PCM16ChunkChannel> m_continuation;
    std::vector<std::shared_ptr<VantroSensitivePCM16Chunk>> m_outstandingChunks;
    bool m_terminated = false;
};

} // namespace vantro
