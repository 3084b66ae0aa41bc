/*
 * Turns a caught failure into the Chinese and English text shown to the user. forFailure() tests
 * for a keyring problem first, then hands an authentication service error to forServiceError(),
 * which picks the text by code and puts in the number the error carries. What matches neither gets
 * the general "temporarily unavailable" text. The two keyring tests can also be called alone, to
 * tell a broken keyring from one the user has not made.
 */
#include "Product/AuthenticationFailureMessage.h"

#include "Authentication/AuthenticationServiceError.h"
#include "Platform/Secrets/SecretStoreError.h"
#include "Support/Attempt.h"

namespace vantro {
namespace {

// Shared by the serviceUnavailable code and by both fallbacks, so the wording stays the same for
// each.
ProductMessage serviceUnavailable()
{
    return { QStringLiteral("服务暂时不可用，请稍后重试"),
        QStringLiteral("The service is temporarily unavailable. Please try again later.") };
}

} // namespace

// An error of another type makes exceptionAs() yield null and the answer false. The codes tested
// here and in isKeyringNeeded() do not overlap, so at most one of the two is true for an error.
bool AuthenticationFailureMessage::isKeyringUnavailable(const std::exception_ptr& error)
{
    const SecretStoreError* store = exceptionAs<SecretStoreError>(error);
    return store
        && (store->code() == SecretStoreError::Code::unavailable
            || store->code() == SecretStoreError::Code::locked);
}

bool AuthenticationFailureMessage::isKeyringNeeded(const std::exception_ptr& error)
{
    const SecretStoreError* store = exceptionAs<SecretStoreError>(error);
    return store && store->code() == SecretStoreError::Code::noKeyring;
}

// A noKeyring error is not caught by the first test and gets the general text, so a caller that
// wants to treat it differently must ask isKeyringNeeded() itself.
ProductMessage AuthenticationFailureMessage::forFailure(const std::exception_ptr& error)
{
    if (isKeyringUnavailable(error))
        return { QStringLiteral("系统密钥环缺失或已锁定，无法读取或保存登录状态"),
            QStringLiteral(
                "The system keyring is missing or locked, so the sign-in can't be read or saved.") };
    if (const AuthenticationServiceError* authentication = exceptionAs<AuthenticationServiceError>(error))
        return forServiceError(*authentication);
    return serviceUnavailable();
}

ProductMessage AuthenticationFailureMessage::forServiceError(const AuthenticationServiceError& error)
{
    // The number means attempts for verificationIncorrect and seconds for the codes that use
    // retryIn(); the other codes ignore it. An error without a value shows 0.
    const QString n = QString::number(error.value().value_or(0));
    // Appends the number and the closing words to each opening, which must therefore end in a
    // space. A value of 30 with tooManyRequests gives "Too many requests. Try again in 30
    // seconds."
    const auto retryIn = [&n](const QString& chinese, const QString& english) {
        return ProductMessage { chinese + n + QStringLiteral(" 秒后重试"),
            english + n + QStringLiteral(" seconds.") };
    };
    using Code = AuthenticationServiceError::Code;
    // Each case returns and there is no default, so a compiler that checks enum switches can point
    // out a new code without a text. A value outside the listed codes falls through to the general
    // message at the end.
    switch (error.code()) {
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
        return serviceUnavailable();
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
    // The user sees only a general text here; AuthenticationIncidentReporter is what records this
    // code for diagnosis.
    case Code::protocolViolation:
        return { QStringLiteral("服务响应异常，请稍后重试"),
            QStringLiteral("The service responded unexpectedly. Please try again later.") };
    }
    return serviceUnavailable();
}

} // namespace vantro
