#pragma once

#include "Authentication/ProductSessionManaging.h"
#include "Domain/DictationAccessTokenProviding.h"
#include "App/Unconfigured/ProductUnavailableError.h"
#include <coroutine>

namespace vantro {

// The session of a build without a service configuration: there is never a session to
// restore, every token request fails as the service being unavailable, and logout succeeds.
class ProductUnavailableSession final : public DictationAccessTokenProviding, public ProductSessionManaging {
public:
    QCoro::Task<QString> accessToken() override
    {
        co_await std::suspend_never {};
        throwProductServiceUnavailable();
    }
    QCoro::Task<QString> refreshAccessToken(QString) override
    {
        co_await std::suspend_never {};
        throwProductServiceUnavailable();
    }
    QCoro::Task<> install(AuthenticatedSession) override
    {
        co_await std::suspend_never {};
        throwProductServiceUnavailable();
    }
    QCoro::Task<std::optional<AccountSummary>> restore() override { co_return std::nullopt; }
    QCoro::Task<> logout() override { co_return; }
    QCoro::Task<AccountIdentity> resolveAccountIdentity() override
    {
        co_await std::suspend_never {};
        throwProductServiceUnavailable();
    }
};

} // namespace vantro
