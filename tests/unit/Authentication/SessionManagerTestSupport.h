#pragma once

#include "Authentication/AuthenticationServiceError.h"
#include "Authentication/SessionManager.h"
#include "Support/FakeWallClock.h"

#include "Authentication/FakeAuthenticationService.h"
#include "support/InMemoryCredentialStore.h"

#include <memory>
#include <vector>

namespace vantro::test {

// A session manager over a fake service, an in-memory store and a fake clock. Request
// identifiers count up ("request-1", "request-2", …); every invalidation is recorded and
// then handed to `onInvalidated` when set.
struct SessionManagerFixture {
    SessionManagerFixture(std::optional<QUrl> backendURL = QUrl(QStringLiteral("https://api.example.com")));

    static constexpr const char* accountID = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

    // A verified session with the given tokens, 900 s of access.
    static AuthenticatedSession verified(const QString& accessToken = QStringLiteral("access-1"),
        const QString& refreshToken = QStringLiteral("refresh-1"), qint64 accessExpiresInSeconds = 900);
    // What the service returns for a refresh.
    static RefreshedSession rotated(
        const QString& accessToken, const QString& refreshToken, qint64 accessExpiresInSeconds = 900);
    static StoredRefreshCredential credential(const QString& refreshToken, const QString& sessionID,
        std::optional<QString> maskedPhone = QStringLiteral("138****0000"));

    // The service answers every refresh with `session` at once.
    void refreshAnswers(RefreshedSession session);
    // The service fails every refresh with `error` at once.
    void refreshFails(AuthenticationServiceError error);

    // Installs verified() and returns when done.
    void installVerified();

    std::shared_ptr<FakeAuthenticationService> service = std::make_shared<FakeAuthenticationService>();
    std::shared_ptr<InMemoryCredentialStore> store = std::make_shared<InMemoryCredentialStore>();
    std::shared_ptr<FakeWallClock> clock = std::make_shared<FakeWallClock>();
    int requestCounter = 0;
    std::vector<AuthenticationServiceError> invalidations;
    std::function<QCoro::Task<>(SessionManager&)> onInvalidated;
    std::unique_ptr<SessionManager> manager;
};

} // namespace vantro::test
