#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>

#include <stop_token>

namespace vantro {

// Records one short test sample: 16 kHz mono 16-bit little-endian PCM without a header.
class CustomAITestAudioProviding {
public:
    virtual ~CustomAITestAudioProviding() = default;
    virtual QCoro::Task<QByteArray> captureSample(std::stop_token token) = 0;
};

} // namespace vantro
