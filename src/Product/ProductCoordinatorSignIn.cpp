// The SMS sign-in form: requesting and verifying codes, the deadlines that limit them,
// installing the verified session, and the messages of failed restores and installations.
#include "Product/ProductDictationControlling.h"
#include "Audio/MicrophoneCalibrationServing.h"
#include "Authentication/AuthenticationServing.h"
#include "Authentication/ProductSessionManaging.h"
#include "Permissions/ProductPermissionServing.h"
#include "Product/OnboardingCompletionStoring.h"
#include "Platform/Secrets/SecretStoreError.h"
#include "Product/CloudDisclosureAcceptanceStoring.h"
#include "Product/ProductCoordinator.h"
#include "Product/ProductPresentation.h"
#include "Support/Attempt.h"
#include "Support/CancellationError.h"
#include "Support/Spawn.h"
#include "Support/WallClock.h"

#include <cmath>

namespace vantro {
namespace {

// The MainlandPhone constructor rejects bad text by throwing. Here that becomes an empty result,
// so a half-typed number is an ordinary case for the callers; exceptions of other types pass
// through.
std::optional<MainlandPhone> parsePhone(const QString& text)
{
    try {
        return MainlandPhone(text);
    } catch (const AuthenticationServiceError&) {
        return std::nullopt;
    }
}

// Same conversion for the typed code. verificationCanRetry relies on the empty result to refuse
// input that is not yet a code.
std::optional<SMSVerificationCode> parseCode(const QString& text)
{
    try {
        return SMSVerificationCode(text);
    } catch (const AuthenticationServiceError&) {
        return std::nullopt;
    }
}

// The credential store could not keep a session because there is no keyring, or it stayed
// locked: no later attempt succeeds until the user repairs it.
bool isKeyringUnavailable(const std::exception_ptr& error)
{
    // An exception_ptr gives no access to its type, so it is rethrown and caught again. It must
    // not be null, as rethrow_exception requires. Other codes of the secret store return false and
    // are treated as failures worth another try.
    try {
        std::rethrow_exception(error);
    } catch (const SecretStoreError& store) {
        return store.code() == SecretStoreError::Code::unavailable
            || store.code() == SecretStoreError::Code::locked;
    } catch (...) {
        return false;
    }
}

// Whole seconds from `now` to `deadline`, rounded up.
qint64 secondsUntil(ProductCoordinator::Date deadline, ProductCoordinator::Date now)
{
    // Adding one second less a nanosecond before the division rounds up: 1.2 s becomes 2, exactly
    // 1 s stays 1. A countdown therefore shows 0 only once the deadline has been reached.
    const auto remaining = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - now).count();
    constexpr qint64 second = 1'000'000'000;
    return remaining <= 0 ? 0 : (remaining + second - 1) / second;
}

} // namespace

