#pragma once

#include "Audio/PCMConverter.h"
#include "Audio/PCMFrameAssembler.h"
#include "Audio/RecordingSink.h"
#include "Audio/VantroInputDeviceIdentity.h"
#include "Domain/DictationAudioCapturing.h"
#include "Support/AsyncChannel.h"
#include "Support/Clock.h"

#include <QByteArray>

#include <exception>
#include <memory>
#include <mutex>
#include <optional>

namespace vantro {

class MonotonicClock;
class VantroInputDeviceProviding;

using AudioFrameChannel = AsyncChannel<QByteArray>;

// Everything the audio thread touches during one dictation recording: the device check, the
// converter, level throttling, framing and the producing end of the frame stream. Every
// operation runs under one lock, so finishing never interleaves with a buffer in progress.
// The stream ends exactly once; after its first error no frame follows. Every converted
// chunk and every frame that does not reach the stream is zeroed. With a voice floor, a
// recording in which no chunk rose above it ends with nearSpeechNotDetected when finished.
class AudioCapturePipeline final : public RecordingSink {
public:
    AudioCapturePipeline(std::unique_ptr<PCMConverter> converter,
        std::shared_ptr<AudioFrameChannel> continuation, DictationAudioLevelHandler audioLevelHandler,
        std::shared_ptr<const VantroInputDeviceProviding> deviceProvider,
        VantroInputDeviceIdentity sessionDevice, std::shared_ptr<const MonotonicClock> clock,
        std::optional<double> voiceFloorDBFS = std::nullopt);
    AudioCapturePipeline(const AudioCapturePipeline&) = delete;
    AudioCapturePipeline& operator=(const AudioCapturePipeline&) = delete;

    // The audio input's tap: one buffer in the input's own format.
    void consume(const AudioPCMBuffer& buffer) override;

    // Without an error: flushes the remainder as the last frame and ends the stream
    // normally. With one: drops what is pending and ends the stream with it.
    void finish(std::exception_ptr error = nullptr) override;

    bool isTerminated() const;

private:
    // Under m_lock, for every private step below.
    void verifyInputDeviceHasNotChanged();
    void emitAudioLevelIfNeeded(QByteArrayView chunk);
    void listenForVoice(QByteArrayView chunk);
    // Answers whether the frame was accepted; terminates the pipeline when it was not.
    bool yield(QByteArray frame);
    void terminate(std::exception_ptr error);

    mutable std::mutex m_lock;
    std::unique_ptr<PCMConverter> m_converter;
    std::shared_ptr<AudioFrameChannel> m_continuation;
    DictationAudioLevelHandler m_audioLevelHandler;
    std::shared_ptr<const VantroInputDeviceProviding> m_deviceProvider;
    VantroInputDeviceIdentity m_sessionDevice;
    std::shared_ptr<const MonotonicClock> m_clock;
    PCMFrameAssembler m_frames;
    bool m_terminated = false;
    std::optional<Clock::Instant> m_lastLevelEmissionUptime;
    // The voice floor on the level meter's scale; absent: any sound will do.
    std::optional<double> m_voiceFloorLevel;
    bool m_voiceHeard = false;
};

} // namespace vantro
