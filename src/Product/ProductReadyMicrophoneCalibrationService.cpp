/*
 * Answers calibration requests from a single constant profile and a flag that says whether
 * calibration is required. Invalidating sets the flag, calibrating clears it, and status turns it
 * into a phase. Phases carry the name of the current input device, looked up anew for each one,
 * while the ready date comes from the constant profile.
 */
#include "Product/ProductReadyMicrophoneCalibrationService.h"

#include "Audio/VantroInputDeviceProviding.h"

namespace vantro {

ProductReadyMicrophoneCalibrationService::ProductReadyMicrophoneCalibrationService(
    std::shared_ptr<const VantroInputDeviceProviding> inputDeviceProvider)
    : m_inputDeviceProvider(std::move(inputDeviceProvider))
{
}

const VantroDistanceGateProfile& ProductReadyMicrophoneCalibrationService::fixedProfile()
{
    // Built on the first call and shared afterwards, so the returned reference stays valid and
    // each caller sees the same values.
    static const VantroDistanceGateProfile profile = [] {
        VantroDistanceGateProfile value;
        value.device = { QStringLiteral("product-ready-calibration"), QStringLiteral("测试麦克风") };
        value.quietP95DBFS = -50.0;
        value.speechP20DBFS = -30.0;
        value.openThresholdDBFS = -34.0;
        value.holdThresholdDBFS = -36.0;
        // A constant date rather than the current time keeps the ready phase's date the same
        // across calls and runs.
        value.createdAt = QDateTime::fromSecsSinceEpoch(100, Qt::UTC);
        value.algorithmVersion = 1;
        return value;
    }();
    return profile;
}

QString ProductReadyMicrophoneCalibrationService::currentDeviceName() const
{
    if (!m_inputDeviceProvider)
        return {};
    // Any exception from the provider ends here, so a missing device yields an empty name instead
    // of failing status() or calibrate().
    try {
        return m_inputDeviceProvider->currentInputDevice().displayName;
    } catch (...) {
        // No default input (or the server is gone): the presentation names it generically.
        return {};
    }
}

QCoro::Task<MicrophoneCalibrationPhase> ProductReadyMicrophoneCalibrationService::status()
{
    const QString device = currentDeviceName();
    if (m_required)
        co_return MicrophoneCalibrationPhase::required(device);
    co_return MicrophoneCalibrationPhase::ready(device, fixedProfile().createdAt);
}

QCoro::Task<VantroDistanceGateProfile> ProductReadyMicrophoneCalibrationService::calibrate(
    MicrophoneCalibrationProgressHandler onProgress)
{
    // Cleared before progress is reported, so a handler that asks for status() already gets ready.
    m_required = false;
    // The handler is optional. When present it is awaited, so calibration finishes only after the
    // handler has, and an exception from it reaches the caller.
    if (onProgress) {
        QCoro::Task<> progress
            = onProgress(MicrophoneCalibrationPhase::ready(currentDeviceName(), fixedProfile().createdAt));
        co_await progress;
    }
    VantroDistanceGateProfile profile = fixedProfile();
    co_return profile;
}

QCoro::Task<> ProductReadyMicrophoneCalibrationService::invalidateCurrentProfile()
{
    m_required = true;
    co_return;
}

} // namespace vantro
