/*
 * Hands out access tokens for one signed-in session and keeps its rotating refresh credential in
 * step with the store. A token request is answered from memory while the cached token has enough
 * life left; otherwise it loads the credential and joins or starts the single refresh, whose
 * outcome consume() makes the current session. State can change during a wait, so the longer
 * operations note the generation beforehand and compare it afterwards. restore() builds on
 * accessToken() and resolveAccountIdentity(), so a launch can itself cause a refresh.
 */
#include "Authentication/SessionManager.h"

#include "Support/Attempt.h"
#include "Support/CancellationError.h"
#include "Support/Spawn.h"

#include <QLoggingCategory>
#include <QUuid>

#include <algorithm>

namespace vantro {

namespace {

Q_LOGGING_CATEGORY(sessionLog, "com.halvorane.macos.authentication")

using Code = AuthenticationServiceError::Code;
using Operation = AuthenticationDiagnosticLogger::Operation;

} // namespace

SessionManager::SessionManager(std::shared_ptr<AuthenticationServing> service,
    std::shared_ptr<CredentialStoring> store, std::optional<QUrl> backendURL,
    std::shared_ptr<const WallClock> now, std::function<QString()> requestID,
    std::chrono::duration<double> refreshLeeway, InvalidationHandler invalidationHandler,
    AuthenticationDiagnosticLogger diagnosticLog)
    : m_service(std::move(service))
    , m_store(std::move(store))
    , m_backendURL(std::move(backendURL))
    , m_clock(std::move(now))
    , m_requestID(std::move(requestID))
    , m_refreshLeeway(refreshLeeway)
    , m_invalidationHandler(std::move(invalidationHandler))
    , m_diagnosticLog(std::move(diagnosticLog))
{
}

SessionManager::~SessionManager()
{
    // Stops the service calls of the session as well as the refresh, whose task holds its own
    // references and may still be running.
    m_sessionStop.request_stop();
    if (m_refreshFlight) {
        m_refreshFlight->ticket->current = false;
        m_refreshFlight->task.cancel();
    }
}

QString SessionManager::makeRequestID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

SessionManager::Date SessionManager::now() const
{
    return m_clock->now();
}

SessionManager::Date SessionManager::expiryAfter(qint64 seconds) const
{
    // A lifetime from the server is bounded before it becomes a date: negative counts as 0,
    // and anything beyond a century would only overflow the clock's range.
    constexpr qint64 century = 100LL * 365 * 24 * 3600;
    // At clock time T, -5 gives T, 3600 gives T plus one hour, and anything above 3,153,600,000
    // seconds gives T plus exactly that many.
    return now() + std::chrono::seconds(std::clamp<qint64>(seconds, 0, century));
}

bool SessionManager::isCurrent(const RefreshFlight& flight) const
{
    // Both values must match: the identifier tells apart two refreshes within one generation, and
    // the generation refuses one left from an earlier session.
    return m_refreshFlight && m_refreshFlight->id == flight.id && m_sessionGeneration == flight.generation;
}

void SessionManager::advanceGeneration()
{
    ++m_sessionGeneration;
    // An unsaved credential belongs to the session that is ending: saving it later would
    // bring that session back after a logout or an invalidation has deleted it.
    m_credentialUnsaved = false;
    m_sessionStop.request_stop();
    // A stopped source cannot be started again, so the next session needs a new one; tokens taken
    // from the old source stay stopped.
    m_sessionStop = std::stop_source();
    if (m_refreshFlight) {
        m_refreshFlight->ticket->current = false;
        m_refreshFlight->task.cancel();
        m_refreshFlight.reset();
    }
}

QCoro::Task<std::optional<StoredRefreshCredential>> SessionManager::loadCredentialIfNeeded()
{
    // The flag, not the optional, says whether the store was read, so an empty store is remembered
    // too. A load that throws leaves the flag false, and the next call reads again.
    if (m_didLoadCredential) {
        auto copy = m_storedCredential;
        co_return copy;
    }
    auto loaded = co_await m_store->load();
    m_storedCredential = loaded;
    m_didLoadCredential = true;
    co_return loaded;
}

// A store failure is swallowed because it must not deny the caller an access token that is usable
// in memory.
QCoro::Task<> SessionManager::retryUnsavedCredential()
{
    try {
        co_await saveUnsavedCredential();
    } catch (...) {
        // Still unsaved; the next chance comes with the next token request.
    }
}

QCoro::Task<> SessionManager::saveUnsavedCredential()
{
    // While one save is waiting, a second caller returns at once instead of queuing the same write
    // again; it does not wait for the first to finish.
    if (!m_credentialUnsaved || m_isSavingCredential || !m_storedCredential || m_isEndingSession
        || m_unsavedGeneration != m_sessionGeneration)
        co_return;
    m_isSavingCredential = true;
    const quint64 generation = m_sessionGeneration;
    const StoredRefreshCredential credential = *m_storedCredential;
    // The failure is captured so that the saving flag is cleared before the error goes on; a flag
    // left set would block every later save.
    QCoro::Task<Attempt<void>> saving = attempt(m_store->replace(credential));
    const Attempt<void> saved = co_await std::move(saving);
    m_isSavingCredential = false;
    saved.rethrow();
    // A refresh may have finished during the write and brought a newer credential with its own
    // mark, which this save must not clear.
    if (generation == m_sessionGeneration && m_storedCredential == credential)
        m_credentialUnsaved = false;
}

QCoro::Task<QString> SessionManager::accessToken()
{
    co_await retryUnsavedCredential();
    // Strictly more than the leeway must remain: with a leeway of 60 seconds, a token with 61 left
    // is returned and one with exactly 60 left is refreshed.
    if (m_currentSession && m_currentSession->accessExpiresAt - now() > m_refreshLeeway) {
        auto copy = m_currentSession->accessToken.reveal();
        co_return copy;
    }
    const auto credential = co_await loadCredentialIfNeeded();
    if (!credential)
        throw AuthenticationServiceError(Code::authenticationRequired);
    co_return co_await refreshedAccessToken(*credential);
}

QCoro::Task<QString> SessionManager::refreshAccessToken(QString rejectedToken)
{
    co_await retryUnsavedCredential();
    // A current token other than the rejected one means it was already replaced, so the late
    // caller gets the new one without another rotation. If A was rejected and B is current, B is
    // returned; if B was rejected, a refresh follows. Expiry is not looked at here.
    if (m_currentSession && m_currentSession->accessToken.reveal() != rejectedToken) {
        auto copy = m_currentSession->accessToken.reveal();
        co_return copy;
    }
    const auto credential = co_await loadCredentialIfNeeded();
    if (!credential)
        throw AuthenticationServiceError(Code::authenticationRequired);
    co_return co_await refreshedAccessToken(*credential);
}

// Static, with parameters taken by value, so the coroutine needs nothing of the manager while it
// is suspended.
QCoro::Task<RefreshedSession> SessionManager::refreshWithOneRetry(
    std::shared_ptr<AuthenticationServing> service, StoredRefreshCredential credential, QString requestID,
    std::stop_token token)
{
    try {
        co_return co_await service->refresh(credential.refreshToken, requestID, token);
    } catch (const AuthenticationServiceError& error) {
        // Only serviceUnavailable earns a second attempt, made after the handler because C++
        // forbids co_await inside one. An error from that attempt passes straight to the caller.
        if (error.code() != Code::serviceUnavailable)
            throw;
    }
    throwIfCancelled(token);
    // The same identifier lets the service recognise the repeated attempt.
    co_return co_await service->refresh(credential.refreshToken, requestID, token);
}

QCoro::Task<QString> SessionManager::refreshedAccessToken(StoredRefreshCredential credential)
{
    if (m_refreshFlight) {
        // Everyone who needs a refresh while one is under way joins it.
        auto flight = *m_refreshFlight;
        // The copy is needed because the first waiter to resume resets m_refreshFlight while the
        // others still compare their flight's identifier and generation.
        co_return co_await consume(std::move(flight));
    }

    const QString id = m_requestID();
    auto ticket = std::make_shared<FlightTicket>();
    // The task touches nothing of the manager: it shares only the service, the store and the
    // ticket, which the manager withdraws when the flight stops being current.
    auto body = [service = m_service, store = m_store, credential, id, ticket](
                    std::stop_token token) -> QCoro::Task<RefreshOutcome> {
        RefreshOutcome outcome;
        outcome.session = co_await refreshWithOneRetry(service, credential, id, token);
        throwIfCancelled(token);
        // Withdrawing the ticket stops a write that has not begun; one already asked for stays in
        // the store's queue, ahead of any later deletion.
        if (ticket->current) {
            // The refresh answer has no masked phone, so it is carried over from the spent
            // credential.
            const StoredRefreshCredential rotated { outcome.session.refreshToken, outcome.session.sessionID,
                credential.maskedPhone };
            try {
                co_await store->replace(rotated);
                outcome.saved = true;
            } catch (...) {
                // The service has already rotated the credential: the new session is used
                // anyway, and saving it is tried again later.
                outcome.saved = false;
            }
        }
        co_return outcome;
    };
    RefreshFlight flight { id, spawn(std::move(body)), ticket, m_sessionGeneration };
    // Nothing waits between the test for a running flight and this line, so two requests cannot
    // both start a refresh with the same credential.
    m_refreshFlight = flight;
    co_return co_await consume(std::move(flight));
}

// Runs once for each waiter on the same outcome. The first to resume while the flight is current
// installs the tokens and clears the flight; with two waiters, the second then finds the flight
// gone but its token equal to the one in use, and returns it too.
QCoro::Task<QString> SessionManager::consume(RefreshFlight flight)
{
    QCoro::Task<Attempt<RefreshOutcome>> awaiting = attempt(flight.task.result());
    Attempt<RefreshOutcome> attempted = co_await std::move(awaiting);
    if (attempted.failed()) {
        if (isCurrent(flight)) {
            // After a failure that does not end the session, this reset lets the next request
            // start a new refresh with the credential still held.
            m_refreshFlight.reset();
            // Once per refusal: only the flight's first waiter to resume finds it current.
            co_await invalidateIfRequired(Operation::sessionRefresh, attempted.error());
        }
        attempted.rethrow();
    }

    const RefreshOutcome& outcome = attempted.value();
    const RefreshedSession& refreshed = outcome.session;
    if (!isCurrent(flight)) {
        // Another flight, an install, a logout or an invalidation came in between: its tokens
        // are handed out only if they are the ones in use now.
        if (m_currentSession && m_currentSession->accessToken == refreshed.accessToken) {
            auto copy = refreshed.accessToken.reveal();
            co_return copy;
        }
        throw AuthenticationServiceError(Code::authenticationRequired);
    }

    // Nothing waits from here to the end, so no other operation can see the new credential beside
    // the old access token.
    m_refreshFlight.reset();
    std::optional<QString> maskedPhone;
    if (m_storedCredential && m_storedCredential->maskedPhone)
        maskedPhone = m_storedCredential->maskedPhone;
    else if (m_currentSession)
        maskedPhone = m_currentSession->credential.maskedPhone;
    const StoredRefreshCredential credential { refreshed.refreshToken, refreshed.sessionID, maskedPhone };
    m_storedCredential = credential;
    m_didLoadCredential = true;
    // A successful save also clears an older mark, since the newer credential has replaced the one
    // that was waiting.
    m_credentialUnsaved = !outcome.saved;
    m_unsavedGeneration = m_sessionGeneration;
    std::optional<AccountSummary> account;
    // The account is carried over; after a launch there is none yet, and restoredAccount() fills
    // it in.
    if (m_currentSession)
        account = m_currentSession->account;
    m_currentSession = ActiveSession { account, refreshed.accessToken,
        expiryAfter(refreshed.accessExpiresInSeconds), credential };
    auto copy = refreshed.accessToken.reveal();
    co_return copy;
}

QCoro::Task<> SessionManager::invalidateIfRequired(Operation operation, std::exception_ptr error)
{
    // Other errors, cancellation included, leave the session untouched, so callers can pass in
    // whatever failure they caught.
    const AuthenticationServiceError* authentication = exceptionAs<AuthenticationServiceError>(error);
    if (!authentication || !authentication->isSessionEnding())
        co_return;
    const AuthenticationServiceError ending = *authentication;
    m_diagnosticLog.recordPresentedFailure(operation, error);
    qCInfo(sessionLog, "the service refused %s (%s): the session has ended",
        operation == Operation::sessionRefresh ? "the session's refresh" : "the session's account",
        qUtf8Printable(AuthenticationDiagnosticLogger::presentationFailureWord(error)));

    // The generation moves before the deletion is awaited, so operations waiting elsewhere already
    // count as stale while the store works.
    advanceGeneration();
    co_await m_store->deleteCredential();
    m_currentSession.reset();
    m_storedCredential.reset();
    m_didLoadCredential = true;
    m_credentialUnsaved = false;
    // The handler comes last so that, if it calls back into the manager, it meets the ended
    // session and not the old tokens.
    co_await m_invalidationHandler(ending);
}

QCoro::Task<> SessionManager::install(AuthenticatedSession session)
{
    advanceGeneration();
    // A logout still waiting will find its generation passed and leave this flag alone. It is
    // cleared here, or restore(), resolveAccountIdentity() and logout() would keep turning callers
    // away.
    m_isEndingSession = false;
    const quint64 generation = m_sessionGeneration;
    const StoredRefreshCredential credential { session.refreshToken, session.sessionID,
        session.account.maskedPhone };
    // The store is written before memory: if the write fails, its error reaches the caller and the
    // new session is not made current.
    co_await m_store->replace(credential);
    if (generation != m_sessionGeneration) {
        // A logout or another install came after this one; it decides what the session is.
        throw CancellationError();
    }
    m_storedCredential = credential;
    m_didLoadCredential = true;
    m_credentialUnsaved = false;
    m_currentSession = ActiveSession { session.account, session.accessToken,
        expiryAfter(session.accessExpiresInSeconds), credential };
}

QCoro::Task<std::optional<AccountSummary>> SessionManager::restore()
{
    if (m_isEndingSession)
        throw CancellationError();
    const quint64 generation = m_sessionGeneration;
    const auto credential = co_await loadCredentialIfNeeded();
    if (!credential)
        co_return std::nullopt;
    // A refused refresh has been dealt with in consume() and simply passes through; only the
    // account lookup below needs its failure captured.
    const QString token = co_await accessToken();

    QCoro::Task<Attempt<AccountSummary>> restoring = attempt(restoredAccount(generation, token));
    Attempt<AccountSummary> restored = co_await std::move(restoring);
    if (restored.failed()) {
        // Resolving the identity may already have ended the session for this same error; that
        // moved the generation, so the refusal is not handled twice.
        if (generation == m_sessionGeneration)
            co_await invalidateIfRequired(Operation::accountLookup, restored.error());
        restored.rethrow();
    }
    co_return std::optional<AccountSummary>(std::move(restored).value());
}

QCoro::Task<AccountSummary> SessionManager::restoredAccount(quint64 generation, QString token)
{
    QCoro::Task<AccountSummary> asking
        = m_service->currentAccount(SecretString(token), m_sessionStop.get_token());
    const AccountSummary summary = co_await std::move(asking);
    if (generation != m_sessionGeneration)
        throw CancellationError();
    // The masked phone held with the credential wins; the service's value is used only when none
    // is held.
    const QString maskedPhone = m_storedCredential && m_storedCredential->maskedPhone
        ? *m_storedCredential->maskedPhone
        : summary.maskedPhone;
    // A refresh during the lookup may have replaced the token, in which case the answer is
    // returned but not attached to the session.
    if (m_currentSession && m_currentSession->accessToken.reveal() == token)
        m_currentSession->account = AccountSummary { maskedPhone, summary.loggedIn, std::nullopt };
    AccountSummary restored { maskedPhone, summary.loggedIn, std::nullopt };

    QCoro::Task<Attempt<AccountIdentity>> resolving = attempt(resolveAccountIdentity());
    Attempt<AccountIdentity> identity = co_await std::move(resolving);
    if (!identity.failed()) {
        restored.identity = identity.value();
    } else {
        // An account whose identity cannot be resolved is still restored, unless the session
        // ended or the work was cancelled.
        const AuthenticationServiceError* authentication = identity.error<AuthenticationServiceError>();
        if (identity.cancelled() || (authentication && authentication->isSessionEnding()))
            identity.rethrow();
    }
    co_return restored;
}

QCoro::Task<AccountIdentity> SessionManager::resolveAccountIdentity()
{
    if (m_isEndingSession)
        throw CancellationError();
    const quint64 generation = m_sessionGeneration;
    const QString token = co_await accessToken();
    // Getting the token may have waited for a refresh, and the session it belonged to may have
    // ended meanwhile.
    if (generation != m_sessionGeneration)
        throw CancellationError();
    // This error does not end a session, so restore() still returns the account, only without an
    // identity.
    if (!m_backendURL)
        throw AuthenticationServiceError::serviceUnavailable();

    QCoro::Task<QString> asking = m_service->accountContext(SecretString(token), m_sessionStop.get_token());
    QCoro::Task<Attempt<QString>> attempting
        = attempt(std::move(asking), [this, generation] { return generation == m_sessionGeneration; });
    Attempt<QString> accountID = co_await std::move(attempting);
    if (accountID.failed()) {
        // A stale answer is a cancellation, which invalidates nothing.
        co_await invalidateIfRequired(Operation::accountLookup, accountID.error());
        accountID.rethrow();
    }
    const AccountIdentity identity = AccountIdentity::make(*m_backendURL, accountID.value());
    // Kept with the session as well as returned, because restoredAccount() fills in only its own
    // copy.
    if (m_currentSession && m_currentSession->account)
        m_currentSession->account->identity = identity;
    co_return identity;
}

QCoro::Task<> SessionManager::logout()
{
    // A second call returns at once and does not wait for the logout already under way.
    if (m_isEndingSession)
        co_return;
    m_isEndingSession = true;
    advanceGeneration(); // cancels and forgets a running refresh
    const quint64 generation = m_sessionGeneration;

    std::optional<SecretString> token;
    // advanceGeneration() leaves the cached session in place, so its token is still available for
    // the service call.
    if (m_currentSession)
        token = m_currentSession->accessToken;
    if (token) {
        try {
            co_await m_service->logout(*token, {});
        } catch (...) {
            // Best effort: the local session ends whatever the service says.
        }
    }
    // An install during the service call has taken over the store; deleting now would remove the
    // new session's credential.
    if (generation != m_sessionGeneration)
        co_return;

    QCoro::Task<Attempt<void>> deleting = attempt(m_store->deleteCredential());
    const Attempt<void> deleted = co_await std::move(deleting);
    // After a failed deletion the session stays in memory and the flag is released, so logout()
    // can be called again.
    if (deleted.failed()) {
        if (generation == m_sessionGeneration)
            m_isEndingSession = false;
        deleted.rethrow();
    }
    m_currentSession.reset();
    m_storedCredential.reset();
    m_didLoadCredential = true;
    m_credentialUnsaved = false;
    // If the generation has moved, the flag may belong to a newer logout, which must clear it
    // itself.
    if (generation == m_sessionGeneration)
        m_isEndingSession = false;
}

} // namespace vantro
