/*
 * Turns the service's answers and the user's input into form state, keeping waits as absolute
 * wall-clock deadlines and deriving the displayed seconds from them. A new deadline goes through
 * `refreshTiming`, which recomputes the countdowns, drops an expired challenge and publishes;
 * `runCountdown` repeats that on each tick. The two failure methods set a deadline first and the
 * feedback last, because the refresh may itself rewrite the feedback. `clearChallenge`,
 * `resetChallengeState` and `takePendingSession` change state without publishing, so their callers
 * must announce it.
 */
#include "Product/SMSSignInForm.h"

#include "Authentication/AuthenticationServiceError.h"
#include "Product/ProductPresentation.h"
#include "Support/Attempt.h"
#include "Support/WallClock.h"

#include <algorithm>

namespace vantro {
namespace {

// Whole seconds from `now` to `deadline`, rounded up.
qint64 secondsUntil(SMSSignInForm::Date deadline, SMSSignInForm::Date now)
{
    const auto remaining = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - now).count();
    constexpr qint64 second = 1'000'000'000;
    // Rounding up keeps the result at 1 or more until the deadline is reached: 1.2 seconds left
    // gives 2, and a single nanosecond gives 1.
    return remaining <= 0 ? 0 : (remaining + second - 1) / second;
}

} // namespace

SMSSignInForm::SMSSignInForm(std::shared_ptr<WallClock> wallClock, std::function<void()> publish)
    : m_wallClock(std::move(wallClock))
    , m_publish(std::move(publish))
{
}

SMSSignInForm::Date SMSSignInForm::now() const
{
    return m_wallClock->now();
}

SMSSignInForm::Date SMSSignInForm::deadline(qint64 seconds) const
{
    return now() + std::chrono::seconds(ProductPresentation::saturatedWaitSeconds(seconds));
}

// --- what the user entered ----------------------------------------------------------------

bool SMSSignInForm::setPhone(const QString& phone)
{
    // An unchanged number is not published. A changed one leaves the challenge in place, so
    // dropping it is up to the caller, who learns of the change from the answer.
    if (phone == m_phone)
        return false;
    m_phone = phone;
    publish();
    return true;
}

void SMSSignInForm::setVerificationCode(const QString& code)
{
    // Compared before the assignment, which would otherwise make both sides equal.
    const bool different = code != m_verificationCode;
    m_verificationCode = code;
    publish();
    if (!different || !m_lastRejectedCode)
        return;
    const std::optional<SMSVerificationCode> parsed = parsedCode();
    // A code that does not parse changes nothing.
    if (!parsed || *parsed == *m_lastRejectedCode)
        return;
    // The rejection goes before the feedback, so the publish in `setFeedback` already shows a form
    // that can retry. Feedback of another kind, such as a lock, stays.
    m_lastRejectedCode.reset();
    if (m_feedback.kind() == LoginFeedback::Kind::verificationIncorrect
        || m_feedback.kind() == LoginFeedback::Kind::verificationInvalid)
        setFeedback(LoginFeedback::none());
}

void SMSSignInForm::setTermsAccepted(bool accepted)
{
    m_termsAccepted = accepted;
    publish();
}

void SMSSignInForm::setFeedback(LoginFeedback feedback)
{
    m_feedback = feedback;
    publish();
}

void SMSSignInForm::setVerifying(bool verifying)
{
    m_isVerifying = verifying;
    publish();
}

void SMSSignInForm::setRequesting(bool requesting)
{
    m_isRequesting = requesting;
    publish();
}

std::optional<AuthenticatedSession> SMSSignInForm::takePendingSession()
{
    // The exchange leaves the member empty. Moving from it alone would leave an optional that
    // still claims to hold a session.
    return std::exchange(m_pendingSession, std::nullopt);
}

std::optional<MainlandPhone> SMSSignInForm::parsedPhone() const
{
    return MainlandPhone::parse(m_phone);
}

std::optional<SMSVerificationCode> SMSSignInForm::parsedCode() const
{
    return SMSVerificationCode::parse(m_verificationCode);
}

// --- what the form reads ------------------------------------------------------------------

bool SMSSignInForm::challengeIsActive() const
{
    if (!m_activeChallenge)
        return false;
    // The lifetime counts from when the challenge was issued, not from when it arrived, and the
    // last instant is excluded: with 300 seconds, the challenge is inactive at exactly 300.
    const qint64 lifetime = ProductPresentation::saturatedWaitSeconds(m_activeChallenge->expiresInSeconds());
    return now() < m_activeChallenge->issuedAt() + std::chrono::seconds(lifetime);
}

