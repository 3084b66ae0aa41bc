#pragma once

#include "Authentication/AuthenticationDiagnosticLogger.h"
#include "Authentication/AuthenticationServiceError.h"
#include "Authentication/AuthenticationServing.h"
#include "Authentication/CredentialStoring.h"
#include "Authentication/ProductSessionManaging.h"
#include "Domain/DictationAccessTokenProviding.h"
#include "Support/Task.h"
#include "Support/WallClock.h"

#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace vantro {

// Owns the signed-in session: the refresh credential in the credential store, the cached
// access token with its expiry, the account, and the one refresh that may be under way.
//
// It runs on the main thread and its operations interleave only at their waits (store calls,
// service calls, a refresh, the invalidation handler). Stale results are dropped by the
// session generation, which moves on every install, invalidation and logout, and by the
// identity of the refresh flight. A change of generation also cancels and forgets a running
// refresh, so a refresh that began for an earlier session can never write its credential or
// install its tokens afterwards. The refresh itself writes the rotated credential only while
// it is still the current flight; the store carries out operations in call order, so a
// deletion asked for later always wins.
//
// When the rotated credential cannot be saved after a successful refresh, the server has
// already spent the old refresh token: the new session is used in memory anyway, the
// credential is marked unsaved, and saving it is tried again at the next token request, at
// the next install (which writes its own) and when the application terminates
// (saveUnsavedCredential()). The mark belongs to the generation it was made in: an install,
// a logout or an invalidation drops it as it begins, so a save can never be queued behind
// the deletion of the session it belongs to.
//
// When the service ends the session (authenticationRequired, sessionReplaced,
// sessionReplayed, accountDisabled) the manager deletes the stored credential, forgets the
// session and awaits the invalidation handler, which may call logout() on this manager
// while it waits: nothing is held across the handler. A refresh the service refused that way
// leaves its line in the authentication log and the diagnostic log first (the case's word,
// nothing of the session).
//
// Objects of this type live as long as the application; operations in progress must finish
// before it is destroyed.
class SessionManager final : public ProductSessionManaging, public DictationAccessTokenProviding {
public:
    using Date = std::chrono::system_clock::time_point;
    using InvalidationHandler = std::function<QCoro::Task<>(AuthenticationServiceError)>;

    SessionManager(std::shared_ptr<AuthenticationServing> service, std::shared_ptr<CredentialStoring> store,
        std::optional<QUrl> backendURL, std::shared_ptr<const WallClock> now,
        std::function<QString()> requestID, std::chrono::duration<double> refreshLeeway,
        InvalidationHandler invalidationHandler,
        AuthenticationDiagnosticLogger diagnosticLog = AuthenticationDiagnosticLogger::disabled());
    ~SessionManager() override;

    SessionManager(const SessionManager&) = delete;
    SessionManager& operator=(const SessionManager&) = delete;

    // A fresh random UUID in lower-case text.
    static QString makeRequestID();

    QCoro::Task<> install(AuthenticatedSession session) override;
    QCoro::Task<std::optional<AccountSummary>> restore() override;
    QCoro::Task<> logout() override;
    QCoro::Task<AccountIdentity> resolveAccountIdentity() override;

    QCoro::Task<QString> accessToken() override;
    QCoro::Task<QString> refreshAccessToken(QString rejectedToken) override;

    // Writes a rotated credential whose earlier save failed; the store's error passes
    // through. Nothing to do when every credential is saved. For termination.
    QCoro::Task<> saveUnsavedCredential();
    bool hasUnsavedCredential() const { return m_credentialUnsaved; }

    quint64 sessionGeneration() const { return m_sessionGeneration; }
    bool isRefreshing() const { return m_refreshFlight.has_value(); }

#ifdef VANTRO_TESTING
    // The state a refresh leaves when the store refused the rotated credential: the credential
    // is held in memory and marked unsaved. For tests of what termination writes.
    void plantUnsavedCredentialForTesting(StoredRefreshCredential credential)
    {
        m_storedCredential = std::move(credential);
        m_didLoadCredential = true;
        m_credentialUnsaved = true;
        m_unsavedGeneration = m_sessionGeneration;
    }
#endif

private:
    struct ActiveSession {
        std::optional<AccountSummary> account;
        SecretString accessToken;
        Date accessExpiresAt;
        StoredRefreshCredential credential;
    };

    struct RefreshOutcome {
        RefreshedSession session;
        bool saved = false;
    };

    // Shared with the refresh task: whether the flight may still write its credential.
    struct FlightTicket {
        bool current = true;
    };

    struct RefreshFlight {
        QString id;
        Task<RefreshOutcome> task;
        std::shared_ptr<FlightTicket> ticket;
        quint64 generation = 0;
    };

    QCoro::Task<std::optional<StoredRefreshCredential>> loadCredentialIfNeeded();
    QCoro::Task<QString> refreshedAccessToken(StoredRefreshCredential credential);
    QCoro::Task<QString> consume(RefreshFlight flight);
    // Ends the session when `error` is a refusal that ends it, after writing why: what the
    // service refused (`operation`) and its answer.
    QCoro::Task<> invalidateIfRequired(
        AuthenticationDiagnosticLogger::Operation operation, std::exception_ptr error);
    // The account `token` belongs to, with its identity when that resolves; restore()'s work.
    QCoro::Task<AccountSummary> restoredAccount(quint64 generation, QString token);
    QCoro::Task<> retryUnsavedCredential();
    static QCoro::Task<RefreshedSession> refreshWithOneRetry(std::shared_ptr<AuthenticationServing> service,
        StoredRefreshCredential credential, QString requestID, std::stop_token token);

    bool isCurrent(const RefreshFlight& flight) const;
    // Moves the generation on; a running refresh is cancelled and forgotten.
    void advanceGeneration();
    Date now() const;
    Date expiryAfter(qint64 seconds) const;

    const std::shared_ptr<AuthenticationServing> m_service;
    const std::shared_ptr<CredentialStoring> m_store;
    const std::optional<QUrl> m_backendURL;
    const std::shared_ptr<const WallClock> m_clock;
    const std::function<QString()> m_requestID;
    const std::chrono::duration<double> m_refreshLeeway;
    const InvalidationHandler m_invalidationHandler;
    const AuthenticationDiagnosticLogger m_diagnosticLog;

    quint64 m_sessionGeneration = 0;
    // Stopped when the generation moves on and when the manager goes: the service calls of
    // an ended session stop at once instead of waiting for a peer that may never answer.
    std::stop_source m_sessionStop;
    bool m_isEndingSession = false;
    std::optional<ActiveSession> m_currentSession;
    std::optional<StoredRefreshCredential> m_storedCredential;
    bool m_didLoadCredential = false;
    std::optional<RefreshFlight> m_refreshFlight;
    bool m_credentialUnsaved = false;
    // The generation in which the credential was marked unsaved; only that one may save it.
    quint64 m_unsavedGeneration = 0;
    bool m_isSavingCredential = false;
};

} // namespace vantro
