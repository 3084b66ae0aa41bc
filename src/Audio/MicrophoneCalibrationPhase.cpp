/*
 * Builds phase values through one factory per case. Each starts from the private constructor,
 * which sets only the kind, and then fills in that case's payload. The other fields keep their
 * defaults, so the comparison of all fields is decided by kind and payload alone.
 */
#include "Audio/MicrophoneCalibrationPhase.h"

namespace vantro {

MicrophoneCalibrationPhase MicrophoneCalibrationPhase::required(QString deviceName)
{
    MicrophoneCalibrationPhase phase(Kind::required);
    phase.m_deviceName = std::move(deviceName);
    return phase;
}

MicrophoneCalibrationPhase MicrophoneCalibrationPhase::samplingQuiet(double progress, QString deviceName)
{
    MicrophoneCalibrationPhase phase(Kind::samplingQuiet);
    // Stored as given, without clamping, so keeping it in 0...1 is up to the caller.
    phase.m_progress = progress;
    phase.m_deviceName = std::move(deviceName);
    return phase;
}

MicrophoneCalibrationPhase MicrophoneCalibrationPhase::samplingSpeech(double progress, QString deviceName)
{
    MicrophoneCalibrationPhase phase(Kind::samplingSpeech);
    phase.m_progress = progress;
    phase.m_deviceName = std::move(deviceName);
    return phase;
}

MicrophoneCalibrationPhase MicrophoneCalibrationPhase::ready(QString deviceName, QDateTime calibratedAt)
{
    MicrophoneCalibrationPhase phase(Kind::ready);
    phase.m_deviceName = std::move(deviceName);
    phase.m_calibratedAt = std::move(calibratedAt);
    return phase;
}

MicrophoneCalibrationPhase MicrophoneCalibrationPhase::failed(MicrophoneCalibrationFailure::Code failure)
{
    // No device name is set, so two failures with the same code are equal whichever device was in
    // use.
    MicrophoneCalibrationPhase phase(Kind::failed);
    phase.m_failure = failure;
    return phase;
}

const char* debugName(MicrophoneCalibrationPhase::Kind kind)
{
    using Kind = MicrophoneCalibrationPhase::Kind;
    switch (kind) {
    case Kind::required:
        return "required";
    case Kind::samplingQuiet:
        return "samplingQuiet";
    case Kind::samplingSpeech:
        return "samplingSpeech";
    case Kind::ready:
        return "ready";
    case Kind::failed:
        return "failed";
    }
    // With no default label above, a compiler can warn when a new kind lacks a case.
    return "unknown";
}

} // namespace vantro
