#pragma once

#include "Domain/DictationAudioFrameStream.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace vantro {

// Receives the current input level (0...1). Runs on the audio thread, about every 50 ms: it
// must return at once, never block, and never build a coroutine there; the engine's handler
// posts the level to the main thread with onMainThread() (Support/MainThread.h).
using DictationAudioLevelHandler = std::function<void(double level)>;

// One recording of the microphone; a new instance serves each dictation. The engine calls
// every operation on the main thread.
class DictationAudioCapturing {
public:
    virtual ~DictationAudioCapturing() = default;

    // Checks that a microphone can be recorded before anything else starts. Throws on failure.
    virtual QCoro::Task<> preflight() = 0;

    // Starts recording without level reports (the engine does not call it).
    virtual QCoro::Task<std::shared_ptr<DictationAudioFrameStream>> start() = 0;

    // Starts recording and reports levels to `onAudioLevel`. The returned stream finishes
    // after stop() once the last frame was delivered, and with an error when recording fails.
    virtual QCoro::Task<std::shared_ptr<DictationAudioFrameStream>> start(DictationAudioLevelHandler onAudioLevel) = 0;

    // Ends recording normally; the remaining frames are still delivered. Never throws.
    virtual QCoro::Task<> stop() = 0;

    // Abandons the recording; safe in any state, also after stop() or a failure. Never throws.
    virtual QCoro::Task<> cancel() = 0;
};

} // namespace vantro
