// The SMS sign-in form: countdowns, cool-downs, locks, rejected codes, dropped results and
// the installation of the verified session.
#include "Product/ProductPresentation.h"
#include "Support/CancellationError.h"
#include "unit/Product/ProductCoordinatorFixture.h"

namespace vantro::test {
namespace {

using namespace std::chrono_literals;
using Code = AuthenticationServiceError::Code;

// The form shows one second less than is really left, but not less than 1 before the end: 60 s
// left reads 59, 2 s and 1 s both read 1, and 0 appears only when a new code may be requested. The
// cool-downs set by an error, tested below, are shown without this shift.
TEST(ProductCoordinatorSignInTest, ResendCountdownShows59To1ThenZero)
{
    CoordinatorFixture f;
    f.codeSent();
    EXPECT_EQ(f.codeRequests, 1);
    EXPECT_EQ(f.c().verificationCodeFocusGeneration(), 1);
    // Starts with the value already on the form, so the comparison in the handler has a last
    // element to look at.
    std::vector<qint64> shown { f.c().resendSecondsRemaining() };
    QObject::connect(f.coordinator.get(), &ProductCoordinator::changed, [&] {
        // The signal also fires when the number stays the same. Taking only new values is what
        // lets the two seconds at 1 appear once in the list.
        if (shown.back() != f.c().resendSecondsRemaining())
            shown.push_back(f.c().resendSecondsRemaining());
    });
    // Returns by itself once nothing is left to count, moving the fake wall clock along, so the
    // whole minute passes without real waiting.
    runUntilFinished(f.c().runLoginCountdown());
    std::vector<qint64> expected;
    for (qint64 s = 59; s >= 1; --s)
        expected.push_back(s);
    expected.push_back(0);
    EXPECT_EQ(shown, expected);
    // 1 is shown for the last two seconds: the countdown took exactly 60 ticks.
    EXPECT_EQ(f.wallClock->now() - FakeWallClock::defaultStart(), 60s);

    // A request while the countdown shows 1 does nothing.
    CoordinatorFixture g;
    g.codeSent();
    g.wallClock->advance(59s);
    // The coordinator takes up the new time in this call. 59 of the 60 seconds are gone, so the
    // last one is still running.
    g.c().refreshLoginTiming();
    EXPECT_EQ(g.c().resendSecondsRemaining(), 1);
    runUntilFinished(g.c().requestSMSCode());
    // Still the one request made by codeSent: the button's guard has to hold through the final
    // second as well.
    EXPECT_EQ(g.codeRequests, 1);
}

// Every row fails the code request and checks two things that need not agree: the feedback shown
// and the cool-down before the next request. An unavailable service with 10 seconds, for example,
// blocks for 10 s but its feedback carries no number.
TEST(ProductCoordinatorSignInTest, RequestFailuresSetCooldownsAndFeedback)
{
    struct Case {
        const char* name;
        AuthenticationServiceError error;
        LoginFeedback feedback;
        // The cool-down after clamping, not the number in the error: -5 becomes 0, and the largest
        // 64-bit value becomes maximumWaitSeconds. Without the upper limit, adding such a wait to
        // the current time could overflow.
        qint64 resend;
    };
    const Case cases[] = {
        { "cooldown", AuthenticationServiceError::sendCooldown(30), LoginFeedback::sendCooldown(30), 30 },
        { "quota", AuthenticationServiceError::sendQuotaLimited(120), LoginFeedback::sendQuotaLimited(120),
            120 },
        { "too many requests is a quota", AuthenticationServiceError::tooManyRequests(45),
            LoginFeedback::sendQuotaLimited(45), 45 },
        { "unavailable with seconds", AuthenticationServiceError::serviceUnavailable(10),
            LoginFeedback::sendUnavailable(), 10 },
        { "unavailable without seconds sets no cooldown", AuthenticationServiceError::serviceUnavailable(),
            LoginFeedback::sendUnavailable(), 0 },
        { "invalid phone", AuthenticationServiceError(Code::invalidPhone), LoginFeedback::invalidPhone(), 0 },
        { "not allowed", AuthenticationServiceError(Code::phoneNotAllowed), LoginFeedback::sendUnavailable(),
            0 },
        { "negative wait", AuthenticationServiceError::sendCooldown(-5), LoginFeedback::sendCooldown(0), 0 },
        { "wait beyond a day", AuthenticationServiceError::sendCooldown(90061),
            LoginFeedback::sendCooldown(90061), 90061 },
        { "wait beyond any deadline",
            AuthenticationServiceError::sendCooldown(std::numeric_limits<qint64>::max()),
            LoginFeedback::sendCooldown(ProductPresentation::maximumWaitSeconds),
            ProductPresentation::maximumWaitSeconds },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CoordinatorFixture f;
        f.launchSignedOut();
        f.failRequestsWith(c.error);
        // Written with country code, space and hyphens on purpose. The number has to be normalized
        // first, or the request would stop at the phone check and the service's error would not be
        // reached.
        f.c().setPhone(QStringLiteral("+86 138-1234-5678"));
        runUntilFinished(f.c().requestSMSCode());
        EXPECT_EQ(f.c().loginFeedback(), c.feedback);
        EXPECT_EQ(f.c().resendSecondsRemaining(), c.resend);
        // The busy mark must be gone after each failure, so that the form can be used again once
        // the cool-down is over.
        EXPECT_FALSE(f.c().isRequestingSMSCode());
        EXPECT_FALSE(f.c().activeSMSChallenge());
        EXPECT_TRUE(f.incidents().empty());
    }
}

// The cool-down and the number in its feedback follow the same deadline: after 10 of 30 seconds
// both say 20.
TEST(ProductCoordinatorSignInTest, CooldownCountsDownWithItsFeedbackAndEnds)
{
    CoordinatorFixture f;
    f.launchSignedOut();
    f.failRequestsWith(AuthenticationServiceError::sendCooldown(30));
    f.c().setPhone(validPhone);
    runUntilFinished(f.c().requestSMSCode());
    EXPECT_EQ(f.c().resendSecondsRemaining(), 30);
    f.wallClock->advance(10s);
    f.c().refreshLoginTiming();
    EXPECT_EQ(f.c().resendSecondsRemaining(), 20);
    EXPECT_EQ(f.c().loginFeedback(), LoginFeedback::sendCooldown(20));
    runUntilFinished(f.c().runLoginCountdown());
    EXPECT_EQ(f.c().resendSecondsRemaining(), 0);
    // The feedback goes away with the cool-down instead of staying on the form with a zero in it.
    EXPECT_EQ(f.c().loginFeedback(), LoginFeedback::none());
}

TEST(ProductCoordinatorSignInTest, InvalidPhoneSendsNothingAndProtocolViolationIsRecorded)
{
    CoordinatorFixture f;
    f.launchSignedOut();
    // The service would accept, so a count of zero below can only come from the local phone check.
    f.answerRequestsWithChallenge();
    // A landline with its area code, an 11-digit number whose prefix is not accepted, and an empty
    // field.
    for (const QString& phone :
        { QStringLiteral("010-12345678"), QStringLiteral("12812345678"), QString() }) {
        f.c().setPhone(phone);
        runUntilFinished(f.c().requestSMSCode());
        EXPECT_EQ(f.c().loginFeedback(), LoginFeedback::invalidPhone());
    }
    EXPECT_EQ(f.codeRequests, 0);

    f.failRequestsWith(AuthenticationServiceError(Code::protocolViolation));
    f.c().setPhone(validPhone);
    runUntilFinished(f.c().requestSMSCode());
    // The user sees the same feedback as for an unavailable service. What sets this error apart is
    // the incident, recorded under sessionInstall although only a code was requested.
    EXPECT_EQ(f.c().loginFeedback(), LoginFeedback::sendUnavailable());
    EXPECT_EQ(f.incidents(),
        std::vector {
            authenticationIncident(DiagnosticStage::sessionInstall, DiagnosticCode::protocolViolation) });
}

// The lock of 90 s outlasts the 60 s before a new code may be requested. That leaves a stretch in
// which only the lock can be what blocks, and the test acts within it.
TEST(ProductCoordinatorSignInTest, VerificationLockBlocksRequestAndVerify)
{
    CoordinatorFixture f;
    f.codeSent();
    f.authentication->onVerify
        = [&](SMSChallenge, SMSVerificationCode, std::stop_token) -> QCoro::Task<AuthenticatedSession> {
        ++f.verifications;
        throw AuthenticationServiceError::verificationLocked(90);
        co_return verifiedSession();
    };
    f.c().setVerificationCode(QStringLiteral("123456"));
    runUntilFinished(f.c().verifySMSCode());
    EXPECT_EQ(f.verifications, 1);
    EXPECT_TRUE(f.c().isSMSRequestLocked());
    EXPECT_EQ(f.c().loginFeedback(), LoginFeedback::verificationLocked(90));
    // Both waits are running here, and the longer one decides: 90 s for the lock against the
    // resend countdown.
    EXPECT_EQ(f.c().requestCodeWaitSecondsRemaining(), 90);

    // Past the resend countdown, the lock still blocks a new code and any verification.
    f.wallClock->advance(61s);
    f.c().refreshLoginTiming();
    // 90 - 61 = 29, while the resend countdown is already over.
    EXPECT_EQ(f.c().loginFeedback(), LoginFeedback::verificationLocked(29));
    EXPECT_EQ(f.c().requestCodeWaitSecondsRemaining(), 29);
    runUntilFinished(f.c().requestSMSCode());
    // A different code, so that the press is stopped by the lock and not because the same code was
    // tried before.
    f.c().setVerificationCode(QStringLiteral("654321"));
    runUntilFinished(f.c().verifySMSCode());
    EXPECT_EQ(f.codeRequests, 1);
    EXPECT_EQ(f.verifications, 1);

    // Runs out the remaining 29 s. The countdown has to go on for the lock as well, not just for
    // the resend time.
    runUntilFinished(f.c().runLoginCountdown());
    EXPECT_FALSE(f.c().isSMSRequestLocked());
    runUntilFinished(f.c().requestSMSCode());
    // The first request that gets through after the lock, with no further step needed to release
    // it.
    EXPECT_EQ(f.codeRequests, 2);
}

// A wait the server asks for is shown as it is, however long: 90061 s is 25 hours and 1 minute,
// on the form as on the countdown that follows it.
TEST(ProductCoordinatorSignInTest, WaitsLongerThanADayAreShownInFull)
{
    // One row for each feedback that carries a wait, with its full text in both languages.
    struct Case {
        const char* name;
        // Chooses where the error comes from. A verification error needs a code sent beforehand, a
        // request error must hit the very first request.
        bool verifying;
        AuthenticationServiceError error;
        const char16_t* chinese;
        const char16_t* english;
    };
    // 90061 = 25 × 3600 + 60 + 1, so the text reads 25 hours and 01 minute and the odd second is
    // not shown.
    const Case cases[] = {
        { "code request cooldown", false, AuthenticationServiceError::sendCooldown(90061),
            u"请 25 小时 01 分后重新获取验证码", u"Get another code in 25h 01m" },
        { "code request quota", false, AuthenticationServiceError::sendQuotaLimited(90061),
            u"发送次数较多，请 25 小时 01 分后重试", u"Too many codes requested. Try again in 25h 01m" },
        { "verification lock", true, AuthenticationServiceError::verificationLocked(90061),
            u"验证码错误次数过多，请 25 小时 01 分后重试",
            u"Too many incorrect codes. Try again in 25h 01m" },
        { "verification retry", true, AuthenticationServiceError::verificationRetryLimited(90061),
            u"操作太快，请 25 小时 01 分后重试", u"Please wait 25h 01m and try again" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CoordinatorFixture f;
        if (c.verifying) {
            f.codeSent();
            f.authentication->onVerify = [&](SMSChallenge, SMSVerificationCode,
                                             std::stop_token) -> QCoro::Task<AuthenticatedSession> {
                throw c.error;
                co_return verifiedSession();
            };
            f.c().setVerificationCode(QStringLiteral("123456"));
            runUntilFinished(f.c().verifySMSCode());
        } else {
            f.launchSignedOut();
            f.failRequestsWith(c.error);
            f.c().setPhone(validPhone);
            runUntilFinished(f.c().requestSMSCode());
        }
        // Builds the presentation anew at each call, so it follows the language switch and the
        // clock.
        const auto shown = [&] { return f.c().loginPresentation().toastMessage; };
        // The first expectation is the Chinese text, so a different starting language should stop
        // the test here rather than look like a wrong wording.
        ASSERT_EQ(f.c().language(), VantroLanguage::simplifiedChinese);
        EXPECT_EQ(shown(), std::optional(QString::fromUtf16(c.chinese)));
        f.c().toggleLanguage();
        EXPECT_EQ(shown(), std::optional(QString::fromUtf16(c.english)));

        // The countdown goes on in hours: a minute later, 25 hours are left.
        f.wallClock->advance(61s);
        // 90061 - 61 = 90000 = 25 × 3600, which is exactly 25h 00m. The language is still English
        // from the switch above.
        f.c().refreshLoginTiming();
        ASSERT_TRUE(shown().has_value());
        EXPECT_TRUE(shown()->contains(QStringLiteral("25h 00m"))) << shown()->toStdString();
    }
}

// Two deadlines overlap: the challenge ends after 100 s, the lock after 300 s. When the first
// passes, the challenge is dropped, but its expiry must not replace the feedback that explains why
// the form is blocked.
TEST(ProductCoordinatorSignInTest, ChallengeExpiryDuringTheLockKeepsTheLockFeedback)
{
    CoordinatorFixture f;
    f.launchSignedOut();
    f.answerRequestsWithChallenge(60, 100);
    f.c().setPhone(validPhone);
    // The steps are written out because the challenge needs its own times. Without the terms
    // accepted, the verification would stop before it reaches the service.
    f.c().setTermsAccepted(true);
    runUntilFinished(f.c().requestSMSCode());
    f.authentication->onVerify
        = [&](SMSChallenge, SMSVerificationCode, std::stop_token) -> QCoro::Task<AuthenticatedSession> {
        // The same error means something else here than on a code request: there it is a send
        // quota, during a verification it becomes a lock.
        throw AuthenticationServiceError::tooManyRequests(300);
        co_return verifiedSession();
    };
    f.c().setVerificationCode(QStringLiteral("123456"));
    runUntilFinished(f.c().verifySMSCode());
    EXPECT_EQ(f.c().loginFeedback(), LoginFeedback::verificationLocked(300));
    // One second past the challenge, with 199 s of the lock still to run.
    f.wallClock->advance(101s);
    f.c().refreshLoginTiming();
    EXPECT_FALSE(f.c().activeSMSChallenge());
    EXPECT_EQ(f.c().loginFeedback().kind(), LoginFeedback::Kind::verificationLocked);
}

// A retry limit blocks for a time but says nothing against the code, so the same code must go
// through once the 20 s are over.
TEST(ProductCoordinatorSignInTest, RetryLimitedBlocksVerificationUntilItsDeadline)
{
    CoordinatorFixture f;
    f.codeSent();
    bool limit = true;
    f.authentication->onVerify
        = [&](SMSChallenge, SMSVerificationCode, std::stop_token) -> QCoro::Task<AuthenticatedSession> {
        ++f.verifications;
        if (limit)
            throw AuthenticationServiceError::verificationRetryLimited(20);
        co_return verifiedSession();
    };
    f.c().setVerificationCode(QStringLiteral("123456"));
    runUntilFinished(f.c().verifySMSCode());
    EXPECT_EQ(f.c().loginFeedback(), LoginFeedback::verificationRetryLimited(20));
    EXPECT_EQ(f.c().verificationRetrySecondsRemaining(), 20);
    EXPECT_FALSE(f.c().verificationCanRetry());
    // From here on the service would accept. The next press can therefore only be stopped by the
    // local deadline.
    limit = false;
    runUntilFinished(f.c().verifySMSCode());
    EXPECT_EQ(f.verifications, 1);
    // Exactly the 20 s: the deadline itself already counts as over.
    f.wallClock->advance(20s);
    f.c().refreshLoginTiming();
    EXPECT_EQ(f.c().loginFeedback(), LoginFeedback::none());
    runUntilFinished(f.c().verifySMSCode());
    // The code was not typed again in between. A limited attempt is not remembered as a rejected
    // code.
    EXPECT_EQ(f.verifications, 2);
    EXPECT_EQ(f.c().phase(), ProductPhase::onboarding(ProductOnboardingStep::getStarted));
}

// The coordinator remembers which code was refused and does not send it a second time, which would
// use up another of the user's attempts for a known answer. The three errors differ in feedback
// but share this rule.
TEST(ProductCoordinatorSignInTest, ARejectedCodeIsNotSubmittedAgain)
{
    struct Case {
        const char* name;
        AuthenticationServiceError error;
        LoginFeedback feedback;
    };
    const Case cases[] = {
        { "incorrect", AuthenticationServiceError::verificationIncorrect(2),
            LoginFeedback::verificationIncorrect(2) },
        { "invalid", AuthenticationServiceError(Code::invalidVerificationCode),
            LoginFeedback::verificationInvalid() },
        { "invalid or expired", AuthenticationServiceError(Code::verificationCodeInvalidOrExpired),
            LoginFeedback::verificationInvalid() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CoordinatorFixture f;
        f.codeSent();
        const AuthenticationServiceError error = c.error;
        f.authentication->onVerify = [&f, error](SMSChallenge, SMSVerificationCode,
                                         std::stop_token) -> QCoro::Task<AuthenticatedSession> {
            ++f.verifications;
            throw error;
            co_return verifiedSession();
        };
        f.c().setVerificationCode(QStringLiteral("111111"));
        runUntilFinished(f.c().verifySMSCode());
        EXPECT_EQ(f.c().loginFeedback(), c.feedback);
        // A second press with nothing changed. It must neither reach the service nor alter the
        // feedback.
        runUntilFinished(f.c().verifySMSCode());
        EXPECT_EQ(f.verifications, 1);
        EXPECT_FALSE(f.c().loginPresentation().canVerify);
        // The same code typed again, or an unfinished one, changes nothing.
        f.c().setVerificationCode(QStringLiteral("11111"));
        // The detour through five digits matters: the rejection is tied to the code's value, not
        // to whether the field was edited.
        f.c().setVerificationCode(QStringLiteral("111111"));
        EXPECT_EQ(f.c().loginFeedback(), c.feedback);
        // One digit changed clears the rejection and its feedback.
        f.c().setVerificationCode(QStringLiteral("111112"));
        EXPECT_EQ(f.c().loginFeedback(), LoginFeedback::none());
        EXPECT_TRUE(f.c().verificationCanRetry());
    }
}

// These errors end the challenge itself, where a rejected code leaves it open for another try. The
// code field is emptied too, since its content belongs to a challenge that no longer exists.
TEST(ProductCoordinatorSignInTest, ExpiredOrExhaustedChallengeClearsTheForm)
{
    for (const auto& [error, feedback] : { std::pair { AuthenticationServiceError(Code::smsChallengeExpired),
                                               LoginFeedback::challengeExpired() },
             std::pair { AuthenticationServiceError(Code::smsChallengeExhausted),
                 LoginFeedback::challengeExhausted() } }) {
        CoordinatorFixture f;
        f.codeSent();
        f.authentication->onVerify = [error](SMSChallenge, SMSVerificationCode,
                                         std::stop_token) -> QCoro::Task<AuthenticatedSession> {
            throw error;
            co_return verifiedSession();
        };
        f.c().setVerificationCode(QStringLiteral("123456"));
        runUntilFinished(f.c().verifySMSCode());
        EXPECT_EQ(f.c().loginFeedback(), feedback);
        EXPECT_FALSE(f.c().activeSMSChallenge());
        EXPECT_TRUE(f.c().verificationCode().isEmpty());
    }

    // Locally expired: nothing is sent.
    CoordinatorFixture f;
    f.codeSent();
    // Set to succeed, so that the zero below shows the expiry was found before anything was sent.
    f.answerVerificationsWith(verifiedSession);
    f.c().setVerificationCode(QStringLiteral("123456"));
    f.wallClock->advance(300s);
    // The timing is not refreshed first: the verification has to look at the clock itself, and the
    // full 300 s already count as expired.
    runUntilFinished(f.c().verifySMSCode());
    EXPECT_EQ(f.verifications, 0);
    EXPECT_EQ(f.c().loginFeedback(), LoginFeedback::challengeExpired());
}

TEST(ProductCoordinatorSignInTest, TermsAreRequiredBeforeAnyVerification)
{
    CoordinatorFixture f;
    f.codeSent();
    // The code was sent with the terms accepted. Taking the tick back afterwards shows that the
    // check is made at the moment of verification.
    f.c().setTermsAccepted(false);
    f.answerVerificationsWith(verifiedSession);
    f.c().setVerificationCode(QStringLiteral("123456"));
    runUntilFinished(f.c().verifySMSCode());
    EXPECT_EQ(f.c().loginFeedback(), LoginFeedback::termsRequired());
    EXPECT_EQ(f.verifications, 0);
}

// Three answers arrive after the phone number was changed: a failed verification, a successful one
// and a sent code. Each belongs to the old number and has to be dropped whole, with no feedback,
// incident, session or challenge left from it.
TEST(ProductCoordinatorSignInTest, AnswersForAnEditedPhoneLeaveNoTrace)
{
    // A verification answered after the number changed.
    CoordinatorFixture f;
    f.codeSent();
    Gate answer;
    f.authentication->onVerify
        = [&](SMSChallenge, SMSVerificationCode, std::stop_token) -> QCoro::Task<AuthenticatedSession> {
        co_await answer.wait();
        throw AuthenticationServiceError(Code::protocolViolation);
        co_return verifiedSession();
    };
    f.c().setVerificationCode(QStringLiteral("123456"));
    QCoro::Task<> verify = f.c().verifySMSCode();
    ASSERT_TRUE(runUntil([&] { return answer.waitingCount() == 1; }));
    // The edit comes while the answer is still on its way, which is what makes that answer out of
    // date.
    f.c().setPhone(otherPhone);
    answer.open();
    runUntilFinished(std::move(verify));
    EXPECT_EQ(f.c().loginFeedback(), LoginFeedback::none());
    // This error is recorded when it is current, so the empty list shows that a dropped answer
    // does not get that far.
    EXPECT_TRUE(f.incidents().empty());
    // Dropping the answer must still release the busy mark, or the form could not verify a code
    // for the new number.
    EXPECT_FALSE(f.c().isVerifyingSMSCode());

    // A successful verification for the old number installs nothing.
    CoordinatorFixture g;
    g.codeSent();
    Gate verified;
    g.authentication->onVerify
        = [&](SMSChallenge, SMSVerificationCode, std::stop_token) -> QCoro::Task<AuthenticatedSession> {
        co_await verified.wait();
        co_return verifiedSession();
    };
    g.c().setVerificationCode(QStringLiteral("123456"));
    QCoro::Task<> verifyOld = g.c().verifySMSCode();
    ASSERT_TRUE(runUntil([&] { return verified.waitingCount() == 1; }));
    g.c().setPhone(otherPhone);
    verified.open();
    runUntilFinished(std::move(verifyOld));
    // The service did sign the old number in, but the session must not reach the session manager:
    // the user would end up in an account other than the one now typed.
    EXPECT_TRUE(g.session->installed.empty());
    EXPECT_EQ(g.c().phase(), ProductPhase::signedOut());

    // A code request answered for the old number.
    CoordinatorFixture h;
    h.launchSignedOut();
    Gate sent;
    h.authentication->onRequestSMSChallenge
        = [&](MainlandPhone, std::stop_token) -> QCoro::Task<SMSChallenge> {
        co_await sent.wait();
        co_return SMSChallenge(challengeID, 300, 60, h.wallClock->now());
    };
    h.c().setPhone(validPhone);
    QCoro::Task<> request = h.c().requestSMSCode();
    ASSERT_TRUE(runUntil([&] { return sent.waitingCount() == 1; }));
    h.c().setPhone(otherPhone);
    sent.open();
    runUntilFinished(std::move(request));
    EXPECT_FALSE(h.c().activeSMSChallenge());
    // The new number starts without the old one's cool-down. Had the answer been taken, the form
    // would be counting down from 59.
    EXPECT_EQ(h.c().resendSecondsRemaining(), 0);
    EXPECT_FALSE(h.c().isRequestingSMSCode());
}

TEST(ProductCoordinatorSignInTest, VerifiedSessionIsInstalledWithTheMaskedPhone)
{
    CoordinatorFixture f;
    f.codeSent();
    // Changed after the launch, so the step chosen below shows that the permissions are read
    // during sign-in. Two are lacking, and accessibility comes before the voice test.
    f.permissions->current = permissionsOf(ready, missing, ready, missing);
    f.answerVerificationsWith(verifiedSession);
    // The spaces have to be removed before the code is checked and sent, as they may come in when
    // a code is pasted.
    f.c().setVerificationCode(QStringLiteral(" 123 456 "));
    runUntilFinished(f.c().verifySMSCode());
    ASSERT_EQ(f.session->installed.size(), 1u);
    // The session is stored with the middle digits hidden, while the form keeps the full number.
    EXPECT_EQ(f.session->installed[0].account.maskedPhone, QStringLiteral("138****5678"));
    EXPECT_EQ(f.session->installed[0].refreshToken.reveal(), QStringLiteral("refresh"));
    EXPECT_EQ(f.c().phase(), ProductPhase::onboarding(ProductOnboardingStep::accessibility));
    EXPECT_EQ(f.c().account()->identity, f.session->identity);
    // Once at launch and once more for the account that has just signed in.
    EXPECT_EQ(f.preferenceReloads, 2);
    EXPECT_FALSE(f.c().activeSMSChallenge());
    EXPECT_TRUE(f.c().verificationCode().isEmpty());
    EXPECT_EQ(f.c().phone(), validPhone);
}

// The code is used up once the service has accepted it. If the session were dropped when the local
// write fails, the user would need a new code, so it is kept and the next press only repeats the
// installation.
TEST(ProductCoordinatorSignInTest, FailedInstallationKeepsTheSessionPendingAndRetriesIt)
{
    CoordinatorFixture f;
    f.codeSent();
    f.answerVerificationsWith(verifiedSession);
    int failuresLeft = 1;
    f.session->onInstall = [&](AuthenticatedSession) -> QCoro::Task<> {
        if (failuresLeft-- > 0)
            throw std::runtime_error("keyring refused");
        co_return;
    };
    f.c().setVerificationCode(QStringLiteral("123456"));
    runUntilFinished(f.c().verifySMSCode());
    EXPECT_EQ(f.c().loginFeedback(), LoginFeedback::serviceUnavailable());
    EXPECT_EQ(f.c().phase(), ProductPhase::signedOut());
    // The incident names the failed local write, while the user reads that the service is
    // unavailable.
    EXPECT_EQ(f.incidents(),
        std::vector {
            authenticationIncident(DiagnosticStage::sessionInstall, DiagnosticCode::localStateWriteFailed) });

    // The next press installs the same session without a new code.
    runUntilFinished(f.c().verifySMSCode());
    // Still 1 after two presses: the second went straight to the installation.
    EXPECT_EQ(f.verifications, 1);
    // The list counts attempts, so the one that threw is in it too. Both entries being equal shows
    // that it was the same session.
    EXPECT_EQ(f.session->installed.size(), 2u);
    EXPECT_EQ(f.session->installed[0], f.session->installed[1]);
    EXPECT_EQ(f.c().loginFeedback(), LoginFeedback::none());
    EXPECT_EQ(f.c().phase(), ProductPhase::onboarding(ProductOnboardingStep::getStarted));
}

// An ordinary exception at this point is recorded as a failed local write. Cancellation has to be
// told apart from it and passed on to the caller.
TEST(ProductCoordinatorSignInTest, CancelledInstallationIsNoLocalStateFailure)
{
    CoordinatorFixture f;
    f.codeSent();
    f.answerVerificationsWith(verifiedSession);
    f.session->onInstall = [](AuthenticatedSession) -> QCoro::Task<> {
        throw CancellationError();
        co_return;
    };
    f.c().setVerificationCode(QStringLiteral("123456"));
    EXPECT_THROW(runUntilFinished(f.c().verifySMSCode()), CancellationError);
    EXPECT_TRUE(f.incidents().empty());
    // The exception leaves through the verification, so the busy mark must be released on that
    // path as well.
    EXPECT_FALSE(f.c().isVerifyingSMSCode());
}

// A first sign-in on a computer where nothing was accepted before hands the session to the
// session manager (which writes the refresh credential to the keyring) as soon as the code is
// verified. Holding it back behind the cloud disclosure left it in memory for good: the screen
// of that step is the microphone card, whose action does nothing before the disclosure is
// accepted, so no credential ever reached the keyring and quitting lost the sign-in.
TEST(ProductCoordinatorSignInTest, AFirstSignInOnThisComputerInstallsTheSessionAtOnce)
{
    CoordinatorFixture f;
    f.defaults.removeAll(); // nothing accepted on this computer
    // Makes sure of the premise: the key has no value at all, which is not the same as a stored
    // refusal.
    ASSERT_FALSE(f.defaults.boolean(UserDefaultsCloudDisclosureAcceptanceStore::defaultKey).has_value());
    f.codeSent();
    f.answerVerificationsWith(verifiedSession);
    f.c().setVerificationCode(QStringLiteral("123456"));
    runUntilFinished(f.c().verifySMSCode());

    ASSERT_EQ(f.session->installed.size(), 1u);
    EXPECT_EQ(f.session->installed.front().refreshToken.reveal(), QStringLiteral("refresh"));
    EXPECT_EQ(f.session->installed.front().account.maskedPhone, QStringLiteral("138****5678"));
    EXPECT_EQ(f.c().phase(), ProductPhase::onboarding(ProductOnboardingStep::getStarted));
    EXPECT_EQ(f.c().account()->maskedPhone, QStringLiteral("138****5678"));
    EXPECT_FALSE(f.c().formMessage());

    // The permission operations work straight away: the flow never waits on the disclosure.
    const int requestsBefore = f.permissions->microphoneRequests;
    runUntilFinished(f.c().requestMicrophone());
    EXPECT_EQ(f.permissions->microphoneRequests, requestsBefore + 1);

    // The disclosure action without a pending session changes nothing.
    runUntilFinished(f.c().acceptCloudDisclosure());
    // Still the one installation from the sign-in: accepting the disclosure afterwards does not
    // install the session a second time.
    EXPECT_EQ(f.session->installed.size(), 1u);
    EXPECT_EQ(f.c().phase(), ProductPhase::onboarding(ProductOnboardingStep::getStarted));

    // The same action on a coordinator that has not signed in: with no session to hand over, it
    // must leave the form as it is.
    CoordinatorFixture g;
    g.launchSignedOut();
    runUntilFinished(g.c().acceptCloudDisclosure());
    EXPECT_EQ(g.c().phase(), ProductPhase::signedOut());
    EXPECT_TRUE(g.session->installed.empty());
}

} // namespace
} // namespace vantro::test