// Turns a failure into a fixed text in two languages, without passing on the wording of the
// exception. Anything it does not recognise becomes the general message that the service is
// unavailable.
ProductMessage ProductCoordinator::safeMessage(const std::exception_ptr& error)
{
    std::optional<AuthenticationServiceError> authentication;
    try {
        std::rethrow_exception(error);
    } catch (const AuthenticationServiceError& caught) {
        // Copied out of the handler so the switch below can use it after the exception object is
        // gone. For other types the optional stays empty.
        authentication = caught;
    } catch (...) {
    }
    const ProductMessage unavailable { QStringLiteral("服务暂时不可用，请稍后重试"),
        QStringLiteral("The service is temporarily unavailable. Please try again later.") };
    // Must come before the test for a missing authentication error: a secret store error leaves
    // that optional empty too and would be reported as a service outage.
    if (isKeyringUnavailable(error))
        return { QStringLiteral("系统密钥环缺失或已锁定，无法读取或保存登录状态"),
            QStringLiteral(
                "The system keyring is missing or locked, so the sign-in can't be read or saved.") };
    if (!authentication)
        return unavailable;
    // What the number means depends on the code: attempts left for verificationIncorrect, seconds
    // for the codes that go through retryIn. An error without a value shows 0.
    const QString n = QString::number(authentication->value().value_or(0));
    // Puts the number between the two halves of the sentence: sendCooldown with 30 reads "Codes
    // were sent too often. Try again in 30 seconds."
    const auto retryIn = [&n](const QString& chinese, const QString& english) {
        return ProductMessage { chinese + n + QStringLiteral(" 秒后重试"),
            english + n + QStringLiteral(" seconds.") };
    };
    using Code = AuthenticationServiceError::Code;
    switch (authentication->code()) {
    case Code::verificationIncorrect:
        return { QStringLiteral("验证码错误，还可尝试 ") + n + QStringLiteral(" 次"),
            QStringLiteral("Incorrect code. Attempts left: ") + n };
    case Code::verificationRetryLimited:
        return retryIn(QStringLiteral("验证过于频繁，请在 "),
            QStringLiteral("Too many verification attempts. Try again in "));
    case Code::verificationLocked:
        return retryIn(QStringLiteral("验证码错误次数过多，请在 "),
            QStringLiteral("Too many incorrect codes. Try again in "));
    case Code::sendCooldown:
    case Code::sendQuotaLimited:
        return retryIn(QStringLiteral("发送过于频繁，请在 "),
            QStringLiteral("Codes were sent too often. Try again in "));
    case Code::tooManyRequests:
        return retryIn(
            QStringLiteral("操作过于频繁，请在 "), QStringLiteral("Too many requests. Try again in "));
    case Code::serviceUnavailable:
        return unavailable;
    case Code::invalidPhone:
        return { QStringLiteral("请输入正确的中国大陆手机号"),
            QStringLiteral("Enter a valid mainland China mobile number.") };
    case Code::invalidEnrollmentCredential:
        return { QStringLiteral("注册凭证无效或已过期"),
            QStringLiteral("The enrollment credential is invalid or has expired.") };
    case Code::invalidVerificationCode:
    case Code::verificationCodeInvalidOrExpired:
        return { QStringLiteral("验证码无效或已过期"),
            QStringLiteral("The code is invalid or has expired.") };
    case Code::smsChallengeExpired:
        return { QStringLiteral("短信验证码已过期"), QStringLiteral("The SMS code has expired.") };
    case Code::smsChallengeExhausted:
        return { QStringLiteral("验证码错误次数已用完，请重新获取"),
            QStringLiteral("No attempts left for this code. Please request a new one.") };
    case Code::phoneNotAllowed:
        return { QStringLiteral("此手机号无法使用"), QStringLiteral("This phone number can't be used.") };
    case Code::authenticationRequired:
        return { QStringLiteral("登录已失效，请重新登录"),
            QStringLiteral("Your login has expired. Please log in again.") };
    case Code::sessionReplaced:
        return { QStringLiteral("账号已在其他设备登录，请重新登录"),
            QStringLiteral("Your account logged in on another device. Please log in again.") };
    case Code::sessionReplayed:
        return { QStringLiteral("登录状态异常，请重新登录"),
            QStringLiteral("Your login state is invalid. Please log in again.") };
    case Code::accountDisabled:
        return { QStringLiteral("账号暂时不可用"),
            QStringLiteral("This account is temporarily unavailable.") };
    case Code::protocolViolation:
        return { QStringLiteral("服务响应异常，请稍后重试"),
            QStringLiteral("The service responded unexpectedly. Please try again later.") };
    }
    // The switch has no default label, so compilers that check enum switches can point out a newly
    // added code. This return covers a value that matches none of the cases.
    return unavailable;
}

// Waits are kept as points in time instead of counters, so a late or missed tick does not lengthen
// them.
ProductCoordinator::Date ProductCoordinator::deadline(qint64 seconds) const
{
    return now() + std::chrono::seconds(ProductPresentation::saturatedWaitSeconds(seconds));
}

// The lifetime runs from issuedAt, not from the arrival of the answer. The end is exclusive: with
// a lifetime of 300 seconds the challenge still counts at 299.9 and no longer at 300.
bool ProductCoordinator::challengeIsActive() const
{
    if (!m_activeSMSChallenge)
        return false;
    const qint64 lifetime
        = ProductPresentation::saturatedWaitSeconds(m_activeSMSChallenge->expiresInSeconds());
    return now() < m_activeSMSChallenge->issuedAt() + std::chrono::seconds(lifetime);
}

