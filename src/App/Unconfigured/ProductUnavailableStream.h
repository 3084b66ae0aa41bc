#pragma once

#include "Domain/DictationStreamingServing.h"
#include "App/Unconfigured/ProductUnavailableError.h"
#include <coroutine>

namespace vantro {

// The streaming client of a build without a service configuration: every operation but
// cancel() fails as the service being unavailable, and no handler is ever called.
class ProductUnavailableStream final : public DictationStreamingServing {
public:
    QCoro::Task<> start(
        QString, RealtimeSessionMode, DictationPartialHandler, DictationOrganizingHandler) override
    {
        co_await std::suspend_never {};
        throwProductServiceUnavailable();
    }
    QCoro::Task<> send(QByteArray) override
    {
        co_await std::suspend_never {};
        throwProductServiceUnavailable();
    }
    QCoro::Task<DictationStreamingResult> finishResult() override
    {
        co_await std::suspend_never {};
        throwProductServiceUnavailable();
    }
    QCoro::Task<> cancel() override { co_return; }
};

} // namespace vantro
