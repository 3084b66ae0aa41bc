#pragma once

#include "Domain/DictationAudioCapturing.h"
#include "App/Unconfigured/ProductUnavailableError.h"
#include <coroutine>

namespace vantro {

// The audio capture of a build without a service configuration: it never opens a
// microphone; starting fails as the service being unavailable.
class ProductUnavailableCapture final : public DictationAudioCapturing {
public:
    QCoro::Task<> preflight() override { co_return; }
    QCoro::Task<std::shared_ptr<DictationAudioFrameStream>> start() override
    {
        co_await std::suspend_never {};
        throwProductServiceUnavailable();
    }
    QCoro::Task<std::shared_ptr<DictationAudioFrameStream>> start(DictationAudioLevelHandler) override
    {
        co_await std::suspend_never {};
        throwProductServiceUnavailable();
    }
    QCoro::Task<> stop() override { co_return; }
    QCoro::Task<> cancel() override { co_return; }
};

} // namespace vantro
