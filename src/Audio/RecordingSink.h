#pragma once

#include "Platform/Audio/AudioFormat.h"

#include <exception>

namespace vantro {

// What one recording feeds: the dictation's framing pipeline or the calibration's chunk
// pipeline. A RecordingSession owns the input and its start, stop and races; the sink only
// turns buffers into whatever its reader consumes.
class RecordingSink {
public:
    virtual ~RecordingSink() = default;

    // The input's tap: one buffer in the input's own format. Runs on the audio thread, with
    // the audio server's loop lock held (see RecordingSession for the lock order).
    virtual void consume(const AudioPCMBuffer& buffer) = 0;

    // Ends the sink's stream: without an error normally, with one otherwise. Only the first
    // call counts; buffers that arrive after it are ignored. Any thread.
    virtual void finish(std::exception_ptr error) = 0;
};

} // namespace vantro
