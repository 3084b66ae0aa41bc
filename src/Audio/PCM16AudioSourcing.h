#pragma once

#include "Audio/PCM16ChunkStream.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <memory>

namespace vantro {

// The calibration's view of a microphone recording: converted 16 kHz mono 16-bit chunks.
// Main thread.
class PCM16AudioSourcing {
public:
    virtual ~PCM16AudioSourcing() = default;

    // Starts recording and returns the chunk stream. Throws AudioCaptureError.
    virtual QCoro::Task<std::shared_ptr<PCM16ChunkStream>> start() = 0;

    // Ends the recording: without an error the stream ends normally, with one (the
    // cancellation error, for instance) it ends with that error. Every chunk handed out and
    // not yet cleared by the consumer is cleared. Ending a source that is not recording does
    // nothing.
    virtual void finish(std::exception_ptr error) = 0;
};

// Makes a new source for each calibration.
using PCM16AudioSourceFactory = std::function<std::shared_ptr<PCM16AudioSourcing>()>;

} // namespace vantro
