/*
 * Pins down when the session manager serves an access token from memory, when it refreshes it, and
 * what becomes of the session when the refresh or the credential store fails. A test that needs a
 * session starts either from an install, which puts it in memory, or from a credential placed
 * directly in the store, which the manager must load first. Moving the fake clock makes a token
 * stale, and the calls recorded by the fake service and store show what the manager did. Where
 * overlap matters, a gate holds a refresh or a deletion until the competing calls have started.
 */
#include "SessionManagerTestSupport.h"

#include "Support/CancellationError.h"

#include "support/EventLoop.h"
#include "support/Gate.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vantro {
namespace {

using test::runUntil;
using test::runUntilFinished;
using test::SessionManagerFixture;
using Code = AuthenticationServiceError::Code;
using namespace std::chrono_literals;

// The error a task ended with, or nothing when it succeeded.
template <typename T> std::optional<AuthenticationServiceError> authenticationFailure(QCoro::Task<T> task)
{
    // Only the service's own error type is turned into a value; any other exception, such as a
    // store failure, escapes and fails the test.
    try {
        runUntilFinished(std::move(task));
    } catch (const AuthenticationServiceError& error) {
        return error;
    }
    return std::nullopt;
}

TEST(SessionManagerTokenTest, CachedTokenIsHandedOutOnlyWhileMoreThanTheLeewayRemains)
{
    struct Case {
        std::chrono::seconds remaining;
        bool refreshes;
    };
    // The fixture's leeway is 30 s and a token is reused only when strictly more than that
    // remains, so 31 s and 30 s sit on either side of the limit.
    const std::vector<Case> cases {
        { 870s, false },
        { 31s, false },
        { 30s, true }, // exactly the leeway: refresh
        { 1s, true },
        { 0s, true },
        { -60s, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.remaining.count());
        SessionManagerFixture f;
        f.refreshAnswers(SessionManagerFixture::rotated("access-2", "refresh-2"));
        f.installVerified();
        // The installed token lives 900 s, so 31 s remaining means advancing 869 s and 30 s
        // remaining means 870 s; -60 s advances 960 s, past the expiry.
        f.clock->advance(900s - c.remaining);

        const QString token = runUntilFinished(f.manager->accessToken());
        EXPECT_EQ(token, c.refreshes ? "access-2" : "access-1");
        EXPECT_EQ(f.service->refreshCalls.size(), c.refreshes ? 1u : 0u);
        EXPECT_EQ(f.store->count("load"), 0); // installed: the store is never read
    }
}

TEST(SessionManagerTokenTest, RefreshedTokenIsCachedWithItsOwnLifetimeAndCredentialRotated)
{
    SessionManagerFixture f;
    f.refreshAnswers(SessionManagerFixture::rotated("access-2", "refresh-2", 120));
    // Put straight into the store, not installed: the manager has nothing in memory and must load
    // the credential before it can refresh.
    f.store->stored = SessionManagerFixture::credential("refresh-1", "session-1");

    EXPECT_EQ(runUntilFinished(f.manager->accessToken()), "access-2");
    ASSERT_EQ(f.service->refreshCalls.size(), 1u);
    EXPECT_EQ(f.service->refreshCalls[0].refreshToken, "refresh-1");
    EXPECT_EQ(f.service->refreshCalls[0].requestID, "request-1");
    // The rotated credential keeps the phone of the one it replaces.
    EXPECT_EQ(f.store->stored, SessionManagerFixture::credential("refresh-2", "session-2"));

    f.clock->advance(89s); // 31 s left of 120
    EXPECT_EQ(runUntilFinished(f.manager->accessToken()), "access-2");
    EXPECT_EQ(f.service->refreshCalls.size(), 1u);
    // One load for both requests: after the first, the manager works from the session it holds in
    // memory.
    EXPECT_EQ(f.store->count("load"), 1);
}

TEST(SessionManagerTokenTest, WithoutAStoredCredentialATokenRequiresSignIn)
{
    SessionManagerFixture f;
    // Nothing was installed or stored, so both entry points fail alike, whatever token the caller
    // says was refused.
    EXPECT_EQ(authenticationFailure(f.manager->accessToken()),
        AuthenticationServiceError(Code::authenticationRequired));
    EXPECT_EQ(authenticationFailure(f.manager->refreshAccessToken("x")),
        AuthenticationServiceError(Code::authenticationRequired));
    EXPECT_TRUE(f.service->refreshCalls.empty());
    EXPECT_TRUE(f.invalidations.empty());
    EXPECT_EQ(f.store->count("delete"), 0);
    EXPECT_EQ(f.store->count("load"), 1); // read once, then known to be empty
}

TEST(SessionManagerTokenTest, ConcurrentStaleCallersShareOneRefresh)
{
    SessionManagerFixture f;
    test::Gate answer;
    f.service->onRefresh = [&](const test::FakeAuthenticationService::RefreshCall&,
                               std::stop_token) -> QCoro::Task<RefreshedSession> {
        co_await answer.wait();
        co_return SessionManagerFixture::rotated("access-2", "refresh-2");
    };
    f.installVerified();
    f.clock->advance(900s);

    auto first = f.manager->accessToken();
    auto second = f.manager->accessToken();
    // Naming the current token as refused would start a refresh of its own; with one already under
    // way it joins that one.
    auto third = f.manager->refreshAccessToken("access-1");
    // One waiter at the gate means one refresh reached the service, although three callers are
    // pending.
    ASSERT_TRUE(runUntil([&] { return answer.waitingCount() == 1; }));
    EXPECT_TRUE(f.manager->isRefreshing());
    answer.open();

    EXPECT_EQ(runUntilFinished(std::move(first)), "access-2");
    EXPECT_EQ(runUntilFinished(std::move(second)), "access-2");
    EXPECT_EQ(runUntilFinished(std::move(third)), "access-2");
    EXPECT_EQ(f.service->refreshCalls.size(), 1u);
    EXPECT_EQ(f.store->count("replace"), 2); // install, then the one rotation
    EXPECT_FALSE(f.manager->isRefreshing());
}

TEST(SessionManagerTokenTest, RejectedTokenIsReplacedOnlyWhenItIsStillCurrent)
{
    SessionManagerFixture f;
    f.refreshAnswers(SessionManagerFixture::rotated("access-2", "refresh-2"));
    f.installVerified();

    // The refused token is not the cached one, so the caller is merely behind: it gets access-1
    // without a request. Refreshing here would spend the credential for nothing.
    EXPECT_EQ(runUntilFinished(f.manager->refreshAccessToken("some-older-token")), "access-1");
    EXPECT_TRUE(f.service->refreshCalls.empty());

    // Not expired, but refused by a server: refreshed all the same.
    EXPECT_EQ(runUntilFinished(f.manager->refreshAccessToken("access-1")), "access-2");
    EXPECT_EQ(f.service->refreshCalls.size(), 1u);
}

TEST(SessionManagerTokenTest, UnavailableServiceIsRetriedOnceWithTheSameRequestID)
{
    struct Case {
        const char* name;
        std::vector<std::optional<AuthenticationServiceError>> answers; // none: success
        // The last answer decides: after unavailable and then unavailable(20) the caller sees the
        // 20, not the first error.
        std::optional<AuthenticationServiceError> expected;
        size_t requests;
    };
    const auto unavailable = AuthenticationServiceError::serviceUnavailable();
    const std::vector<Case> cases {
        { "twice unavailable", { unavailable, AuthenticationServiceError::serviceUnavailable(20) },
            AuthenticationServiceError::serviceUnavailable(20), 2 },
        { "unavailable, then success", { AuthenticationServiceError::serviceUnavailable(5), std::nullopt },
            std::nullopt, 2 },
        { "unavailable, then replayed", { unavailable, AuthenticationServiceError(Code::sessionReplayed) },
            AuthenticationServiceError(Code::sessionReplayed), 2 },
        { "rate limited: no retry", { AuthenticationServiceError::tooManyRequests(3) },
            AuthenticationServiceError::tooManyRequests(3), 1 },
        { "protocol violation: no retry", { AuthenticationServiceError(Code::protocolViolation) },
            AuthenticationServiceError(Code::protocolViolation), 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SessionManagerFixture f;
        f.store->stored = SessionManagerFixture::credential("refresh-1", "session-1");
        size_t index = 0;
        f.service->onRefresh = [&](const test::FakeAuthenticationService::RefreshCall&,
                                   std::stop_token) -> QCoro::Task<RefreshedSession> {
            // at() throws when the manager asks more often than the case has answers, so an
            // unwanted retry cannot pass unnoticed.
            const auto answer = c.answers.at(index++);
            if (answer)
                throw *answer;
            co_return SessionManagerFixture::rotated("access-2", "refresh-2");
        };

        EXPECT_EQ(authenticationFailure(f.manager->accessToken()), c.expected);
        ASSERT_EQ(f.service->refreshCalls.size(), c.requests);
        for (const auto& call : f.service->refreshCalls) {
            // The retry repeats both the identifier and the credential of the first attempt, so
            // the service gets the same request again rather than a second rotation.
            EXPECT_EQ(call.requestID, "request-1");
            EXPECT_EQ(call.refreshToken, "refresh-1");
        }
        // The replayed case ends the session, so the checks that the credential was kept do not
        // apply to it.
        if (!c.expected || !c.expected->isSessionEnding()) {
            EXPECT_EQ(f.store->count("delete"), 0);
            EXPECT_TRUE(f.invalidations.empty());
        }
    }
}

TEST(SessionManagerTokenTest, EachNewFlightDrawsANewRequestID)
{
    SessionManagerFixture f;
    f.refreshAnswers(SessionManagerFixture::rotated("access-2", "refresh-2", 0));
    f.store->stored = SessionManagerFixture::credential("refresh-1", "session-1");
    runUntilFinished(f.manager->accessToken());
    runUntilFinished(f.manager->accessToken()); // a lifetime of 0: stale at once
    ASSERT_EQ(f.service->refreshCalls.size(), 2u);
    EXPECT_EQ(f.service->refreshCalls[0].requestID, "request-1");
    // Unlike a retry, which keeps its identifier, a separate refresh takes the next one and sends
    // the credential the first refresh returned.
    EXPECT_EQ(f.service->refreshCalls[1].requestID, "request-2");
    EXPECT_EQ(f.service->refreshCalls[1].refreshToken, "refresh-2");
}

TEST(SessionManagerTokenTest, SessionEndingRefreshDeletesCredentialAndCallsHandlerOnce)
{
    // Each of these codes must end the session in the same way: credential deleted, handler
    // called, callers given the original error.
    for (const auto code : { Code::sessionReplaced, Code::authenticationRequired, Code::sessionReplayed,
             Code::accountDisabled }) {
        const AuthenticationServiceError ending(code);
        SCOPED_TRACE(ending.toString().toStdString());
        SessionManagerFixture f;
        test::Gate answer;
        // The gate keeps the refusal back until both callers wait; otherwise the second might
        // arrive after the session has gone and get authenticationRequired instead.
        f.service->onRefresh = [&](const test::FakeAuthenticationService::RefreshCall&,
                                   std::stop_token) -> QCoro::Task<RefreshedSession> {
            co_await answer.wait();
            throw ending;
        };
        f.installVerified();
        f.clock->advance(900s);

        auto first = f.manager->accessToken();
        auto second = f.manager->accessToken();
        ASSERT_TRUE(runUntil([&] { return answer.waitingCount() == 1; }));
        answer.open();

        EXPECT_EQ(authenticationFailure(std::move(first)), ending);
        EXPECT_EQ(authenticationFailure(std::move(second)), ending);
        // One entry for two callers: the ending belongs to the shared refresh, not to each waiter.
        EXPECT_EQ(f.invalidations, std::vector { ending });
        EXPECT_EQ(f.store->count("delete"), 1);
        EXPECT_EQ(f.store->stored, std::nullopt);
        // The session is gone: the next request needs a sign-in and asks nobody.
        EXPECT_EQ(authenticationFailure(f.manager->accessToken()),
            AuthenticationServiceError(Code::authenticationRequired));
        EXPECT_EQ(f.service->refreshCalls.size(), 1u);
    }
}

TEST(SessionManagerTokenTest, HandlerThatLogsOutCompletes)
{
    SessionManagerFixture f;
    f.refreshFails(AuthenticationServiceError(Code::sessionReplaced));
    bool loggedOut = false;
    // Logs out from inside the invalidation that is still waiting for this handler; if the logout
    // in turn waited for that invalidation, neither would finish.
    f.onInvalidated = [&](SessionManager& manager) -> QCoro::Task<> {
        co_await manager.logout();
        loggedOut = true;
    };
    f.installVerified();
    f.clock->advance(900s);

    EXPECT_EQ(
        authenticationFailure(f.manager->accessToken()), AuthenticationServiceError(Code::sessionReplaced));
    EXPECT_TRUE(loggedOut);
    EXPECT_EQ(f.invalidations.size(), 1u);
    EXPECT_TRUE(f.service->logoutTokens.empty()); // the session was already forgotten
    // One deletion by the invalidation and one by the logout, which clears the store even with no
    // session left in memory.
    EXPECT_EQ(f.store->count("delete"), 2);
    // Not left ending: a later restore runs.
    EXPECT_EQ(runUntilFinished(f.manager->restore()), std::nullopt);
}

TEST(SessionManagerTokenTest, FailedDeleteDuringInvalidationKeepsSessionAndSkipsHandler)
{
    SessionManagerFixture f;
    f.refreshFails(AuthenticationServiceError(Code::sessionReplaced));
    f.installVerified();
    f.clock->advance(900s);
    f.store->deleteError = std::make_exception_ptr(std::runtime_error("keyring locked"));

    // The caller gets the store's error in place of sessionReplaced, because the session could not
    // be ended; the handler, which reports an ended session, is not called.
    EXPECT_THROW(runUntilFinished(f.manager->accessToken()), std::runtime_error);
    EXPECT_TRUE(f.invalidations.empty());
    // The deletion failed, so the credential stays, and so does access-1 in memory. The last
    // request returns it although its 900 s are over: a token that differs from the cached one is
    // answered without a refresh, whatever the expiry.
    EXPECT_NE(f.store->stored, std::nullopt);
    // Still in memory: a rejected other token is answered with the cached one.
    EXPECT_EQ(runUntilFinished(f.manager->refreshAccessToken("unrelated")), "access-1");
}

// The server has rotated the credential, but the store could not save it: the new session is
// used, and the save is tried again until it succeeds, so the spent token is never sent.
TEST(SessionManagerTokenTest, UnsavedRotatedCredentialIsUsedAndSavedLater)
{
    SessionManagerFixture f;
    f.store->stored = SessionManagerFixture::credential("refresh-1", "session-1");
    f.refreshAnswers(SessionManagerFixture::rotated("access-2", "refresh-2"));
    f.store->replaceError = std::make_exception_ptr(std::runtime_error("keyring busy"));

    EXPECT_EQ(runUntilFinished(f.manager->accessToken()), "access-2");
    EXPECT_TRUE(f.manager->hasUnsavedCredential());
    // The store still holds the spent refresh-1; until a save succeeds, the manager has refresh-2
    // only in memory.
    EXPECT_EQ(f.store->stored, SessionManagerFixture::credential("refresh-1", "session-1"));

    // Still failing: the cached token is handed out all the same.
    EXPECT_EQ(runUntilFinished(f.manager->accessToken()), "access-2");
    EXPECT_TRUE(f.manager->hasUnsavedCredential());

    f.store->replaceError = nullptr;
    // The token comes from memory, yet the request also repeats the save, which is what clears the
    // unsaved mark.
    EXPECT_EQ(runUntilFinished(f.manager->accessToken()), "access-2");
    EXPECT_FALSE(f.manager->hasUnsavedCredential());
    EXPECT_EQ(f.store->stored, SessionManagerFixture::credential("refresh-2", "session-2"));

    // The next refresh sends the rotated token, never the spent one.
    f.clock->advance(900s);
    f.refreshAnswers(SessionManagerFixture::rotated("access-3", "refresh-3"));
    EXPECT_EQ(runUntilFinished(f.manager->accessToken()), "access-3");
    ASSERT_EQ(f.service->refreshCalls.size(), 2u);
    EXPECT_EQ(f.service->refreshCalls[1].refreshToken, "refresh-2");
    EXPECT_EQ(f.store->count("replace"), 4); // failed, failed, saved, rotated again
}

TEST(SessionManagerTokenTest, UnsavedCredentialIsSavedAtTerminationOrSupersededByInstall)
{
    {
        SCOPED_TRACE("termination");
        SessionManagerFixture f;
        f.store->stored = SessionManagerFixture::credential("refresh-1", "session-1");
        f.refreshAnswers(SessionManagerFixture::rotated("access-2", "refresh-2"));
        f.store->replaceError = std::make_exception_ptr(std::runtime_error("keyring busy"));
        runUntilFinished(f.manager->accessToken());
        // Unlike accessToken(), which hides a failed save because it still has a token to give,
        // this call lets the store's error through and keeps the credential marked for another
        // try.
        EXPECT_THROW(runUntilFinished(f.manager->saveUnsavedCredential()), std::runtime_error);
        EXPECT_TRUE(f.manager->hasUnsavedCredential());
        f.store->replaceError = nullptr;
        runUntilFinished(f.manager->saveUnsavedCredential());
        EXPECT_FALSE(f.manager->hasUnsavedCredential());
        EXPECT_EQ(f.store->stored, SessionManagerFixture::credential("refresh-2", "session-2"));
    }
    {
        SCOPED_TRACE("install");
        SessionManagerFixture f;
        f.store->stored = SessionManagerFixture::credential("refresh-1", "session-1");
        f.refreshAnswers(SessionManagerFixture::rotated("access-2", "refresh-2"));
        f.store->replaceError = std::make_exception_ptr(std::runtime_error("keyring busy"));
        runUntilFinished(f.manager->accessToken());
        f.store->replaceError = nullptr;
        // The install writes refresh-9 to the store. A later save of the pending refresh-2 would
        // put back a session that has been replaced, so the unsaved mark must go too.
        runUntilFinished(f.manager->install(SessionManagerFixture::verified("access-9", "refresh-9")));
        EXPECT_FALSE(f.manager->hasUnsavedCredential());
        EXPECT_EQ(f.store->stored->refreshToken.reveal(), "refresh-9");
        EXPECT_EQ(runUntilFinished(f.manager->accessToken()), "access-9");
    }
}

// A rotated credential that the store refused is marked unsaved. Once a logout or an
// invalidation has begun deleting the session, neither a token request (which retries the
// save first) nor the termination's save may write it back behind that deletion.
TEST(SessionManagerTokenTest, UnsavedCredentialIsNeverWrittenBackOnceTheSessionEnds)
{
    enum class Ending { logout, invalidation };
    enum class Retry { tokenRequest, termination, both };
    struct Case {
        const char* name;
        Ending ending;
        Retry retry;
    };
    const std::vector<Case> cases {
        { "logout, then a token request", Ending::logout, Retry::tokenRequest },
        { "logout, then termination", Ending::logout, Retry::termination },
        { "invalidation, then a token request", Ending::invalidation, Retry::tokenRequest },
        { "invalidation, then termination", Ending::invalidation, Retry::termination },
        { "invalidation, then both", Ending::invalidation, Retry::both },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SessionManagerFixture f;
        f.store->stored = SessionManagerFixture::credential("refresh-1", "session-1");
        f.refreshAnswers(SessionManagerFixture::rotated("access-2", "refresh-2"));
        f.store->replaceError = std::make_exception_ptr(std::runtime_error("keyring busy"));
        EXPECT_EQ(runUntilFinished(f.manager->accessToken()), "access-2");
        ASSERT_TRUE(f.manager->hasUnsavedCredential());

        // Stops the deletion inside the store, so the retries below start after the session has
        // begun to end and before the deletion is done.
        test::Gate deleting;
        f.store->deleteGate = &deleting;
        // Only one of these two is filled: a logout is its own task, while an invalidation is
        // started by a token request that the service refuses.
        std::optional<QCoro::Task<>> ending;
        std::optional<QCoro::Task<QString>> endingRequest;
        if (c.ending == Ending::logout) {
            ending = f.manager->logout();
        } else {
            // The 900 s token must run out first, or the request would be answered from memory and
            // never reach the refusal. The store still fails here, so the save this request tries
            // first cannot succeed.
            f.clock->advance(900s);
            f.refreshFails(AuthenticationServiceError(Code::sessionReplaced));
            endingRequest = f.manager->accessToken();
        }
        ASSERT_TRUE(runUntil([&] { return deleting.waitingCount() == 1; }));

        // The keyring works again while the deletion is under way.
        f.store->replaceError = nullptr;
        std::optional<QCoro::Task<QString>> request;
        std::optional<QCoro::Task<>> termination;
        if (c.retry != Retry::termination)
            request = f.manager->accessToken();
        if (c.retry != Retry::tokenRequest)
            termination = f.manager->saveUnsavedCredential();
        // Opened only after the retries have started; opening it earlier would let the deletion
        // finish and leave no overlap to test.
        deleting.open();

        if (ending)
            runUntilFinished(std::move(*ending));
        if (endingRequest) {
            EXPECT_EQ(authenticationFailure(std::move(*endingRequest)),
                AuthenticationServiceError(Code::sessionReplaced));
        }
        if (request) {
            try {
                runUntilFinished(std::move(*request));
            } catch (...) {
                // Whether the ended session's token is still handed out is not the point here.
            }
        }
        if (termination)
            runUntilFinished(std::move(*termination));
        // Let anything queued behind the deletion run.
        runUntilFinished(f.store->load());

        EXPECT_EQ(f.store->stored, std::nullopt);
        // The call log already holds failed replace calls from before the ending, so only those
        // after the first delete count as a write-back.
        const auto deletion = std::ranges::find(f.store->calls, "delete");
        ASSERT_NE(deletion, f.store->calls.end());
        EXPECT_EQ(std::count(deletion, f.store->calls.end(), "replace"), 0);
        EXPECT_FALSE(f.manager->hasUnsavedCredential());

        // And a termination after the session ended writes nothing either.
        runUntilFinished(f.manager->saveUnsavedCredential());
        EXPECT_EQ(f.store->stored, std::nullopt);
    }
}

} // namespace
} // namespace vantro