bool SMSSignInForm::verificationCanRetry() const
{
    // Both values date from the last refresh, so a lock or wait that has run out still blocks here
    // until `refreshTiming` runs.
    if (m_isRequestLocked || m_verificationRetrySecondsRemaining != 0)
        return false;
    const std::optional<SMSVerificationCode> code = parsedCode();
    // Sending the rejected code again is refused; an entry that does not parse is refused as well.
    return code && (!m_lastRejectedCode || *code != *m_lastRejectedCode);
}

qint64 SMSSignInForm::requestCodeWaitSecondsRemaining() const
{
    // The lock is measured now, while the resend wait is the value of the last refresh. The longer
    // one counts: 20 seconds of resend wait and 45 of lock give 45.
    const qint64 lock = m_verificationLockedUntil ? secondsUntil(*m_verificationLockedUntil, now()) : 0;
    return std::max(m_resendSecondsRemaining, lock);
}

bool SMSSignInForm::isCurrentVerification(const MainlandPhone& phone, const SMSChallenge& challenge) const
{
    const std::optional<MainlandPhone> current = parsedPhone();
    // The entered code is not compared, so editing it during a verification does not make the
    // answer stale. A changed number or a replaced or cleared challenge does.
    return current && *current == phone && m_activeChallenge && *m_activeChallenge == challenge;
}

LoginPresentation SMSSignInForm::presentation(VantroLanguage language) const
{
    return ProductPresentation::login(m_phone, m_verificationCode, m_termsAccepted, challengeIsActive(),
        m_feedback, verificationCanRetry(), language, m_pendingSession.has_value());
}

// --- deadlines ----------------------------------------------------------------------------

void SMSSignInForm::setRequestCooldown(qint64 seconds)
{
    if (seconds < 1) {
        m_requestAvailableAt.reset();
        m_requestCountdownDisplayOffset = 0;
        m_resendSecondsRemaining = 0;
        publish();
        return;
    }
    // A wait set here shows its full length; only a challenge's resend countdown runs one second
    // lower. The offset must be set before the refresh, which subtracts it.
    m_requestCountdownDisplayOffset = 0;
    m_requestAvailableAt = deadline(seconds);
    refreshTiming();
}

void SMSSignInForm::setVerificationRetry(qint64 seconds)
{
    if (seconds < 1) {
        m_verificationRetryAvailableAt.reset();
        m_verificationRetrySecondsRemaining = 0;
        publish();
        return;
    }
    m_verificationRetryAvailableAt = deadline(seconds);
    refreshTiming();
}

void SMSSignInForm::setVerificationLock(qint64 seconds)
{
    if (seconds < 1) {
        m_verificationLockedUntil.reset();
        m_isRequestLocked = false;
        publish();
        return;
    }
    // The locked flag is not set here: `refreshLock` derives it from the deadline during the
    // refresh.
    m_verificationLockedUntil = deadline(seconds);
    refreshTiming();
}

void SMSSignInForm::refreshLock(Date current)
{
    if (!m_verificationLockedUntil) {
        m_isRequestLocked = false;
    } else if (current < *m_verificationLockedUntil) {
        m_isRequestLocked = true;
        // Only feedback that shows this wait is rewritten, so a message about something else
        // survives the tick. The assignment is direct because `refreshTiming` publishes once at
        // the end.
        if (m_feedback.kind() == LoginFeedback::Kind::verificationLocked)
            m_feedback = LoginFeedback::verificationLocked(secondsUntil(*m_verificationLockedUntil, current));
    } else {
        m_verificationLockedUntil.reset();
        m_isRequestLocked = false;
        if (m_feedback.kind() == LoginFeedback::Kind::verificationLocked)
            m_feedback = LoginFeedback::none();
    }
}

void SMSSignInForm::refreshVerificationRetry(Date current)
{
    if (!m_verificationRetryAvailableAt) {
        m_verificationRetrySecondsRemaining = 0;
    } else if (current < *m_verificationRetryAvailableAt) {
        m_verificationRetrySecondsRemaining = secondsUntil(*m_verificationRetryAvailableAt, current);
        if (m_feedback.kind() == LoginFeedback::Kind::verificationRetryLimited)
            m_feedback = LoginFeedback::verificationRetryLimited(m_verificationRetrySecondsRemaining);
    } else {
        m_verificationRetryAvailableAt.reset();
        m_verificationRetrySecondsRemaining = 0;
        if (m_feedback.kind() == LoginFeedback::Kind::verificationRetryLimited)
            m_feedback = LoginFeedback::none();
    }
}

