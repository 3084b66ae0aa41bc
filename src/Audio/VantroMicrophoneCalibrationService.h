#pragma once

#include "Audio/MicrophoneCalibrationServing.h"
#include "Audio/PCM16AudioSourcing.h"
#include "Support/Clock.h"
#include "Support/Task.h"

#include <QDateTime>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vantro {

class ContinuousClock;
class MicrophoneCalibrationStoring;
class VantroInputDeviceProviding;

// Measures a distance-gate profile for the current default input: 2 s of the quiet room,
// then 5 s of the user's speech, reported phase by phase; the profile is kept per device in
// the store. One calibration at a time. Audio is never written to disk: each chunk is
// cleared as soon as its bytes are copied, and both calibration buffers are overwritten with
// zeros at the end of every calibration, successful or not.
//
// Main thread. The service must outlive every call made to it; destroying it cancels a
// pending time-out watchdog.
class VantroMicrophoneCalibrationService final : public MicrophoneCalibrationServing {
public:
    static constexpr std::size_t quietBufferBytes = 64'000; // 2 s
    static constexpr std::size_t speechBufferBytes = 160'000; // 5 s

    // `calibrationTimeout`: how long after its audio source has started a calibration may go
    // on taking audio, measured on `clock`; when it elapses first, the source is cancelled.
    VantroMicrophoneCalibrationService(std::shared_ptr<const VantroInputDeviceProviding> deviceProvider,
        std::shared_ptr<MicrophoneCalibrationStoring> store, PCM16AudioSourceFactory sourceFactory,
        std::function<QDateTime()> now, Clock::Duration calibrationTimeout,
        std::shared_ptr<ContinuousClock> clock);
    VantroMicrophoneCalibrationService(const VantroMicrophoneCalibrationService&) = delete;
    VantroMicrophoneCalibrationService& operator=(const VantroMicrophoneCalibrationService&) = delete;
    ~VantroMicrophoneCalibrationService() override;

    // While a calibration runs: its last phase. Otherwise, from the device and the store:
    // required, ready with the profile's date, or failed(inputDeviceUnavailable).
    QCoro::Task<MicrophoneCalibrationPhase> status() override;
    QCoro::Task<VantroDistanceGateProfile> calibrate(
        MicrophoneCalibrationProgressHandler onProgress) override;
    // Removes the current device's stored profile; a running calibration goes on.
    QCoro::Task<> invalidateCurrentProfile() override;

    bool isRunning() const { return m_isRunning; }
    // The last phase a calibration published; kept after it ends.
    const std::optional<MicrophoneCalibrationPhase>& currentPhase() const { return m_currentPhase; }

private:
    // Steps from starting the source to saving the profile; throws on any failure.
    QCoro::Task<VantroDistanceGateProfile> measure(MicrophoneCalibrationProgressHandler onProgress,
        std::shared_ptr<PCM16AudioSourcing> source, VantroInputDeviceIdentity device,
        std::vector<char>& quiet, std::vector<char>& speech);
    // The whole run from making the source (kept in `source` for the caller to end) to
    // publishing the ready phase; throws on any failure.
    QCoro::Task<VantroDistanceGateProfile> calibrate(MicrophoneCalibrationProgressHandler onProgress,
        std::shared_ptr<PCM16AudioSourcing>& source, VantroInputDeviceIdentity device,
        std::vector<char>& quiet, std::vector<char>& speech);
    QCoro::Task<> publish(
        const MicrophoneCalibrationProgressHandler& onProgress, MicrophoneCalibrationPhase phase);
    void startWatchdog(std::shared_ptr<PCM16AudioSourcing> source);
    void verifyInputDevice(const VantroInputDeviceIdentity& calibrationDevice) const;
    void endCalibration(std::vector<char>& quiet, std::vector<char>& speech);

    const std::shared_ptr<const VantroInputDeviceProviding> m_deviceProvider;
    const std::shared_ptr<MicrophoneCalibrationStoring> m_store;
    const PCM16AudioSourceFactory m_sourceFactory;
    const std::function<QDateTime()> m_now;
    const Clock::Duration m_calibrationTimeout;
    const std::shared_ptr<ContinuousClock> m_clock;

    bool m_isRunning = false;
    std::optional<MicrophoneCalibrationPhase> m_currentPhase;
    Task<> m_watchdog;
};

} // namespace vantro
