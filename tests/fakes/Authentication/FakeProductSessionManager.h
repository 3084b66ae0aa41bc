#pragma once

#include "Authentication/ProductSessionManaging.h"

#include <functional>
#include <vector>

namespace vantro::test {

// A session manager whose answers the test writes. Each operation runs its handler when
// one is set (a coroutine, so it may wait at a Gate); without one: install and logout
// succeed, restore finds no stored session, identity resolution answers `identity`.
class FakeProductSessionManager final : public ProductSessionManaging {
public:
    QCoro::Task<> install(AuthenticatedSession session) override;
    QCoro::Task<std::optional<AccountSummary>> restore() override;
    QCoro::Task<> logout() override;
    QCoro::Task<AccountIdentity> resolveAccountIdentity() override;

    std::function<QCoro::Task<>(AuthenticatedSession)> onInstall;
    std::function<QCoro::Task<std::optional<AccountSummary>>()> onRestore;
    std::function<QCoro::Task<>()> onLogout;
    std::function<QCoro::Task<AccountIdentity>()> onResolveAccountIdentity;

    AccountIdentity identity { QStringLiteral("https://api.example.test"), QStringLiteral("ACCOUNT") };
    std::vector<AuthenticatedSession> installed;
    int restoreCount = 0;
    int logoutCount = 0;
    int resolveCount = 0;
};

} // namespace vantro::test