// Anything below 1 removes the wait. Otherwise the full wait is displayed, with no offset, unlike
// after a successful request, where requestSMSCode sets the offset to 1. Both paths publish, the
// second through refreshLoginTiming.
void ProductCoordinator::setSMSRequestCooldown(qint64 seconds)
{
    if (seconds < 1) {
        m_smsRequestAvailableAt.reset();
        m_smsRequestCountdownDisplayOffset = 0;
        m_resendSecondsRemaining = 0;
        publish();
        return;
    }
    m_smsRequestCountdownDisplayOffset = 0;
    m_smsRequestAvailableAt = deadline(seconds);
    refreshLoginTiming();
}

// This wait holds back verification and not the request for a new code: requestSMSCode does not
// test it, and clears it once a request goes ahead.
void ProductCoordinator::setSMSVerificationRetry(qint64 seconds)
{
    if (seconds < 1) {
        m_smsVerificationRetryAvailableAt.reset();
        m_verificationRetrySecondsRemaining = 0;
        publish();
        return;
    }
    m_smsVerificationRetryAvailableAt = deadline(seconds);
    refreshLoginTiming();
}

// The widest of the three limits: requestSMSCode and verifySMSCode both return early while
// m_isSMSRequestLocked is set.
void ProductCoordinator::setSMSVerificationLock(qint64 seconds)
{
    if (seconds < 1) {
        m_smsVerificationLockedUntil.reset();
        m_isSMSRequestLocked = false;
        publish();
        return;
    }
    m_smsVerificationLockedUntil = deadline(seconds);
    refreshLoginTiming();
}

// Derives the countdowns and flags from the stored deadlines and drops the deadlines that have
// passed. Time-related feedback is updated or removed only if it is of the matching kind, so a
// message about something else survives a tick. The lock goes first because the challenge step
// reads its flag.
void ProductCoordinator::refreshLoginTiming()
{
    const Date current = now();
    using Kind = LoginFeedback::Kind;

    // The lock.
    if (!m_smsVerificationLockedUntil) {
        m_isSMSRequestLocked = false;
    } else if (current < *m_smsVerificationLockedUntil) {
        m_isSMSRequestLocked = true;
        if (m_loginFeedback.kind() == Kind::verificationLocked)
            m_loginFeedback
                = LoginFeedback::verificationLocked(secondsUntil(*m_smsVerificationLockedUntil, current));
    } else {
        m_smsVerificationLockedUntil.reset();
        m_isSMSRequestLocked = false;
        if (m_loginFeedback.kind() == Kind::verificationLocked)
            m_loginFeedback = LoginFeedback::none();
    }

    // The retry of a verification.
    if (!m_smsVerificationRetryAvailableAt) {
        m_verificationRetrySecondsRemaining = 0;
    } else if (current < *m_smsVerificationRetryAvailableAt) {
        m_verificationRetrySecondsRemaining = secondsUntil(*m_smsVerificationRetryAvailableAt, current);
        if (m_loginFeedback.kind() == Kind::verificationRetryLimited)
            m_loginFeedback = LoginFeedback::verificationRetryLimited(m_verificationRetrySecondsRemaining);
    } else {
        m_smsVerificationRetryAvailableAt.reset();
        m_verificationRetrySecondsRemaining = 0;
        if (m_loginFeedback.kind() == Kind::verificationRetryLimited)
            m_loginFeedback = LoginFeedback::none();
    }

    // The challenge.
    if (m_activeSMSChallenge && !challengeIsActive()) {
        // The typed code, the retry wait and the rejected code belong to this challenge and go
        // with it. The wait for the next request has its own deadline and is handled below.
        m_activeSMSChallenge.reset();
        m_verificationCode.clear();
        m_smsVerificationRetryAvailableAt.reset();
        m_verificationRetrySecondsRemaining = 0;
        m_lastRejectedVerificationCode.reset();
        // During a lock no new code can be requested, so the message about the lock is not
        // replaced by one about the expired challenge.
        if (!m_isSMSRequestLocked)
            m_loginFeedback = LoginFeedback::challengeExpired();
    }

    // The next code request.
    if (!m_smsRequestAvailableAt) {
        m_smsRequestCountdownDisplayOffset = 0;
        m_resendSecondsRemaining = 0;
    } else if (current >= *m_smsRequestAvailableAt) {
        m_smsRequestAvailableAt.reset();
        m_smsRequestCountdownDisplayOffset = 0;
        m_resendSecondsRemaining = 0;
        if (m_loginFeedback.kind() == Kind::sendCooldown || m_loginFeedback.kind() == Kind::sendQuotaLimited)
            m_loginFeedback = LoginFeedback::none();
    } else {
        // After a successful request with a 60 s wait the offset is 1, so the display starts at 60
        // - 1 = 59. In the last second 1 - 1 would give 0, which requestSMSCode takes as
        // permission to send; the lower bound of 1 keeps requests closed until the deadline
        // itself.
        m_resendSecondsRemaining = std::max<qint64>(
            1, secondsUntil(*m_smsRequestAvailableAt, current) - m_smsRequestCountdownDisplayOffset);
        if (m_loginFeedback.kind() == Kind::sendCooldown)
            m_loginFeedback = LoginFeedback::sendCooldown(m_resendSecondsRemaining);
        else if (m_loginFeedback.kind() == Kind::sendQuotaLimited)
            m_loginFeedback = LoginFeedback::sendQuotaLimited(m_resendSecondsRemaining);
    }
    publish();
}

