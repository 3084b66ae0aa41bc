#pragma once

#include "Audio/VantroInputDeviceIdentity.h"
#include "Domain/DictationAudioCapturing.h"
#include "Platform/Audio/AudioInputEngine.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace vantro {

class MonotonicClock;
class Task3AudioCapturePipeline;
class VantroInputDeviceProviding;

// Records the current default input as 16 kHz mono signed 16-bit frames of 3200 bytes
// (100 ms), with a level report at most every 0.05 s. The stream ends with
// inputDeviceChanged as soon as the default input is another device, and with
// frameBufferOverflow when 16 frames already wait for the reader and another is ready.
// Audio never touches disk.
//
// A cancel() that arrives while start() is still under way is not lost: that start stops
// its input and throws CancellationError. Destroying the capture ends any recording.
class Task3AudioCapture final : public DictationAudioCapturing {
public:
    static constexpr std::size_t tapFramesPerBuffer = 1024;
    static constexpr std::size_t frameBufferCapacity = 16;

    Task3AudioCapture(std::shared_ptr<const VantroInputDeviceProviding> deviceProvider,
        AudioInputEngineFactory engineFactory, std::shared_ptr<const MonotonicClock> clock);
    Task3AudioCapture(const Task3AudioCapture&) = delete;
    Task3AudioCapture& operator=(const Task3AudioCapture&) = delete;
    ~Task3AudioCapture() override;

    QCoro::Task<> preflight() override;
    QCoro::Task<std::shared_ptr<DictationAudioFrameStream>> start() override;
    QCoro::Task<std::shared_ptr<DictationAudioFrameStream>> start(DictationAudioLevelHandler onAudioLevel) override;
    QCoro::Task<> stop() override;
    QCoro::Task<> cancel() override;

private:
    struct Session {
        std::shared_ptr<AudioInputEngine> engine;
        std::shared_ptr<Task3AudioCapturePipeline> pipeline;
    };

    VantroInputDeviceIdentity inputDevice(const std::optional<QString>& expectedDeviceUID) const;
    // Ends the running recording, if any: stops the input, then finishes the stream.
    void finish(std::exception_ptr error);
    static void endSession(Session session, std::exception_ptr error);

    std::mutex m_lock; // guards the three fields below; never held across a suspension
    std::optional<Session> m_session;
    std::optional<QString> m_preflightDeviceUID;
    std::uint64_t m_cancellations = 0;

    std::shared_ptr<const VantroInputDeviceProviding> m_deviceProvider;
    AudioInputEngineFactory m_engineFactory;
    std::shared_ptr<const MonotonicClock> m_clock;
    // Lets a start that outlives the capture notice it.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace vantro
