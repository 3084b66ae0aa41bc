/*
 * Drives a session manager against a fake service, store and clock, then checks which error
 * reaches the caller, what the service was sent and what the store still holds after restore,
 * logout, refresh and install. Simple cases run one task to its end. Overlap cases park one
 * operation on a gate, wait until the gate reports a waiter, start a second operation and then
 * open the gate to see which one wins. That wait matters: without it the second call might start
 * before the first has reached the point under test.
 */
#include "SessionManagerTestSupport.h"

#include "Support/CancellationError.h"

#include "support/EventLoop.h"
#include "support/Gate.h"

#include <gtest/gtest.h>

namespace vantro {
namespace {

using test::runUntil;
using test::runUntilFinished;
using test::SessionManagerFixture;
using Code = AuthenticationServiceError::Code;
using namespace std::chrono_literals;

// The phone ends in 1111 while the restore test stores one ending in 0000, so a result shows which
// source supplied it. There is no identity here, so an identity in a restored account must have
// been added by the manager.
QCoro::Task<AccountSummary> answerAccount(QString)
{
    co_return AccountSummary { QStringLiteral("139****1111"), true, std::nullopt };
}

QCoro::Task<QString> answerAccountID(QString)
{
    co_return QString::fromLatin1(SessionManagerFixture::accountID);
}

// The address has to equal the back end of a fixture built without arguments, because the manager
// pairs that address with the ID given by answerAccountID.
AccountIdentity expectedIdentity()
{
    return AccountIdentity { QStringLiteral("https://api.example.com"),
        QString::fromLatin1(SessionManagerFixture::accountID) };
}

// Having nothing stored is a normal outcome: restore yields an empty optional instead of throwing,
// and neither a refresh nor an account query goes out.
TEST(SessionManagerRestoreTest, EmptyStoreRestoresNothingWithoutARequest)
{
    SessionManagerFixture f;
    EXPECT_EQ(runUntilFinished(f.manager->restore()), std::nullopt);
    EXPECT_TRUE(f.service->refreshCalls.empty());
    EXPECT_TRUE(f.service->currentAccountTokens.empty());
}

TEST(SessionManagerRestoreTest, StoredCredentialRestoresAccountWithIdentity)
{
    SessionManagerFixture f;
    f.store->stored
        = SessionManagerFixture::credential("refresh-1", "session-1", QStringLiteral("138****0000"));
    f.refreshAnswers(SessionManagerFixture::rotated("access-2", "refresh-2"));
    f.service->onCurrentAccount = answerAccount;
    f.service->onAccountContext = answerAccountID;

    const auto restored = runUntilFinished(f.manager->restore());
    // The stored phone wins over the service's.
    EXPECT_EQ(restored, (AccountSummary { QStringLiteral("138****0000"), true, expectedIdentity() }));
    // Both queries must carry access-2, the token obtained by the refresh, which shows that the
    // refresh comes first and that its result is used at once.
    EXPECT_EQ(f.service->currentAccountTokens, std::vector<QString> { "access-2" });
    EXPECT_EQ(f.service->accountContextTokens, std::vector<QString> { "access-2" });
    EXPECT_EQ(f.store->count("load"), 1);
}

TEST(SessionManagerRestoreTest, IdentityFailuresDecideWhetherTheAccountIsRestored)
{
    struct Case {
        const char* name;
        std::optional<QUrl> backendURL;
        std::function<QCoro::Task<QString>(QString)> accountContext;
        std::optional<AuthenticationServiceError> thrown; // none: restored without identity
        // Doubles as the expected number of store deletions, since an invalidation removes the
        // credential exactly once.
        size_t invalidations;
    };
    const auto failWith = [](AuthenticationServiceError error) {
        return [error](QString) -> QCoro::Task<QString> {
            throw error;
            // Never reached, but it makes the lambda a coroutine, so the error travels through the
            // task and surfaces when awaited. Without it the throw would leave the call itself.
            // The captured error lives in the closure, not in the coroutine frame, so the closure
            // must outlive the task.
            co_return QString();
        };
    };
    // An unusable or unavailable identifier costs only the identity: the account is still
    // restored. Only the last row, accountDisabled, ends the session, so it alone expects a throw
    // and one invalidation.
    const std::vector<Case> cases {
        { "protocol violation", QUrl("https://api.example.com"),
            failWith(AuthenticationServiceError(Code::protocolViolation)), std::nullopt, 0 },
        { "malformed identifier", QUrl("https://api.example.com"),
            [](QString) -> QCoro::Task<QString> {
                co_return QStringLiteral("lower-case-is-not-an-identifier");
            },
            std::nullopt, 0 },
        { "unavailable", QUrl("https://api.example.com"),
            failWith(AuthenticationServiceError::serviceUnavailable(9)), std::nullopt, 0 },
        { "no back end", std::nullopt, answerAccountID, std::nullopt, 0 },
        { "account disabled", QUrl("https://api.example.com"),
            failWith(AuthenticationServiceError(Code::accountDisabled)),
            AuthenticationServiceError(Code::accountDisabled), 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fixture for each row keeps the call logs and invalidation counts from carrying
        // over.
        SessionManagerFixture f(c.backendURL);
        f.store->stored = SessionManagerFixture::credential("refresh-1", "session-1", std::nullopt);
        f.refreshAnswers(SessionManagerFixture::rotated("access-2", "refresh-2"));
        f.service->onCurrentAccount = answerAccount;
        f.service->onAccountContext = c.accountContext;

        if (c.thrown) {
            try {
                runUntilFinished(f.manager->restore());
                ADD_FAILURE() << "restored";
            } catch (const AuthenticationServiceError& error) {
                EXPECT_EQ(error, *c.thrown);
            }
            EXPECT_EQ(f.store->stored, std::nullopt);
        } else {
            EXPECT_EQ(runUntilFinished(f.manager->restore()),
                (AccountSummary { QStringLiteral("139****1111"), true, std::nullopt }));
            EXPECT_NE(f.store->stored, std::nullopt);
        }
        EXPECT_EQ(f.invalidations.size(), c.invalidations);
        EXPECT_EQ(f.store->count("delete"), static_cast<int>(c.invalidations));
        // The ID answer in this row would succeed, so the absent identity is due to the missing
        // back end alone, and the request is not even sent.
        if (!c.backendURL) {
            EXPECT_TRUE(f.service->accountContextTokens.empty());
        }
    }
}

// The refresh has already succeeded when the account query fails, so the credential it rotated
// must be deleted as well. Comparing the whole list also catches a second report of the same
// error.
TEST(SessionManagerRestoreTest, SessionEndingAccountQueryInvalidatesOnce)
{
    SessionManagerFixture f;
    f.store->stored = SessionManagerFixture::credential("refresh-1", "session-1");
    f.refreshAnswers(SessionManagerFixture::rotated("access-2", "refresh-2"));
    f.service->onCurrentAccount = [](QString) -> QCoro::Task<AccountSummary> {
        throw AuthenticationServiceError(Code::sessionReplaced);
        co_return AccountSummary {};
    };
    EXPECT_THROW(runUntilFinished(f.manager->restore()), AuthenticationServiceError);
    EXPECT_EQ(f.invalidations, std::vector { AuthenticationServiceError(Code::sessionReplaced) });
    EXPECT_EQ(f.store->stored, std::nullopt);
}

// The session is installed directly, with no restore or refresh before it, so the ID request has
// to use the token of the install, access-1.
TEST(SessionManagerRestoreTest, ResolvedIdentityIsKeptWithTheInstalledAccount)
{
    SessionManagerFixture f;
    f.service->onAccountContext = answerAccountID;
    f.installVerified();
    EXPECT_EQ(runUntilFinished(f.manager->resolveAccountIdentity()), expectedIdentity());
    EXPECT_EQ(f.service->accountContextTokens, std::vector<QString> { "access-1" });
}

TEST(SessionManagerLogoutTest, LogoutTellsTheServiceBestEffortAndDeletesTheCredential)
{
    struct Case {
        const char* name;
        bool installed;
        bool serviceFails;
        std::vector<QString> serviceTold;
    };
    // The service can be told only when an access token is held in memory. The last row has just a
    // stored credential, so the list of told tokens stays empty, yet the credential must still go.
    const std::vector<Case> cases {
        { "with a cached token", true, false, { "access-1" } },
        { "service refuses", true, true, { "access-1" } },
        { "no cached token", false, false, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SessionManagerFixture f;
        if (c.installed)
            f.installVerified();
        else
            f.store->stored = SessionManagerFixture::credential("refresh-1", "session-1");
        if (c.serviceFails) {
            f.service->onLogout = [](QString) -> QCoro::Task<> {
                throw AuthenticationServiceError(Code::accountDisabled);
                co_return;
            };
        }
        runUntilFinished(f.manager->logout());
        EXPECT_EQ(f.service->logoutTokens, c.serviceTold);
        EXPECT_EQ(f.store->stored, std::nullopt);
        // A logout the caller asked for does not count as an invalidation, even when the service
        // answers accountDisabled, an error that does invalidate during a restore.
        EXPECT_TRUE(f.invalidations.empty());
        EXPECT_THROW(runUntilFinished(f.manager->accessToken()), AuthenticationServiceError);
    }
}

TEST(SessionManagerLogoutTest, FailedDeleteKeepsTheSessionAndEndsTheLogout)
{
    SessionManagerFixture f;
    f.installVerified();
    f.store->deleteError = std::make_exception_ptr(std::runtime_error("locked"));
    EXPECT_THROW(runUntilFinished(f.manager->logout()), std::runtime_error);
    // The token is still handed out after the failed delete, so memory and store agree that the
    // session exists.
    EXPECT_EQ(runUntilFinished(f.manager->accessToken()), "access-1");
    f.store->deleteError = nullptr;
    runUntilFinished(f.manager->logout()); // not refused as "already ending"
    // A logout that finds another in progress also returns normally, so only the empty store
    // proves that this second call did its work.
    EXPECT_EQ(f.store->stored, std::nullopt);
}

TEST(SessionManagerLogoutTest, SecondLogoutAndRestoreDuringALogoutReturnAtOnce)
{
    SessionManagerFixture f;
    test::Gate serverLogout;
    f.service->onLogout = [&](QString) -> QCoro::Task<> { co_await serverLogout.wait(); };
    f.installVerified();

    auto first = f.manager->logout();
    ASSERT_TRUE(runUntil([&] { return serverLogout.waitingCount() == 1; }));
    // The gate is still shut here, so this call can finish only if it does not wait for the first
    // logout.
    runUntilFinished(f.manager->logout());
    EXPECT_THROW(runUntilFinished(f.manager->restore()), CancellationError);
    EXPECT_THROW(runUntilFinished(f.manager->resolveAccountIdentity()), CancellationError);
    serverLogout.open();
    runUntilFinished(std::move(first));
    // One service call and one deletion show that the second logout repeated neither step.
    EXPECT_EQ(f.service->logoutTokens.size(), 1u);
    EXPECT_EQ(f.store->count("delete"), 1);
}

// A logout while the refresh request is out: the flight is cancelled, its answer is never
// applied and its credential never written.
TEST(SessionManagerFlightTest, LogoutDuringTheRequestDropsTheRefresh)
{
    SessionManagerFixture f;
    test::Gate answer;
    f.service->onRefresh = [&](const test::FakeAuthenticationService::RefreshCall&,
                               std::stop_token) -> QCoro::Task<RefreshedSession> {
        co_await answer.wait(); // deaf to cancellation, like a request whose answer is on its way
        co_return SessionManagerFixture::rotated("access-2", "refresh-2");
    };
    f.installVerified();
    // Moves time far enough that accessToken starts a refresh instead of returning access-1;
    // otherwise nothing would arrive at the gate.
    f.clock->advance(900s);

    auto waiting = f.manager->accessToken();
    ASSERT_TRUE(runUntil([&] { return answer.waitingCount() == 1; }));
    runUntilFinished(f.manager->logout());
    // The answer is still held back, so logout lets go of the flight without waiting for it to
    // end.
    EXPECT_FALSE(f.manager->isRefreshing());
    answer.open();

    EXPECT_THROW(runUntilFinished(std::move(waiting)), CancellationError);
    EXPECT_EQ(f.store->stored, std::nullopt);
    EXPECT_EQ(f.store->count("replace"), 1); // the install only
    EXPECT_TRUE(f.invalidations.empty());
    EXPECT_THROW(runUntilFinished(f.manager->accessToken()), AuthenticationServiceError);
}

// A logout while the refresh is already writing its credential: the deletion was asked for
// later and wins, and the waiter does not get the dropped session's token.
TEST(SessionManagerFlightTest, LogoutDuringTheCredentialWriteStillLeavesTheStoreEmpty)
{
    SessionManagerFixture f;
    f.refreshAnswers(SessionManagerFixture::rotated("access-2", "refresh-2"));
    f.installVerified();
    f.clock->advance(900s);
    test::Gate writing;
    // Set after the install, whose own write would otherwise be the one to stop here.
    f.store->replaceGate = &writing;

    auto waiting = f.manager->accessToken();
    ASSERT_TRUE(runUntil([&] { return writing.waitingCount() == 1; }));
    // Held as a task and not run to its end yet, because the refresh's write is still parked and
    // the deletion has to land after it.
    auto loggingOut = f.manager->logout();
    writing.open();
    runUntilFinished(std::move(loggingOut));

    // Either error is acceptable, as the waiter may learn of the logout in two ways; receiving a
    // token is the only failure.
    try {
        runUntilFinished(std::move(waiting));
        ADD_FAILURE() << "the dropped session's token was handed out";
    } catch (const AuthenticationServiceError& error) {
        EXPECT_EQ(error, AuthenticationServiceError(Code::authenticationRequired));
    } catch (const CancellationError&) {
    }
    // In order: the install's write, the refresh's write and the logout's deletion. With the last
    // two swapped, the store would end up holding refresh-2.
    EXPECT_EQ(f.store->calls, (std::vector<std::string> { "replace", "replace", "delete" }));
    EXPECT_EQ(f.store->stored, std::nullopt);
}

// An install while an older refresh is out: the older flight neither writes its credential
// nor replaces the installed session.
TEST(SessionManagerFlightTest, InstallOvertakingARefreshKeepsTheNewSession)
{
    SessionManagerFixture f;
    test::Gate answer;
    f.service->onRefresh = [&](const test::FakeAuthenticationService::RefreshCall&,
                               std::stop_token) -> QCoro::Task<RefreshedSession> {
        co_await answer.wait();
        co_return SessionManagerFixture::rotated("access-old", "refresh-old");
    };
    f.installVerified();
    f.clock->advance(900s);

    auto waiting = f.manager->accessToken();
    ASSERT_TRUE(runUntil([&] { return answer.waitingCount() == 1; }));
    // Runs to its end before the gate opens, so the old answer is certain to arrive when the new
    // session is already in place.
    runUntilFinished(f.manager->install(SessionManagerFixture::verified("access-new", "refresh-new")));
    answer.open();
    EXPECT_ANY_THROW(runUntilFinished(std::move(waiting)));

    EXPECT_EQ(f.store->stored->refreshToken.reveal(), "refresh-new");
    EXPECT_EQ(f.store->count("replace"), 2); // both installs, never the old flight
    EXPECT_EQ(runUntilFinished(f.manager->accessToken()), "access-new");
    // The single call belongs to the old flight, so access-new came from memory and the advanced
    // clock did not make it stale.
    EXPECT_EQ(f.service->refreshCalls.size(), 1u);
}

TEST(SessionManagerFlightTest, LogoutOvertakingAnInstallWriteIsNotUndone)
{
    SessionManagerFixture f;
    test::Gate writing;
    // Set before the install this time, since the install's own write is the one to hold.
    f.store->replaceGate = &writing;
    auto installing = f.manager->install(SessionManagerFixture::verified());
    ASSERT_TRUE(runUntil([&] { return writing.waitingCount() == 1; }));
    auto loggingOut = f.manager->logout();
    writing.open();
    // The caller of install must not be told of success for a session that the logout has ended,
    // so it gets a cancellation.
    EXPECT_THROW(runUntilFinished(std::move(installing)), CancellationError);
    runUntilFinished(std::move(loggingOut));
    EXPECT_EQ(f.store->stored, std::nullopt);
    EXPECT_THROW(runUntilFinished(f.manager->accessToken()), AuthenticationServiceError);
}

TEST(SessionManagerFlightTest, RequestIDsAreLowerCaseUUIDs)
{
    const QString id = SessionManager::makeRequestID();
    // 32 hexadecimal digits and 4 hyphens make 36; a form with braces would be 38.
    EXPECT_EQ(id.size(), 36);
    EXPECT_EQ(id, id.toLower());
    EXPECT_NE(id, SessionManager::makeRequestID());
}

} // namespace
} // namespace vantro