void SMSSignInForm::refreshRequestCooldown(Date current)
{
    using Kind = LoginFeedback::Kind;
    if (!m_requestAvailableAt) {
        m_requestCountdownDisplayOffset = 0;
        m_resendSecondsRemaining = 0;
    } else if (current >= *m_requestAvailableAt) {
        m_requestAvailableAt.reset();
        m_requestCountdownDisplayOffset = 0;
        m_resendSecondsRemaining = 0;
        if (m_feedback.kind() == Kind::sendCooldown || m_feedback.kind() == Kind::sendQuotaLimited)
            m_feedback = LoginFeedback::none();
    } else {
        // With an offset of 1, 59.5 seconds left round up to 60 and show 59. In the last second
        // the result would be 0, which could end `runCountdown` before the deadline is cleared, so
        // it is held at 1.
        m_resendSecondsRemaining = std::max<qint64>(
            1, secondsUntil(*m_requestAvailableAt, current) - m_requestCountdownDisplayOffset);
        if (m_feedback.kind() == Kind::sendCooldown)
            m_feedback = LoginFeedback::sendCooldown(m_resendSecondsRemaining);
        else if (m_feedback.kind() == Kind::sendQuotaLimited)
            m_feedback = LoginFeedback::sendQuotaLimited(m_resendSecondsRemaining);
    }
}

void SMSSignInForm::refreshTiming()
{
    // One reading serves the three countdowns, so they agree on the moment they describe.
    const Date current = now();
    // The lock comes first because the expiry branch below reads its flag: while locked, the lock
    // feedback must not give way to the expired one.
    refreshLock(current);
    refreshVerificationRetry(current);
    if (m_activeChallenge && !challengeIsActive()) {
        clearChallenge();
        // A verified session waiting to be kept needs no code: its feedback (what to do about
        // the keyring) stays, and Log In still retries it.
        if (!m_isRequestLocked && !m_pendingSession)
            m_feedback = LoginFeedback::challengeExpired();
    }
    refreshRequestCooldown(current);
    publish();
}

QCoro::Task<> SMSSignInForm::runCountdown(const Sleep& sleep, std::stop_token token)
{
    // The loop ends once no countdown is left, so a deadline set after that needs a new run.
    // `sleep` is held by reference and must outlive the coroutine.
    while (!token.stop_requested()
        && (m_resendSecondsRemaining >= 1 || m_verificationRetrySecondsRemaining >= 1 || m_isRequestLocked)) {
        QCoro::Task<> tick = sleep(token);
        co_await tick;
        // A stop may arrive during the tick; a stopped countdown must not touch the form again.
        if (token.stop_requested())
            co_return;
        refreshTiming();
    }
}

// --- the challenge ------------------------------------------------------------------------

void SMSSignInForm::beginRequest()
{
    m_isRequesting = true;
    // Without a challenge, `isCurrentVerification` turns false, so a verification still under way
    // no longer matches the form. The requesting flag stays set until the caller resets it with
    // `setRequesting`; accepting a challenge or presenting a failure does not.
    clearChallenge();
    publish();
}

void SMSSignInForm::acceptChallenge(const SMSChallenge& challenge)
{
    m_activeChallenge = challenge;
    const qint64 resend = ProductPresentation::saturatedWaitSeconds(challenge.resendAfterSeconds());
    // Like the lifetime, the resend wait counts from the issue time, so a slow answer shortens
    // what is left of it.
    m_requestAvailableAt = challenge.issuedAt() + std::chrono::seconds(resend);
    m_requestCountdownDisplayOffset = 1;
    // A code rejected for the previous challenge says nothing about this one.
    m_lastRejectedCode.reset();
    // A challenge that arrives already past its lifetime is dropped again by this refresh.
    refreshTiming();
    ++m_focusGeneration;
}

