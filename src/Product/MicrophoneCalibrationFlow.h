#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>

class QObject;

namespace vantro {

class ProductFlowState;
struct ProductDependencies;

// Calibrating the microphone during onboarding (its progress becomes the state's calibration
// phase as it comes, a failure its message) and calibrating again from the ready phase.
// Main thread; progress that arrives once `owner` is gone changes nothing.
class MicrophoneCalibrationFlow final {
public:
    MicrophoneCalibrationFlow(
        QObject* owner, const ProductDependencies& dependencies, ProductFlowState& state);
    MicrophoneCalibrationFlow(const MicrophoneCalibrationFlow&) = delete;
    MicrophoneCalibrationFlow& operator=(const MicrophoneCalibrationFlow&) = delete;

    // Only after the disclosure and with the microphone on.
    QCoro::Task<> calibrateMicrophone();
    // Forgets the current device's profile, from the ready phase only.
    QCoro::Task<> recalibrateMicrophone();

private:
    QPointer<QObject> m_owner;
    const ProductDependencies& m_d;
    ProductFlowState& m_state;
};

} // namespace vantro
