#pragma once

#include "Audio/MicrophoneCalibrationFailure.h"

#include <QDateTime>
#include <QString>

namespace vantro {

// Where microphone calibration stands for the current input device: what the onboarding
// and recalibration screens show. Two phases are equal when the case and the payload are.
class MicrophoneCalibrationPhase {
public:
    enum class Kind {
        required, // payload: deviceName
        samplingQuiet, // payload: progress (quiet bytes / 64 000), deviceName
        samplingSpeech, // payload: progress (speech bytes / 160 000), deviceName
        ready, // payload: deviceName, calibratedAt (the profile's creation date)
        failed, // payload: failure
    };

    static MicrophoneCalibrationPhase required(QString deviceName);
    static MicrophoneCalibrationPhase samplingQuiet(double progress, QString deviceName);
    static MicrophoneCalibrationPhase samplingSpeech(double progress, QString deviceName);
    static MicrophoneCalibrationPhase ready(QString deviceName, QDateTime calibratedAt);
    static MicrophoneCalibrationPhase failed(MicrophoneCalibrationFailure::Code failure);

    Kind kind() const { return m_kind; }

    // The payload of the case; each accessor answers only for its own cases and gives an
    // empty value otherwise.
    const QString& deviceName() const { return m_deviceName; } // every case but failed
    double progress() const { return m_progress; } // samplingQuiet, samplingSpeech
    const QDateTime& calibratedAt() const { return m_calibratedAt; } // ready
    MicrophoneCalibrationFailure::Code failure() const { return m_failure; } // failed

    friend bool operator==(const MicrophoneCalibrationPhase&, const MicrophoneCalibrationPhase&) = default;

private:
    explicit MicrophoneCalibrationPhase(Kind kind)
        : m_kind(kind)
    {
    }

    Kind m_kind;
    QString m_deviceName;
    double m_progress = 0;
    QDateTime m_calibratedAt;
    MicrophoneCalibrationFailure::Code m_failure = MicrophoneCalibrationFailure::Code::invalidPCM;
};

const char* debugName(MicrophoneCalibrationPhase::Kind kind);

} // namespace vantro
