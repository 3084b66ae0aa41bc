// The sign-in form: every feedback row with its toast and pill widths, and the states the
// form walks through without feedback.
#include "Product/ProductPresentation.h"

#include <gtest/gtest.h>

namespace vantro {
namespace {

// Drives ProductPresentation::login with tables of form inputs and compares the returned
// LoginPresentation with what each row expects, in each language of allVantroLanguages. With
// feedback, the feedback alone picks the visual state, toast, placement and pill width, while the
// form fields can still decide canVerify. Without feedback, the state is derived from the phone,
// code, terms, challenge and retry flags. A last table passes the extra trailing argument for a
// verified session, where the submit rule changes but the message does not. The tests share only
// the constants below and do not depend on each other's order.
constexpr auto zh = VantroLanguage::simplifiedChinese;
constexpr auto en = VantroLanguage::english;

// The spaces are deliberate input: the "everything in place" row expects ready with this text, so
// the phone has to parse with its grouping spaces left in.
const QString validPhone = QStringLiteral("138 1234 5678");
const QString validCode = QStringLiteral("123456");

// One feedback value and the presentation it must produce. An empty optional for placement or
// width is itself an expectation, namely that login leaves that field empty, and not a value the
// test skips.
struct FeedbackRow {
    const char* name;
    LoginFeedback feedback;
    LoginVisualState visual;
    // This pointer alone decides whether a toast is expected in either language, so a row has to
    // give both texts or neither.
    const char16_t* toastZh; // nullptr: no toast
    const char16_t* toastEn;
    std::optional<LoginToastPlacement> placement;
    std::optional<double> widthZh;
    std::optional<double> widthEn;
    // nullopt: the base value (a complete, allowed form gives true, an empty one false).
    std::optional<bool> canVerify;
};

TEST(ProductPresentationLoginTest, EveryFeedbackRowInBothLanguages)
{
    using V = LoginVisualState;
    using P = LoginToastPlacement;
    // The durations show the rounding rules. 125 seconds is 2 minutes 05 seconds and is shown in
    // full. From an hour up the seconds are dropped: 3725 is 1 h 02 min 05 s and reads "1h 02m",
    // and 90061 is 25 h 01 min 01 s and reads "25h 01m", since hours do not roll over into days. A
    // negative cooldown of -3 is shown as 0. English also switches between "attempt" and
    // "attempts" for counts of 1 and 2.
    const FeedbackRow rows[] = {
        { "terms required", LoginFeedback::termsRequired(), V::serviceUnavailable,
            u"请先阅读并同意服务条款与隐私说明", u"Please agree to the Terms of Service and Privacy Policy",
            P::bottomCompact, std::nullopt, std::nullopt, std::nullopt },
        { "invalid phone", LoginFeedback::invalidPhone(), V::serviceUnavailable,
            u"请输入正确的中国大陆手机号", u"Enter a valid mainland China mobile number", P::bottomCompact,
            std::nullopt, std::nullopt, std::nullopt },
        { "service unavailable", LoginFeedback::serviceUnavailable(), V::serviceUnavailable,
            u"服务暂时不可用，请稍后重试", u"Service unavailable. Try again later", P::bottomCompact,
            std::nullopt, std::nullopt, std::nullopt },
        // The verified session waits for a keyring: the form may be submitted again.
        { "keyring needed", LoginFeedback::keyringNeeded(), V::serviceUnavailable,
            u"需要系统密钥环才能保存登录：请再次点击“登录”，并在密钥环的提示中确认",
            u"Signing in needs a keyring. Press Log In again and accept the keyring's prompt",
            P::bottomCompact,
            std::nullopt, std::nullopt, std::nullopt },
        { "verification invalid", LoginFeedback::verificationInvalid(), V::invalidCredential, nullptr,
            nullptr, std::nullopt, std::nullopt, std::nullopt, std::nullopt },
        { "incorrect, one left", LoginFeedback::verificationIncorrect(1), V::invalidCredential,
            u"验证码错误，还可尝试 1 次", u"Incorrect code. 1 attempt remaining", P::topSMS, 316, 420,
            false },
        { "incorrect, two left", LoginFeedback::verificationIncorrect(2), V::invalidCredential,
            u"验证码错误，还可尝试 2 次", u"Incorrect code. 2 attempts remaining", P::topSMS, 316, 420,
            false },
        { "retry limited", LoginFeedback::verificationRetryLimited(45), V::verificationRetryLimited,
            u"操作太快，请 45 秒后重试", u"Please wait 45s and try again", P::topSMS, 286, 360, false },
        { "locked", LoginFeedback::verificationLocked(125), V::verificationLocked,
            u"验证码错误次数过多，请 2 分 05 秒后重试", u"Too many incorrect codes. Try again in 2m 05s",
            P::topSMS, 420, 485, false },
        { "locked beyond a day", LoginFeedback::verificationLocked(90061), V::verificationLocked,
            u"验证码错误次数过多，请 25 小时 01 分后重试", u"Too many incorrect codes. Try again in 25h 01m",
            P::topSMS, 420, 485, false },
        { "challenge expired", LoginFeedback::challengeExpired(), V::challengeExpired,
            u"短信验证码已过期，请重新获取", u"Verification code expired. Get a new code", P::topSMS, 286,
            430, false },
        { "challenge exhausted", LoginFeedback::challengeExhausted(), V::challengeExhausted,
            u"本次验证码已失效，请重新获取", u"This code is no longer valid. Get a new code", P::topSMS, 330,
            485, false },
        { "send cooldown", LoginFeedback::sendCooldown(30), V::sendCooldown, u"请 30 秒后重新获取验证码",
            u"Get another code in 30s", P::topSMS, 316, 360, std::nullopt },
        { "send cooldown negative", LoginFeedback::sendCooldown(-3), V::sendCooldown,
            u"请 0 秒后重新获取验证码", u"Get another code in 0s", P::topSMS, 316, 360, std::nullopt },
        { "quota limited", LoginFeedback::sendQuotaLimited(3725), V::sendQuotaLimited,
            u"发送次数较多，请 1 小时 02 分后重试", u"Too many codes requested. Try again in 1h 02m",
            P::topSMS, 380, 485, std::nullopt },
        // The verified session could not be kept and has been ended: a new code is needed.
        { "keyring unavailable", LoginFeedback::keyringUnavailable(), V::serviceUnavailable,
            u"系统密钥环缺失或已锁定，请重新获取验证码", u"System keyring missing or locked. Get a new code",
            P::topSMS, 485, 485, false },
        { "send unavailable", LoginFeedback::sendUnavailable(), V::sendUnavailable,
            u"短信验证码发送失败，请稍后重试", u"Couldn’t send code. Try again later", P::topSMS, 330, 375,
            std::nullopt },
    };
    for (const FeedbackRow& row : rows) {
        // The rows share the same assertion, so the trace is what tells a failing row from the
        // others.
        SCOPED_TRACE(row.name);
        // Once with a complete form that may be submitted, once with an empty one.
        for (const bool complete : { true, false }) {
            for (const VantroLanguage language : allVantroLanguages) {
                const bool chinese = language == zh;
                // The two calls sit at opposite ends: phone, code, terms, challenge and retry
                // permission are all given, or all absent. A difference between them in anything
                // but canVerify means that form state has leaked into the feedback's message.
                const LoginPresentation presentation = complete
                    ? ProductPresentation::login(
                        validPhone, validCode, true, true, row.feedback, true, language)
                    : ProductPresentation::login(
                        QString(), QString(), false, false, row.feedback, false, language);
                // Starts from the default presentation, so a field that is not assigned below is
                // expected to keep its default value.
                LoginPresentation expected;
                expected.visualState = row.visual;
                // Without a text the expected toast stays disengaged, which is different from an
                // engaged but empty string.
                if (row.toastZh)
                    expected.toastMessage = QString::fromUtf16(chinese ? row.toastZh : row.toastEn);
                expected.toastPlacement = row.placement;
                expected.smsPillWidth = chinese ? row.widthZh : row.widthEn;
                // For "terms required" the column is empty, so the complete form expects true and
                // the empty form false. For "locked" it holds false, so even the complete form
                // must not be submitted.
                expected.canVerify = row.canVerify.value_or(complete);
                EXPECT_EQ(presentation, expected)
                    << (chinese ? "zh" : "en") << (complete ? " complete" : " empty");
            }
        }
    }
    // U+2019 in "Couldn’t".
    EXPECT_TRUE(ProductPresentation::login(
        QString(), QString(), false, false, LoginFeedback::sendUnavailable(), false, en)
                    .toastMessage->contains(QChar(0x2019)));
}

// The states are tried from the most advanced to the least: a form with a code is ready or
// credentialEntered, one without a code is codeSent while a challenge is active, then phoneEntered
// if the phone holds a digit, and otherwise initial.
TEST(ProductPresentationLoginTest, WithoutFeedbackTheFormStateCascades)
{
    struct Case {
        const char* name;
        QString phone;
        QString code;
        bool terms;
        bool challengeActive;
        bool canRetry;
        LoginVisualState expected;
    };
    using V = LoginVisualState;
    // The rows after the first that carry a code each break a single condition of ready, so a
    // dropped condition fails exactly the row named after it. The digit rows use characters
    // outside ASCII; U+1D7D9 takes two UTF-16 units, so a check that looks at one QChar at a time
    // would see only surrogates and miss it.
    const Case cases[] = {
        { "everything in place", validPhone, validCode, true, true, true, V::ready },
        { "terms not accepted", validPhone, validCode, false, true, true, V::credentialEntered },
        { "may not retry yet", validPhone, validCode, true, true, false, V::credentialEntered },
        { "challenge gone", validPhone, validCode, true, false, true, V::credentialEntered },
        { "code does not parse", validPhone, QStringLiteral("12345"), true, true, true,
            V::credentialEntered },
        { "phone does not parse", QStringLiteral("0101234567"), validCode, true, true, true,
            V::credentialEntered },
        { "no code, challenge active", validPhone, QString(), true, true, true, V::codeSent },
        { "no code, no challenge, digits", QStringLiteral("138"), QString(), false, false, false,
            V::phoneEntered },
        { "fullwidth digit counts", QStringLiteral("１"), QString(), false, false, false, V::phoneEntered },
        { "arabic-indic digit counts", QString(QChar(0x0663)), QString(), false, false, false,
            V::phoneEntered },
        { "mathematical digit beyond the BMP counts", QString::fromUcs4(U"\U0001D7D9"), QString(), false,
            false, false, V::phoneEntered },
        { "letters only", QStringLiteral("abc-"), QString(), false, false, false, V::initial },
        { "empty", QString(), QString(), false, false, false, V::initial },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const VantroLanguage language : allVantroLanguages) {
            const LoginPresentation presentation = ProductPresentation::login(
                c.phone, c.code, c.terms, c.challengeActive, LoginFeedback::none(), c.canRetry, language);
            EXPECT_EQ(presentation.visualState, c.expected);
            // Ties the button to the state: without feedback, ready is the one state that permits
            // submission.
            EXPECT_EQ(presentation.canVerify, c.expected == V::ready);
            // All three are optionals and must be empty, since without feedback there is nothing
            // to show or to size a pill for.
            EXPECT_FALSE(presentation.toastMessage);
            EXPECT_FALSE(presentation.toastPlacement);
            EXPECT_FALSE(presentation.smsPillWidth);
        }
    }
}

// A verified session waiting to be kept: Log In retries its installation, which sends no
// code, so only the terms count, whatever became of the code and its challenge.
TEST(ProductPresentationLoginTest, TheRetryOfAVerifiedSessionNeedsOnlyTheTerms)
{
    struct Case {
        const char* name;
        QString code;
        bool terms;
        bool challengeActive;
        bool canRetry;
        bool canVerify;
    };
    // canVerify equals the terms column in each row, while code, challenge and retry permission
    // vary around it. The first row has none of those three and is still allowed; the last has all
    // three and is refused.
    const Case cases[] = {
        { "the code expired and was cleared", QString(), true, false, false, true },
        { "the code still there, the challenge gone", validCode, true, false, true, true },
        { "the terms unticked since", validCode, false, true, true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both feedback kinds can accompany a kept session, so the relaxed rule has to hold for
        // each of them.
        for (const LoginFeedback& feedback : { LoginFeedback::keyringNeeded(), LoginFeedback::serviceUnavailable() }) {
            for (const VantroLanguage language : allVantroLanguages) {
                // The trailing true marks the verified session. Without it the first row, with no
                // code, challenge or retry permission, would fall under the ordinary rule and give
                // false, as the empty form does in the feedback table.
                const LoginPresentation retry = ProductPresentation::login(
                    validPhone, c.code, c.terms, c.challengeActive, feedback, c.canRetry, language, true);
                EXPECT_EQ(retry.canVerify, c.canVerify);
                // The message is the same as for a fresh failure.
                const LoginPresentation fresh = ProductPresentation::login(
                    validPhone, validCode, true, true, feedback, true, language);
                // Only message and placement are compared with the fresh call, because canVerify
                // may rightly differ: the row with unticked terms gives false where the complete
                // form gives true.
                EXPECT_EQ(retry.toastMessage, fresh.toastMessage);
                EXPECT_EQ(retry.toastPlacement, fresh.toastPlacement);
            }
        }
    }
}

} // namespace
} // namespace vantro