// Ticks as long as a countdown or the lock is running and then ends by itself, so a wait set after
// that needs a new run. The time left comes from the deadlines, not from the number of ticks.
QCoro::Task<> ProductCoordinator::runLoginCountdown(std::stop_token token)
{
    while (!token.stop_requested()
        && (m_resendSecondsRemaining >= 1 || m_verificationRetrySecondsRemaining >= 1
            || m_isSMSRequestLocked)) {
        QCoro::Task<> tick = m_d.loginSleep(token);
        co_await tick;
        // A stop can arrive during the sleep, and after it the form must not be touched by this
        // run.
        if (token.stop_requested())
            co_return;
        refreshLoginTiming();
    }
}

// Requires a well-formed code that differs from the one last rejected, so the same wrong code is
// not sent twice and does not use up another attempt.
bool ProductCoordinator::verificationCanRetry() const
{
    if (m_isSMSRequestLocked || m_verificationRetrySecondsRemaining != 0)
        return false;
    const std::optional<SMSVerificationCode> code = parseCode(m_verificationCode);
    return code && (!m_lastRejectedVerificationCode || *code != *m_lastRejectedVerificationCode);
}

// The longer wait decides: 20 s until a resend and 90 s of lock give 90. The lock is measured
// against the clock at the time of the call, the resend wait is as of the last refresh.
qint64 ProductCoordinator::requestCodeWaitSecondsRemaining() const
{
    const qint64 lock = m_smsVerificationLockedUntil ? secondsUntil(*m_smsVerificationLockedUntil, now()) : 0;
    return std::max(m_resendSecondsRemaining, lock);
}

LoginPresentation ProductCoordinator::loginPresentation() const
{
    return ProductPresentation::login(m_phone, m_verificationCode, m_termsAccepted, challengeIsActive(),
        m_loginFeedback, verificationCanRetry(), m_language);
}

// Asked after an await, to see whether an answer still belongs to the form. A phone number that no
// longer parses counts as changed, and so does a challenge that was replaced or dropped.
bool ProductCoordinator::isCurrentSMSVerification(
    const MainlandPhone& phone, const SMSChallenge& challenge) const
{
    const std::optional<MainlandPhone> current = parsePhone(m_phone);
    return current && *current == phone && m_activeSMSChallenge && *m_activeSMSChallenge == challenge;
}