void SMSSignInForm::presentRequestFailure(const std::exception_ptr& failure)
{
    m_activeChallenge.reset();
    m_verificationCode.clear();
    // Stays in force for failures that are not service errors and for codes not handled below.
    LoginFeedback feedback = LoginFeedback::sendUnavailable();
    if (const auto* error = exceptionAs<AuthenticationServiceError>(failure)) {
        using Code = AuthenticationServiceError::Code;
        switch (error->code()) {
        case Code::sendCooldown:
            // Must run before the feedback is built, which reads the seconds it computes. An error
            // without a value counts as 0 and clears the cooldown.
            setRequestCooldown(error->value().value_or(0));
            feedback = LoginFeedback::sendCooldown(m_resendSecondsRemaining);
            break;
        case Code::sendQuotaLimited:
        case Code::tooManyRequests:
            setRequestCooldown(error->value().value_or(0));
            feedback = LoginFeedback::sendQuotaLimited(m_resendSecondsRemaining);
            break;
        case Code::serviceUnavailable:
            // Without a value, a cooldown already running is left alone, unlike in the cases
            // above.
            if (error->value())
                setRequestCooldown(*error->value());
            break;
        case Code::invalidPhone:
            feedback = LoginFeedback::invalidPhone();
            break;
        default:
            break;
        }
    }
    setFeedback(feedback);
}

void SMSSignInForm::presentVerificationFailure(
    const std::exception_ptr& failure, const SMSVerificationCode& code)
{
    // The fallback for other exceptions and unlisted codes; the challenge and the code then stay,
    // so the user can try again.
    LoginFeedback feedback = LoginFeedback::serviceUnavailable();
    if (const auto* error = exceptionAs<AuthenticationServiceError>(failure)) {
        using Code = AuthenticationServiceError::Code;
        const qint64 value = error->value().value_or(0);
        switch (error->code()) {
        case Code::verificationIncorrect:
            // Remembering the code makes `verificationCanRetry` refuse it until a different valid
            // one is entered.
            m_lastRejectedCode = code;
            feedback = LoginFeedback::verificationIncorrect(value);
            break;
        case Code::verificationRetryLimited:
            setVerificationRetry(value);
            feedback = LoginFeedback::verificationRetryLimited(m_verificationRetrySecondsRemaining);
            break;
        case Code::verificationLocked:
        // Too many requests locks the form here, whereas for a code request it only starts the
        // cooldown.
        case Code::tooManyRequests:
            setVerificationLock(value);
            feedback = LoginFeedback::verificationLocked(ProductPresentation::saturatedWaitSeconds(value));
            break;
        case Code::invalidVerificationCode:
        case Code::verificationCodeInvalidOrExpired:
            m_lastRejectedCode = code;
            feedback = LoginFeedback::verificationInvalid();
            break;
        case Code::smsChallengeExpired:
            clearChallenge();
            feedback = LoginFeedback::challengeExpired();
            break;
        case Code::smsChallengeExhausted:
            clearChallenge();
            feedback = LoginFeedback::challengeExhausted();
            break;
        default:
            break;
        }
    }
    setFeedback(feedback);
}

void SMSSignInForm::clearChallenge()
{
    // The request cooldown and the lock are kept: they limit the user beyond a single challenge.
    m_activeChallenge.reset();
    m_verificationCode.clear();
    m_verificationRetryAvailableAt.reset();
    m_verificationRetrySecondsRemaining = 0;
    m_lastRejectedCode.reset();
}

void SMSSignInForm::expireChallenge()
{
    clearChallenge();
    setFeedback(LoginFeedback::challengeExpired());
}

void SMSSignInForm::resetChallengeState()
{
    // Goes further than `clearChallenge` by dropping the cooldown and the lock, but keeps the
    // entered code and the last rejected one for the caller to handle.
    m_activeChallenge.reset();
    m_requestAvailableAt.reset();
    m_requestCountdownDisplayOffset = 0;
    m_verificationRetryAvailableAt.reset();
    m_verificationRetrySecondsRemaining = 0;
    m_verificationLockedUntil.reset();
    m_resendSecondsRemaining = 0;
    m_isRequestLocked = false;
}

void SMSSignInForm::clear()
{
    m_verificationCode.clear();
    resetChallengeState();
    m_lastRejectedCode.reset();
    m_pendingSession.reset();
    // Published once, after the whole state is gone; the feedback is left as it was.
    publish();
}

void SMSSignInForm::invalidate()
{
    // Comes first so that the publish inside `setVerificationCode` no longer shows the old
    // challenge or its countdowns.
    resetChallengeState();
    setVerificationCode(QString());
    m_lastRejectedCode.reset();
    setFeedback(LoginFeedback::none());
    m_pendingSession.reset();
}

} // namespace vantro
