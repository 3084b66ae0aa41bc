// The look of the sign-in form and its toasts.
#include "Authentication/AuthenticationServiceError.h"
#include "Authentication/MainlandPhone.h"
#include "Authentication/SMSVerificationCode.h"
#include "Product/ProductPresentation.h"

namespace vantro {
namespace {

QString text(VantroLanguage language, const char16_t* chinese, const char16_t* english)
{
    return vantroText(language, QString::fromUtf16(chinese), QString::fromUtf16(english));
}

bool parsesAsPhone(const QString& phone)
{
    try {
        MainlandPhone parsed(phone);
        return true;
    } catch (const AuthenticationServiceError&) {
        return false;
    }
}

bool parsesAsCode(const QString& code)
{
    try {
        SMSVerificationCode parsed(code);
        return true;
    } catch (const AuthenticationServiceError&) {
        return false;
    }
}

// Any character with a Unicode numeric property, ASCII digits included.
bool containsNumber(const QString& value)
{
    const QList<uint> codePoints = value.toUcs4();
    for (const uint codePoint : codePoints) {
        if (QChar::isNumber(static_cast<char32_t>(codePoint)))
            return true;
    }
    return false;
}

LoginPresentation toast(LoginVisualState visualState, QString message, LoginToastPlacement placement,
    std::optional<double> pillWidth, bool canVerify)
{
    LoginPresentation presentation;
    presentation.visualState = visualState;
    presentation.toastMessage = std::move(message);
    presentation.toastPlacement = placement;
    presentation.smsPillWidth = pillWidth;
    presentation.canVerify = canVerify;
    return presentation;
}

double width(VantroLanguage language, double chinese, double english)
{
    return language == VantroLanguage::english ? english : chinese;
}

} // namespace

LoginPresentation ProductPresentation::login(const QString& phone, const QString& verificationCode,
    bool termsAccepted, bool challengeIsActive, const LoginFeedback& feedback, bool verificationCanRetry,
    VantroLanguage language)
{
    const bool base = parsesAsPhone(phone) && parsesAsCode(verificationCode) && challengeIsActive
        && termsAccepted && verificationCanRetry;
    const auto duration = [&] { return retryDuration(feedback.value(), language); };
    using Kind = LoginFeedback::Kind;
    using Placement = LoginToastPlacement;
    using Visual = LoginVisualState;
    switch (feedback.kind()) {
    case Kind::none:
        break;
    case Kind::termsRequired:
        return toast(Visual::serviceUnavailable,
            text(language, u"请先阅读并同意服务条款与隐私说明",
                u"Please agree to the Terms of Service and Privacy Policy"),
            Placement::bottomCompact, std::nullopt, base);
    case Kind::invalidPhone:
        return toast(Visual::serviceUnavailable,
            text(language, u"请输入正确的中国大陆手机号", u"Enter a valid mainland China mobile number"),
            Placement::bottomCompact, std::nullopt, base);
    case Kind::serviceUnavailable:
        return toast(Visual::serviceUnavailable,
            text(language, u"服务暂时不可用，请稍后重试", u"Service unavailable. Try again later"),
            Placement::bottomCompact, std::nullopt, base);
    case Kind::verificationInvalid: {
        LoginPresentation presentation;
        presentation.visualState = Visual::invalidCredential;
        presentation.canVerify = base;
        return presentation;
    }
    case Kind::verificationIncorrect: {
        const QString n = QString::number(feedback.value());
        const QString english = feedback.value() == 1
            ? QStringLiteral("Incorrect code. 1 attempt remaining")
            : QStringLiteral("Incorrect code. ") + n + QStringLiteral(" attempts remaining");
        return toast(Visual::invalidCredential,
            vantroText(
                language, QStringLiteral("验证码错误，还可尝试 ") + n + QStringLiteral(" 次"), english),
            Placement::topSMS, width(language, 316, 420), false);
    }
    case Kind::verificationRetryLimited:
        return toast(Visual::verificationRetryLimited,
            vantroText(language, QStringLiteral("操作太快，请 ") + duration() + QStringLiteral("后重试"),
                QStringLiteral("Please wait ") + duration() + QStringLiteral(" and try again")),
            Placement::topSMS, width(language, 286, 360), false);
    case Kind::verificationLocked:
        return toast(Visual::verificationLocked,
            vantroText(language,
                QStringLiteral("验证码错误次数过多，请 ") + duration() + QStringLiteral("后重试"),
                QStringLiteral("Too many incorrect codes. Try again in ") + duration()),
            Placement::topSMS, width(language, 420, 485), false);
    case Kind::challengeExpired:
        return toast(Visual::challengeExpired,
            text(language, u"短信验证码已过期，请重新获取", u"Verification code expired. Get a new code"),
            Placement::topSMS, width(language, 286, 430), false);
    case Kind::challengeExhausted:
        return toast(Visual::challengeExhausted,
            text(language, u"本次验证码已失效，请重新获取", u"This code is no longer valid. Get a new code"),
            Placement::topSMS, width(language, 330, 485), false);
    case Kind::sendCooldown:
        return toast(Visual::sendCooldown,
            vantroText(language, QStringLiteral("请 ") + duration() + QStringLiteral("后重新获取验证码"),
                QStringLiteral("Get another code in ") + duration()),
            Placement::topSMS, width(language, 316, 360), base);
    case Kind::sendQuotaLimited:
        return toast(Visual::sendQuotaLimited,
            vantroText(language, QStringLiteral("发送次数较多，请 ") + duration() + QStringLiteral("后重试"),
                QStringLiteral("Too many codes requested. Try again in ") + duration()),
            Placement::topSMS, width(language, 380, 485), base);
    case Kind::keyringUnavailable:
        // The session the code opened has been ended, so a new code is needed once the
        // keyring works.
        return toast(Visual::serviceUnavailable,
            text(language, u"系统密钥环缺失或已锁定，请重新获取验证码",
                u"System keyring missing or locked. Get a new code"),
            Placement::topSMS, width(language, 485, 485), false);
    case Kind::sendUnavailable:
        return toast(Visual::sendUnavailable,
            text(language, u"短信验证码发送失败，请稍后重试", u"Couldn’t send code. Try again later"),
            Placement::topSMS, width(language, 330, 375), base);
    }

    LoginPresentation presentation;
    if (base) {
        presentation.visualState = Visual::ready;
        presentation.canVerify = true;
    } else if (!verificationCode.isEmpty()) {
        presentation.visualState = Visual::credentialEntered;
    } else if (challengeIsActive) {
        presentation.visualState = Visual::codeSent;
    } else if (containsNumber(phone)) {
        presentation.visualState = Visual::phoneEntered;
    } else {
        presentation.visualState = Visual::initial;
    }
    return presentation;
}

} // namespace vantro