QCoro::Task<> ProductCoordinator::requestSMSCode()
{
    // Brings the limits up to date first, so a wait that has run out since the last tick does not
    // block the press.
    refreshLoginTiming();
    if (m_isRequestingSMSCode || m_resendSecondsRemaining != 0 || m_isSMSRequestLocked)
        co_return;
    setFormMessage(std::nullopt);
    setLoginFeedback(LoginFeedback::none());
    const std::optional<MainlandPhone> phone = parsePhone(m_phone);
    if (!phone) {
        setLoginFeedback(LoginFeedback::invalidPhone());
        co_return;
    }
    // The user signs in themselves: the stored session is not restored behind their back.
    if (m_restoreRetryPending) {
        // A restore already under way cannot be withdrawn by clearing the retry alone. Raising the
        // generation marks it as overtaken, the same check finishAuthenticationInstallation makes
        // after its awaits.
        if (m_isRestoring)
            ++m_accountGeneration;
        cancelRestoreRetry();
    }
    m_isRequestingSMSCode = true;
    // The old challenge goes before the new request is sent, so an old code cannot be verified
    // while the request is in flight.
    m_activeSMSChallenge.reset();
    m_verificationCode.clear();
    m_smsVerificationRetryAvailableAt.reset();
    m_verificationRetrySecondsRemaining = 0;
    m_lastRejectedVerificationCode.reset();
    publish();

    QCoro::Task<Attempt<SMSChallenge>> requesting
        = attempt(m_d.authentication->requestSMSChallenge(*phone, {}));
    const Attempt<SMSChallenge> requested = co_await std::move(requesting);
    const std::optional<MainlandPhone> phoneNow = parsePhone(m_phone);
    // The number was edited while the request was running, so the answer belongs to another
    // number: no challenge is stored and no feedback shown. The busy flag is still released and a
    // cancellation still passed on.
    if (!phoneNow || *phoneNow != *phone) {
        m_isRequestingSMSCode = false;
        publish();
        if (requested.cancelled())
            requested.rethrow();
        co_return;
    }
    if (!requested.failed()) {
        const SMSChallenge& challenge = requested.value();
        m_activeSMSChallenge = challenge;
        const qint64 resend = ProductPresentation::saturatedWaitSeconds(challenge.resendAfterSeconds());
        // Counted from the time of issue, so the time the answer took is included. With a 60 s
        // wait and an answer after 2 s, 58 remain and the offset of 1 shows 57.
        m_smsRequestAvailableAt = challenge.issuedAt() + std::chrono::seconds(resend);
        m_smsRequestCountdownDisplayOffset = 1;
        m_lastRejectedVerificationCode.reset();
        refreshLoginTiming();
        ++m_verificationCodeFocusGeneration;
        m_isRequestingSMSCode = false;
        publish();
        co_return;
    }

    // The busy flag is released before the rethrow. Left set, it would make each later request
    // return at the check near the top.
    if (requested.cancelled()) {
        m_isRequestingSMSCode = false;
        publish();
        requested.rethrow();
    }
    const std::exception_ptr failure = requested.error();
    recordAuthenticationProtocolViolationIfNeeded(failure, DiagnosticStage::sessionInstall);
    m_d.diagnosticLog.recordPresentedFailure(
        AuthenticationDiagnosticLogger::Operation::smsChallengeRequest, failure);
    m_activeSMSChallenge.reset();
    m_verificationCode.clear();
    // The starting value for whatever the switch does not single out, including errors that are
    // not authentication errors.
    LoginFeedback feedback = LoginFeedback::sendUnavailable();
    if (const AuthenticationServiceError* error = requested.error<AuthenticationServiceError>()) {
        using Code = AuthenticationServiceError::Code;
        switch (error->code()) {
        case Code::sendCooldown:
            setSMSRequestCooldown(error->value().value_or(0));
            // setSMSRequestCooldown has already recomputed the remaining seconds, so the message
            // and the countdown show the same number.
            feedback = LoginFeedback::sendCooldown(m_resendSecondsRemaining);
            break;
        case Code::sendQuotaLimited:
        case Code::tooManyRequests:
            setSMSRequestCooldown(error->value().value_or(0));
            feedback = LoginFeedback::sendQuotaLimited(m_resendSecondsRemaining);
            break;
        case Code::serviceUnavailable:
            // A wait is set only if the service named one. Without it the user may try again at
            // once, and the feedback stays at sendUnavailable.
            if (error->value())
                setSMSRequestCooldown(*error->value());
            break;
        case Code::invalidPhone:
            feedback = LoginFeedback::invalidPhone();
            break;
        default:
            break;
        }
    }
    setLoginFeedback(feedback);
    m_isRequestingSMSCode = false;
    publish();
}

