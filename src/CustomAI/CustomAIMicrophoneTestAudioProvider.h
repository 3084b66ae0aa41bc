#pragma once

#include "CustomAI/CustomAITestAudioProviding.h"
#include "Domain/DictationAudioCapturing.h"
#include "Support/ContinuousClock.h"

#include <chrono>
#include <functional>
#include <memory>

namespace vantro {

// Records a settings test sample from the default microphone: a fresh capture per sample,
// stopped after `sampleDuration`, its chunks collected up to `maximumPCMBytes`.
class CustomAIMicrophoneTestAudioProvider final : public CustomAITestAudioProviding {
public:
    using CaptureFactory = std::function<std::shared_ptr<DictationAudioCapturing>()>;
    static constexpr std::chrono::seconds productionSampleDuration { 3 };
    static constexpr qsizetype productionMaximumPCMBytes = 320000;

    CustomAIMicrophoneTestAudioProvider(CaptureFactory captureFactory, std::shared_ptr<ContinuousClock> clock,
        std::chrono::milliseconds sampleDuration = productionSampleDuration,
        qsizetype maximumPCMBytes = productionMaximumPCMBytes);

    QCoro::Task<QByteArray> captureSample(std::stop_token token) override;

private:
    const CaptureFactory m_captureFactory;
    const std::shared_ptr<ContinuousClock> m_clock;
    const std::chrono::milliseconds m_sampleDuration;
    const qsizetype m_maximumPCMBytes;
};

} // namespace vantro
