#pragma once

#include "Platform/Audio/AudioFormat.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vantro {

// One recording from one audio input device. The engine delivers buffers to its tap on
// its own thread, in the input's own format, in buffers of about the requested size.
//
// Contract: create (on a worker) and inputFormat(); then, on the main thread, installTap(),
// start(), and removeTap() and stop() in any state. Once removeTap() or stop() has returned,
// the tap is not running and will not be called again. None of them waits on the audio
// server. Destroying the engine stops it.
class AudioInputEngine {
public:
    using Tap = std::function<void(const AudioPCMBuffer& buffer)>;

    virtual ~AudioInputEngine() = default;

    // The format buffers arrive in; std::nullopt when the device cannot be read.
    virtual std::optional<AudioFormat> inputFormat() const = 0;

    virtual void installTap(std::size_t framesPerBuffer, Tap tap) = 0;
    virtual void removeTap() = 0;

    // Opens the device and starts delivering. Answers false when it cannot; the reason is
    // the engine's own and goes no further than its log.
    virtual QCoro::Task<bool> start() = 0;
    virtual void stop() = 0;
};

// Builds an engine for the input whose persistent identifier is `deviceUID`; answers
// nullptr when no such input exists. May wait on the audio server: it is called on a
// worker thread, never on the main thread.
using AudioInputEngineFactory = std::function<std::shared_ptr<AudioInputEngine>(const QString& deviceUID)>;

} // namespace vantro