// Has two routes. With a verified session still pending it repeats just the installation;
// otherwise it checks the challenge, the phone and the code and runs verifyAndInstall. Locks,
// retry waits and the terms are checked before either route.
QCoro::Task<> ProductCoordinator::verifySMSCode()
{
    if (m_isVerifyingSMSCode)
        co_return;
    refreshLoginTiming();
    if (m_isSMSRequestLocked || m_verificationRetrySecondsRemaining != 0)
        co_return;
    if (!m_termsAccepted) {
        setLoginFeedback(LoginFeedback::termsRequired());
        co_return;
    }
    if (m_pendingSession) {
        // Only the installation of the verified session is retried; no code is sent.
        m_isVerifyingSMSCode = true;
        publish();
        // The session is passed by value, which matters because the installation clears the form,
        // and with it m_pendingSession, before it has finished.
        QCoro::Task<Attempt<void>> installing = attempt(finishAuthenticationInstallation(*m_pendingSession));
        const Attempt<void> installed = co_await std::move(installing);
        if (installed.cancelled()) {
            m_isVerifyingSMSCode = false;
            publish();
            installed.rethrow();
        }
        // A missing or locked keyring gives up the session, since pressing again would not help.
        // After any other failure it stays pending and the next press tries the installation
        // again.
        if (installed.failed() && isKeyringUnavailable(installed.error()))
            abandonUnstorableSession();
        else
            setLoginFeedback(
                installed.failed() ? LoginFeedback::serviceUnavailable() : LoginFeedback::none());
        m_isVerifyingSMSCode = false;
        publish();
        co_return;
    }
    if (!m_activeSMSChallenge) {
        setLoginFeedback(LoginFeedback::challengeExpired());
        co_return;
    }
    // refreshLoginTiming has just removed an expired challenge, but the clock is read anew here,
    // so this catches one that ran out in between.
    if (!challengeIsActive()) {
        m_activeSMSChallenge.reset();
        m_verificationCode.clear();
        m_smsVerificationRetryAvailableAt.reset();
        m_verificationRetrySecondsRemaining = 0;
        m_lastRejectedVerificationCode.reset();
        setLoginFeedback(LoginFeedback::challengeExpired());
        co_return;
    }
    const std::optional<MainlandPhone> phone = parsePhone(m_phone);
    const std::optional<SMSVerificationCode> code = parseCode(m_verificationCode);
    if (!phone || !code) {
        setLoginFeedback(LoginFeedback::verificationInvalid());
        co_return;
    }
    // Returns without new feedback, so the message about the rejected code stays until the user
    // changes the code.
    if (!verificationCanRetry())
        co_return;
    if (m_restoreRetryPending) {
        if (m_isRestoring)
            ++m_accountGeneration;
        cancelRestoreRetry();
    }
    setFormMessage(std::nullopt);
    setLoginFeedback(LoginFeedback::none());
    m_isVerifyingSMSCode = true;
    publish();

    // A copy, because the member can be reset or replaced during the await. It also serves
    // afterwards to tell whether the form still shows the same verification.
    const SMSChallenge challenge = *m_activeSMSChallenge;
    QCoro::Task<Attempt<void>> verifying = attempt(verifyAndInstall(challenge, *code, *phone));
    const Attempt<void> verified = co_await std::move(verifying);
    if (!verified.failed() || verified.cancelled()) {
        m_isVerifyingSMSCode = false;
        publish();
        verified.rethrow();
        co_return;
    }
    const std::exception_ptr failure = verified.error();
    // A pending session means the code was accepted and the installation failed. That must be
    // reported even if the form has changed, so this exit does not apply to it.
    if (!isCurrentSMSVerification(*phone, challenge) && !m_pendingSession) {
        // The form changed meanwhile: no feedback, no incident.
        m_isVerifyingSMSCode = false;
        publish();
        co_return;
    }
    recordAuthenticationProtocolViolationIfNeeded(failure, DiagnosticStage::sessionInstall);
    if (m_pendingSession && isKeyringUnavailable(failure)) {
        abandonUnstorableSession();
        m_isVerifyingSMSCode = false;
        publish();
        co_return;
    }
    LoginFeedback feedback = LoginFeedback::serviceUnavailable();
    // For the codes that end the challenge itself. It leaves the wait for the next request alone,
    // so a new code is still subject to that limit.
    const auto clearChallenge = [this] {
        m_activeSMSChallenge.reset();
        m_verificationCode.clear();
        m_smsVerificationRetryAvailableAt.reset();
        m_verificationRetrySecondsRemaining = 0;
        m_lastRejectedVerificationCode.reset();
    };
    if (const AuthenticationServiceError* error = verified.error<AuthenticationServiceError>()) {
        using Code = AuthenticationServiceError::Code;
        const qint64 value = error->value().value_or(0);
        switch (error->code()) {
        case Code::verificationIncorrect:
            // The challenge stays active and the code is remembered, so verificationCanRetry holds
            // back the next press until the user enters a different one.
            m_lastRejectedVerificationCode = code;
            feedback = LoginFeedback::verificationIncorrect(value);
            break;
        case Code::verificationRetryLimited:
            // The setter runs before the feedback is built, because the feedback reads the
            // remaining seconds that the setter computes.
            setSMSVerificationRetry(value);
            feedback = LoginFeedback::verificationRetryLimited(m_verificationRetrySecondsRemaining);
            break;
        case Code::verificationLocked:
        case Code::tooManyRequests:
            // tooManyRequests is handled like a lock here, which stops new code requests as well
            // as verification.
            setSMSVerificationLock(value);
            feedback = LoginFeedback::verificationLocked(ProductPresentation::saturatedWaitSeconds(value));
            break;
        case Code::invalidVerificationCode:
        case Code::verificationCodeInvalidOrExpired:
            m_lastRejectedVerificationCode = code;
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
        // Other codes leave the challenge and the typed code in place, so the user can press again
        // with the same input.
        default:
            break;
        }
    }
    setLoginFeedback(feedback);
    m_isVerifyingSMSCode = false;
    publish();
}

