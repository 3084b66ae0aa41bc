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
// Audio never touches disk.
//
// The device is read and the input opened on `worker` (one is made when none is given), so
// a stalled audio server never blocks the main thread. A cancel() that arrives while start()
// is still under way is not lost: that start stops its input and throws CancellationError.
// Destroying the capture ends any recording.
class AudioCapture final : public DictationAudioCapturing {
public:
    static constexpr std::size_t tapFramesPerBuffer = 1024;
    static constexpr std::size_t frameBufferCapacity = 16;

    AudioCapture(std::shared_ptr<const VantroInputDeviceProviding> deviceProvider,
        AudioInputEngineFactory engineFactory, std::shared_ptr<const MonotonicClock> clock,
        std::shared_ptr<Worker> worker = {});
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
    // Main thread only; the device the last preflight found.
    std::shared_ptr<std::optional<QString>> m_preflightDeviceUID = std::make_shared<std::optional<QString>>();
    RecordingSession m_session;
};

} // namespace vantro
