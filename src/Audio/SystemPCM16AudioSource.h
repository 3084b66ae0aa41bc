#pragma once

#include "Audio/PCM16AudioSourcing.h"
#include "Audio/RecordingSession.h"
#include "Platform/Audio/AudioInputEngine.h"

#include <memory>

namespace vantro {

class VantroInputDeviceProviding;
class Worker;

// Records the current default input for microphone calibration and delivers it converted to
// 16 kHz mono signed 16-bit PCM, as chunks of whatever one conversion produced (2 to 6400
// bytes). No preflight, device check, level reports or framing: the calibration does those
// itself. The source keeps track of every chunk it has handed out and clears the ones the
// consumer has not cleared when the recording ends or fails.
//
// The stream holds about one second of chunks the consumer has not taken yet, so a short
// stall of the main thread does not lose audio; one more chunk ends the stream with
// frameBufferOverflow. Audio never touches disk. Destroying the source ends its recording.
class SystemPCM16AudioSource final : public PCM16AudioSourcing {
public:
    static constexpr std::size_t tapFramesPerBuffer = 1024;

    // The device is read and the input opened on `worker` (one is made when none is given).
    SystemPCM16AudioSource(std::shared_ptr<const VantroInputDeviceProviding> deviceProvider,
        AudioInputEngineFactory engineFactory, std::shared_ptr<Worker> worker = {});
    SystemPCM16AudioSource(const SystemPCM16AudioSource&) = delete;
    SystemPCM16AudioSource& operator=(const SystemPCM16AudioSource&) = delete;
    ~SystemPCM16AudioSource() override;

    // Throws AudioCaptureError: invalidState while recording, microphoneUnavailable when
    // the default input cannot be named, does not exist or does not open,
    // conversionUnavailable for an input format without rate or channels.
    QCoro::Task<std::shared_ptr<PCM16ChunkStream>> start() override;
    void finish(std::exception_ptr error) override;

    // How many chunks the stream holds for a slow consumer: the tap buffers of one second of
    // input in `format` (each gives one chunk, or more above 6400 converted bytes).
    static std::size_t chunkBufferCapacity(const AudioFormat& format);

private:
    RecordingSession m_session;
};

} // namespace vantro