// The arguments are taken by value, so they stay valid across the awaits even if the form replaces
// its own copies. Failures leave through the exception, which verifySMSCode turns into feedback.
QCoro::Task<> ProductCoordinator::verifyAndInstall(
    SMSChallenge challenge, SMSVerificationCode code, MainlandPhone phone)
{
    QCoro::Task<AuthenticatedSession> verify = m_d.authentication->verifySMSChallenge(challenge, code, {});
    AuthenticatedSession session = co_await verify;
    if (!isCurrentSMSVerification(phone, challenge))
        co_return;
    // The masked number comes from the phone that was verified. It is filled in before the session
    // is stored and installed, so the pending session and the installed account both carry it.
    session.account.maskedPhone = phone.maskedDisplayPhone();
    // Stored before the installation starts: if that fails, the next press finds the session here
    // and does not need the code, which has already been used, a second time.
    m_pendingSession = session;
    // Installed at once, whatever this computer has accepted before: the agreement the form
    // asked for covers the cloud service, and a session held back in memory would reach no
    // credential store (no screen of the flow offers an acceptance that could release it)
    // and end with the process.
    QCoro::Task<> install = finishAuthenticationInstallation(session);
    co_await install;
}

void ProductCoordinator::abandonUnstorableSession()
{
    // Without a keyring the verified session cannot outlive this process, and retrying the
    // installation cannot succeed until the user repairs the keyring: the session the server
    // opened for it is ended rather than left open, and the form asks for a new code.
    const std::optional<AuthenticatedSession> session = std::exchange(m_pendingSession, std::nullopt);
    m_activeSMSChallenge.reset();
    m_verificationCode.clear();
    m_smsVerificationRetryAvailableAt.reset();
    m_verificationRetrySecondsRemaining = 0;
    m_lastRejectedVerificationCode.reset();
    setLoginFeedback(LoginFeedback::keyringUnavailable());
    if (!session)
        return;
    // Best effort and not awaited: the form answers at once, whatever the service does.
    spawn([authentication = m_d.authentication, token = session->accessToken](
              std::stop_token stop) -> QCoro::Task<> {
        try {
            co_await authentication->logout(token, stop);
        } catch (...) {
        }
    });
}

