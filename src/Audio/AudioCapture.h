#pragma once

#include "Audio/RecordingSession.h"
#include "Audio/VantroInputDeviceIdentity.h"
#include "Domain/DictationAudioCapturing.h"
#include "Platform/Audio/AudioInputEngine.h"

#include <memory>
#include <optional>

namespace vantro {

class MonotonicClock;
class VantroInputDeviceProviding;
class Worker;

// Records the current default input as 16 kHz mono signed 16-bit frames of 3200 bytes
// (100 ms), with a level report at most every 0.05 s. The stream ends with
// inputDeviceChanged as soon as the default input is another device, and with
// frameBufferOverflow when 16 frames already wait for the reader and another is ready.
// A capture that expects a voice ends a stopped recording in which nothing rose above a quiet
// room with nearSpeechNotDetected. Audio never touches disk.
//
// The device is read and the input opened on `worker` (one is made when none is given), so
// a stalled audio server never blocks the main thread. A cancel() that arrives while start()
// is still under way is not lost: that start stops its input and throws CancellationError.
// Destroying the capture ends any recording.
class AudioCapture final : public DictationAudioCapturing {
public:
    static constexpr std::size_t tapFramesPerBuffer = 1024;
    static constexpr std::size_t frameBufferCapacity = 16;

    // What a stopped recording must hold. `voice`: at least one moment louder than
    // voiceFloorDBFS, else the stream ends with nearSpeechNotDetected instead of its last
    // frame; silence, a muted microphone or an input that hears nothing would otherwise only
    // reach the speech service to come back as its failure. A dictation expects a voice; a
    // test sample for another service judges what it hears itself.
    enum class Expectation { anySound, voice };
    // A quiet room with nobody speaking, as the product's fixed microphone profile has it:
    // speech at any distance a microphone picks up is louder.
    static constexpr double voiceFloorDBFS = -50;

    AudioCapture(std::shared_ptr<const VantroInputDeviceProviding> deviceProvider,
        AudioInputEngineFactory engineFactory, std::shared_ptr<const MonotonicClock> clock,
        std::shared_ptr<Worker> worker = {}, Expectation expectation = Expectation::anySound);
    AudioCapture(const AudioCapture&) = delete;
    AudioCapture& operator=(const AudioCapture&) = delete;
    ~AudioCapture() override;

    QCoro::Task<> preflight() override;
    QCoro::Task<std::shared_ptr<DictationAudioFrameStream>> start() override;
    QCoro::Task<std::shared_ptr<DictationAudioFrameStream>> start(
        DictationAudioLevelHandler onAudioLevel) override;
    QCoro::Task<> stop() override;
    QCoro::Task<> cancel() override;

private:
    std::shared_ptr<const VantroInputDeviceProviding> m_deviceProvider;
    std::shared_ptr<const MonotonicClock> m_clock;
    const Expectation m_expectation;
    // Main thread only; the device the last preflight found.
    std::shared_ptr<std::optional<QString>> m_preflightDeviceUID = std::make_shared<std::optional<QString>>();
    RecordingSession m_session;
};

} // namespace vantro
