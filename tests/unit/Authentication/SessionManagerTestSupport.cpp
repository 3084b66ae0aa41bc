/*
 * Builds the fixture's session manager and supplies canned sessions, credentials and refresh
 * answers to the tests. The manager's callbacks write into the fixture itself: one counts request
 * identifiers, the other records invalidations. A test sets the service's refresh behaviour before
 * it asks for a token, since the manager reaches the fake through the same shared pointer.
 */
#include "SessionManagerTestSupport.h"

#include "support/EventLoop.h"

namespace vantro::test {

SessionManagerFixture::SessionManagerFixture(std::optional<QUrl> backendURL)
{
    // Both callbacks capture this, so the fixture must stay at its address while the manager
    // lives.
    manager = std::make_unique<SessionManager>(
        service, store, std::move(backendURL), clock,
        [this] { return QStringLiteral("request-%1").arg(++requestCounter); }, std::chrono::seconds(30),
        [this](AuthenticationServiceError error) -> QCoro::Task<> {
            // Recorded before the handler runs, so a handler that throws or waits still leaves its
            // entry.
            invalidations.push_back(error);
            if (onInvalidated)
                co_await onInvalidated(*manager);
        });
}

AuthenticatedSession SessionManagerFixture::verified(
    const QString& accessToken, const QString& refreshToken, qint64 accessExpiresInSeconds)
{
    return AuthenticatedSession { AccountSummary { QStringLiteral("138****0000"), true, std::nullopt },
        SecretString(accessToken), accessExpiresInSeconds, SecretString(refreshToken), 2592000,
        QStringLiteral("device-1"), QStringLiteral("session-1") };
}

RefreshedSession SessionManagerFixture::rotated(
    const QString& accessToken, const QString& refreshToken, qint64 accessExpiresInSeconds)
{
    return RefreshedSession { SecretString(accessToken), accessExpiresInSeconds, SecretString(refreshToken),
        2592000, QStringLiteral("device-1"), QStringLiteral("session-2") };
}

StoredRefreshCredential SessionManagerFixture::credential(
    const QString& refreshToken, const QString& sessionID, std::optional<QString> maskedPhone)
{
    return StoredRefreshCredential { SecretString(refreshToken), sessionID, std::move(maskedPhone) };
}

void SessionManagerFixture::refreshAnswers(RefreshedSession session)
{
    service->onRefresh
        = [session](const FakeAuthenticationService::RefreshCall&,
              std::stop_token) -> QCoro::Task<RefreshedSession> { co_return RefreshedSession(session); };
}

void SessionManagerFixture::refreshFails(AuthenticationServiceError error)
{
    service->onRefresh = [error](const FakeAuthenticationService::RefreshCall&,
                             std::stop_token) -> QCoro::Task<RefreshedSession> {
        // The unreachable co_return below makes the lambda a coroutine, so the error ends the
        // returned task instead of being thrown at the call.
        throw error;
        co_return RefreshedSession {};
    };
}

void SessionManagerFixture::installVerified()
{
    runUntilFinished(manager->install(verified()));
}

} // namespace vantro::test
