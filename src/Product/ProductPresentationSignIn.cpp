// The look of the sign-in form and its toasts.
#include "Authentication/MainlandPhone.h"
#include "Authentication/SMSVerificationCode.h"
#include "Product/ProductPresentation.h"

namespace vantro {
namespace {

// Both literals are read up to their terminating zero, so callers pass complete u"" strings, and
// both are converted before vantroText picks one.
QString text(VantroLanguage language, const char16_t* chinese, const char16_t* english)
{
    return vantroText(language, QString::fromUtf16(chinese), QString::fromUtf16(english));
}

// Any character with a Unicode numeric property, ASCII digits included.
bool containsNumber(const QString& value)
{
    // Digits outside the basic plane are stored as two surrogates, neither of which is numeric
    // alone. Converting to whole code points first lets a digit such as U+1D7CE count.
    const QList<uint> codePoints = value.toUcs4();
    for (const uint codePoint : codePoints) {
        if (QChar::isNumber(static_cast<char32_t>(codePoint)))
            return true;
    }
    return false;
}

// Each feedback that shows a message is built here. The pill width is empty for the bottom toasts,
// and canVerify is decided by the caller, because some messages leave the form usable and others
// block it.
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

// Tests for English alone, so any other language value gets the Chinese width.
double width(VantroLanguage language, double chinese, double english)
{
    return language == VantroLanguage::english ? english : chinese;
}

// The toasts at the bottom of the form: the form's own checks and an unreachable service.
std::optional<LoginPresentation> compactToast(
    LoginFeedback::Kind kind, bool canVerify, VantroLanguage language)
{
    using Kind = LoginFeedback::Kind;
    // These kinds share one visual state and differ only in their message. canVerify is passed
    // through unchanged, so a toast here does not by itself block another attempt.
    const auto compact = [&](const char16_t* chinese, const char16_t* english) {
        return toast(LoginVisualState::serviceUnavailable, text(language, chinese, english),
            LoginToastPlacement::bottomCompact, std::nullopt, canVerify);
    };
    switch (kind) {
    case Kind::termsRequired:
        return compact(
            u"请先阅读并同意服务条款与隐私说明", u"Please agree to the Terms of Service and Privacy Policy");
    case Kind::invalidPhone:
        return compact(u"请输入正确的中国大陆手机号", u"Enter a valid mainland China mobile number");
    case Kind::serviceUnavailable:
        return compact(u"服务暂时不可用，请稍后重试", u"Service unavailable. Try again later");
    case Kind::keyringNeeded:
        // The verified session is kept: pressing Log In again asks the keyring again, and
        // answering its prompt is all that is left to do.
        return compact(u"需要系统密钥环才能保存登录：请再次点击“登录”，并在密钥环的提示中确认",
            u"Signing in needs a keyring. Press Log In again and accept the keyring's prompt");
    // An empty result means the kind belongs to another group, and login() goes on to the next
    // function.
    default:
        return std::nullopt;
    }
}

// The pills on the code field for what verifying a code answered.
std::optional<LoginPresentation> verificationToast(const LoginFeedback& feedback, VantroLanguage language)
{
    using Kind = LoginFeedback::Kind;
    using Visual = LoginVisualState;
    // The feedback's value has two meanings in this function: attempts left for
    // verificationIncorrect, a wait for the two limits. Formatting it in a lambda keeps it from
    // being read as a duration where it is a count.
    const auto duration = [&] { return ProductPresentation::retryDuration(feedback.value(), language); };
    // canVerify is fixed to false, so while one of these answers is shown the form cannot verify,
    // even with a complete phone number and code. The two numbers are the pill's widths for the
    // Chinese and the English message.
    const auto pill = [&](Visual visual, QString message, double chinese, double english) {
        return toast(visual, std::move(message), LoginToastPlacement::topSMS,
            width(language, chinese, english), false);
    };
    switch (feedback.kind()) {
    // Only the English text needs a singular. A value of 1 gives "1 attempt remaining", 3 gives "3
    // attempts remaining", and 0 also takes the plural form.
    case Kind::verificationIncorrect: {
        const QString n = QString::number(feedback.value());
        const QString english = feedback.value() == 1
            ? QStringLiteral("Incorrect code. 1 attempt remaining")
            : QStringLiteral("Incorrect code. ") + n + QStringLiteral(" attempts remaining");
        return pill(Visual::invalidCredential,
            vantroText(
                language, QStringLiteral("验证码错误，还可尝试 ") + n + QStringLiteral(" 次"), english),
            316, 420);
    }
    case Kind::verificationRetryLimited:
        return pill(Visual::verificationRetryLimited,
            vantroText(language, QStringLiteral("操作太快，请 ") + duration() + QStringLiteral("后重试"),
                QStringLiteral("Please wait ") + duration() + QStringLiteral(" and try again")),
            286, 360);
    case Kind::verificationLocked:
        return pill(Visual::verificationLocked,
            vantroText(language,
                QStringLiteral("验证码错误次数过多，请 ") + duration() + QStringLiteral("后重试"),
                QStringLiteral("Too many incorrect codes. Try again in ") + duration()),
            420, 485);
    case Kind::challengeExpired:
        return pill(Visual::challengeExpired,
            text(language, u"短信验证码已过期，请重新获取", u"Verification code expired. Get a new code"),
            286, 430);
    case Kind::challengeExhausted:
        return pill(Visual::challengeExhausted,
            text(language, u"本次验证码已失效，请重新获取", u"This code is no longer valid. Get a new code"),
            330, 485);
    case Kind::keyringUnavailable:
        // The session the code opened has been ended, so a new code is needed once the
        // keyring works.
        return pill(Visual::serviceUnavailable,
            text(language, u"系统密钥环缺失或已锁定，请重新获取验证码",
                u"System keyring missing or locked. Get a new code"),
            485, 485);
    default:
        return std::nullopt;
    }
}

// The pills on the code field for what requesting a code answered; the form stays usable.
std::optional<LoginPresentation> sendToast(
    const LoginFeedback& feedback, bool canVerify, VantroLanguage language)
{
    using Kind = LoginFeedback::Kind;
    using Visual = LoginVisualState;
    const auto duration = [&] { return ProductPresentation::retryDuration(feedback.value(), language); };
    // Unlike the verification pills, these pass canVerify through: a refused request for another
    // code leaves a code that was already sent usable.
    const auto pill = [&](Visual visual, QString message, double chinese, double english) {
        return toast(visual, std::move(message), LoginToastPlacement::topSMS,
            width(language, chinese, english), canVerify);
    };
    switch (feedback.kind()) {
    case Kind::sendCooldown:
        return pill(Visual::sendCooldown,
            vantroText(language, QStringLiteral("请 ") + duration() + QStringLiteral("后重新获取验证码"),
                QStringLiteral("Get another code in ") + duration()),
            316, 360);
    case Kind::sendQuotaLimited:
        return pill(Visual::sendQuotaLimited,
            vantroText(language, QStringLiteral("发送次数较多，请 ") + duration() + QStringLiteral("后重试"),
                QStringLiteral("Too many codes requested. Try again in ") + duration()),
            380, 485);
    case Kind::sendUnavailable:
        return pill(Visual::sendUnavailable,
            text(language, u"短信验证码发送失败，请稍后重试", u"Couldn’t send code. Try again later"), 330,
            375);
    default:
        return std::nullopt;
    }
}

// The form without feedback: how far the user has got.
LoginPresentation entryProgress(
    const QString& phone, const QString& verificationCode, bool challengeIsActive, bool canVerify)
{
    // The tests run from the furthest step back to the first, so the latest progress wins. With a
    // code typed and a challenge active but the terms not accepted, the result is
    // credentialEntered, not codeSent. canVerify is assigned only in the first branch and
    // otherwise keeps its default.
    LoginPresentation presentation;
    if (canVerify) {
        presentation.visualState = LoginVisualState::ready;
        presentation.canVerify = true;
    } else if (!verificationCode.isEmpty()) {
        presentation.visualState = LoginVisualState::credentialEntered;
    } else if (challengeIsActive) {
        presentation.visualState = LoginVisualState::codeSent;
    } else if (containsNumber(phone)) {
        // One numeric character is enough, so "1" already counts as phone entry, while an empty
        // field or a lone "+" stays initial. Whether the number is valid is decided in login().
        presentation.visualState = LoginVisualState::phoneEntered;
    } else {
        presentation.visualState = LoginVisualState::initial;
    }
    return presentation;
}

} // namespace

// Works out once whether verifying is possible, then lets feedback take precedence over plain
// entry progress. With a valid phone and code, a live challenge and accepted terms but
// verificationCanRetry false, the result is not verifiable. With a session awaiting installation,
// accepted terms alone suffice, even if both fields are empty.
LoginPresentation ProductPresentation::login(const QString& phone, const QString& verificationCode,
    bool termsAccepted, bool challengeIsActive, const LoginFeedback& feedback, bool verificationCanRetry,
    VantroLanguage language, bool sessionAwaitsInstallation)
{
    // Only a new verification needs a live challenge and a code; retrying the installation of
    // a session verified before sends neither.
    const bool base = sessionAwaitsInstallation
        ? termsAccepted
        : MainlandPhone::parse(phone) && SMSVerificationCode::parse(verificationCode) && challengeIsActive
            && termsAccepted && verificationCanRetry;
    // This kind has no message: it only puts the form in the invalid-credential look. Verifying
    // stays possible if the inputs allow it, unlike verificationIncorrect, which blocks it.
    if (feedback.kind() == LoginFeedback::Kind::verificationInvalid) {
        LoginPresentation presentation;
        presentation.visualState = LoginVisualState::invalidCredential;
        presentation.canVerify = base;
        return presentation;
    }
    // The three functions handle separate kinds, so at most one of them answers and their order
    // does not affect the result. A new kind must be added to exactly one of them, or it falls
    // through to entry progress and shows no message.
    if (auto shown = compactToast(feedback.kind(), base, language))
        return *shown;
    if (auto shown = verificationToast(feedback, language))
        return *shown;
    if (auto shown = sendToast(feedback, base, language))
        return *shown;
    // Reached when there is no feedback, or a kind that none of the functions above handles.
    return entryProgress(phone, verificationCode, challengeIsActive, base);
}

} // namespace vantro