// Clears the challenge together with all three deadlines and the values derived from them. The
// typed code, the rejected code and the feedback are left to the caller, and so is publishing.
void ProductCoordinator::resetSMSChallengeState()
{
    m_activeSMSChallenge.reset();
    m_smsRequestAvailableAt.reset();
    m_smsRequestCountdownDisplayOffset = 0;
    m_smsVerificationRetryAvailableAt.reset();
    m_verificationRetrySecondsRemaining = 0;
    m_smsVerificationLockedUntil.reset();
    m_resendSecondsRemaining = 0;
    m_isSMSRequestLocked = false;
}

// Empties the form after a successful installation. The phone number, the accepted terms and the
// feedback are not touched. Publishing comes last, so observers see the whole change at once.
void ProductCoordinator::clearSignInForm()
{
    m_verificationCode.clear();
    resetSMSChallengeState();
    m_lastRejectedVerificationCode.reset();
    m_pendingSession.reset();
    publish();
}

// Stores the session, then fills in the account, the permissions, the calibration state and the
// onboarding record, and finally lets the flow choose its step. A failed store is rethrown to the
// caller before the form or the account has been changed.
QCoro::Task<> ProductCoordinator::finishAuthenticationInstallation(AuthenticatedSession session)
{
    // Raising the generation marks older account work as overtaken. The value is kept to notice,
    // after the awaits, whether newer work has overtaken this installation in turn.
    const std::uint64_t generation = ++m_accountGeneration;
    cancelRestoreRetry();
    const AccountSummary account = session.account;
    QCoro::Task<Attempt<void>> installing = attempt(m_d.session->install(session));
    const Attempt<void> installed = co_await std::move(installing);
    if (installed.failed()) {
        recordLocalStateFailureIfNeeded(
            installed.error(), DiagnosticStage::sessionInstall, DiagnosticCode::localStateWriteFailed);
        installed.rethrow();
    }
    // Newer account work has taken over during the store, so this session must not replace the
    // account or clear the form.
    if (m_accountGeneration != generation)
        co_return;
    if (m_d.reloadDictationPreferences)
        m_d.reloadDictationPreferences();
    // Comes after the successful store, because it drops the pending session that a retry would
    // need.
    clearSignInForm();
    setAccount(account);
    // Set before advancePastPermissions runs below, and needed for later steps too:
    // requestMicrophone and calibrateMicrophone return at once without it.
    m_cloudDisclosureAccepted = true;
    QCoro::Task<ProductPermissionSnapshot> permissions = m_d.permissions->snapshot();
    setPermissionSnapshot(co_await permissions);
    QCoro::Task<MicrophoneCalibrationPhase> calibration = m_d.microphoneCalibration->status();
    setMicrophoneCalibrationPhase(co_await calibration);
    // The result is not used; what counts is the account afterwards. The identity is resolved
    // before the completion record is looked up, because that lookup takes the account.
    QCoro::Task<bool> identity = resolveAccountIdentityIfNeeded();
    co_await identity;
    // Several awaits have passed since the last check, so the account may have been replaced or
    // removed, and the next line dereferences it.
    if (m_accountGeneration != generation || !m_account)
        co_return;
    m_onboardingCompleted = m_d.onboardingCompletionStore->isCompleted(*m_account);
    // Runs last, when the permissions, the calibration state and the completion flag all describe
    // the new account.
    advancePastPermissions();
}

} // namespace vantro
