/*
 * Runs each session operation by first recording the call, then awaiting a copy of the test's
 * handler if one is set. Because the record comes first, calls that fail or still wait are counted
 * too.
 */
#include "Authentication/FakeProductSessionManager.h"

namespace vantro::test {

QCoro::Task<> FakeProductSessionManager::install(AuthenticatedSession session)
{
    // Pushed as a copy, since the session is moved into the handler below.
    installed.push_back(session);
    if (onInstall) {
        // A copy, so a test may replace the handler while this call waits in it.
        const auto handler = onInstall;
        QCoro::Task<> call = handler(std::move(session));
        co_await call;
    }
}

QCoro::Task<std::optional<AccountSummary>> FakeProductSessionManager::restore()
{
    ++restoreCount;
    if (!onRestore)
        co_return std::nullopt;
    const auto handler = onRestore;
    QCoro::Task<std::optional<AccountSummary>> call = handler();
    std::optional<AccountSummary> account = co_await call;
    co_return account;
}

QCoro::Task<> FakeProductSessionManager::logout()
{
    ++logoutCount;
    if (onLogout) {
        const auto handler = onLogout;
        QCoro::Task<> call = handler();
        co_await call;
    }
}

QCoro::Task<AccountIdentity> FakeProductSessionManager::resolveAccountIdentity()
{
    ++resolveCount;
    if (!onResolveAccountIdentity) {
        // A local copy, because QCoro moves from an lvalue it is given and `identity` must survive
        // for the next call.
        AccountIdentity value = identity;
        co_return value;
    }
    const auto handler = onResolveAccountIdentity;
    QCoro::Task<AccountIdentity> call = handler();
    AccountIdentity value = co_await call;
    co_return value;
}

} // namespace vantro::test
