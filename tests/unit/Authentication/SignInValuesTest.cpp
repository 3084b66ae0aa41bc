#include "Authentication/AccountIdentity.h"
#include "Authentication/AccountSummary.h"
#include "Authentication/AuthenticatedSession.h"
#include "Authentication/AuthenticationServiceError.h"
#include "Authentication/MainlandPhone.h"
#include "Authentication/RefreshedSession.h"
#include "Authentication/SMSChallenge.h"
#include "Authentication/SMSVerificationCode.h"

#include <gtest/gtest.h>

#include <QUrl>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace vantro {
namespace {

using Code = AuthenticationServiceError::Code;

// The code an operation threw, or nothing when it succeeded.
template <typename Function> std::optional<Code> thrownCode(Function&& function)
{
    try {
        function();
    } catch (const AuthenticationServiceError& error) {
        return error.code();
    }
    return std::nullopt;
}

template <typename T> std::string printed(const T& value)
{
    std::ostringstream stream;
    stream << value;
    return stream.str();
}

template <typename T> std::string gtestPrinted(const T& value)
{
    return ::testing::PrintToString(value);
}

struct PhoneCase {
    const char16_t* typed;
    const char16_t* normalised; // nullptr: refused
};

TEST(MainlandPhoneTest, NormalisesTypedNumbersAndRefusesEverythingElse)
{
    const std::vector<PhoneCase> cases {
        { u"13800138000", u"+8613800138000" },
        { u"138 0013 8000", u"+8613800138000" },
        { u"138-0013-8000", u"+8613800138000" },
        { u"(138)0013-8000", u"+8613800138000" },
        { u"+86 138 0013 8000", u"+8613800138000" },
        { u"+8613800138000", u"+8613800138000" },
        { u" 13800138000\n", u"+8613800138000" },
        { u"138\u00A00013\u30008000", u"+8613800138000" }, // no-break and ideographic spaces
        { u"19912345678", u"+8619912345678" }, // second digit 9
        { u"13012345678", u"+8613012345678" }, // second digit 3 bounds the range below
        { u"8613800138000", nullptr }, // a bare 86 is kept: 13 digits
        { u"+ 86 138 0013 8000", u"+8613800138000" }, // separators go first, then the prefix
        { u"0086 13800138000", nullptr },
        { u"12012345678", nullptr }, // second digit 2
        { u"11012345678", nullptr }, // second digit 1
        { u"10012345678", nullptr }, // second digit 0
        { u"23800138000", nullptr }, // first digit not 1
        { u"1380013800", nullptr }, // 10 digits
        { u"138001380001", nullptr }, // 12 digits
        { u"1380013800a", nullptr },
        { u"\uFF11\uFF13\uFF18\uFF10\uFF10\uFF11\uFF13\uFF18\uFF10\uFF10\uFF10",
            nullptr }, // full-width digits
        { u"\u0661\u0663\u0668\u0660\u0660\u0661\u0663\u0668\u0660\u0660\u0660",
            nullptr }, // Arabic-Indic digits
        { u"138.0013.8000", nullptr }, // only spaces, "-", "(" and ")" are separators
        { u"", nullptr },
        { u"+86", nullptr },
    };
    for (const auto& c : cases) {
        const QString typed = QString::fromUtf16(c.typed);
        SCOPED_TRACE(typed.toStdString());
        // The form's check without the error follows the same rules.
        const std::optional<MainlandPhone> parsed = MainlandPhone::parse(typed);
        if (c.normalised) {
            EXPECT_EQ(MainlandPhone(typed).value(), QString::fromUtf16(c.normalised));
            ASSERT_TRUE(parsed.has_value());
            EXPECT_EQ(parsed->value(), QString::fromUtf16(c.normalised));
        } else {
            EXPECT_EQ(thrownCode([&] { MainlandPhone phone(typed); }), Code::invalidPhone);
            EXPECT_FALSE(parsed.has_value());
        }
    }
}

TEST(MainlandPhoneTest, MaskedFormShowsThreeAndFourDigitsWithoutPrefix)
{
    const MainlandPhone phone(u"+86 139 1234 5678");
    EXPECT_EQ(phone.maskedDisplayPhone(), QStringLiteral("139****5678"));
    EXPECT_EQ(MainlandPhone(u"13912345678"), phone);
}

TEST(SMSVerificationCodeTest, AcceptsSixDigitsAroundWhiteSpaceOnly)
{
    struct Case {
        const char16_t* typed;
        const char16_t* value; // nullptr: refused
    };
    const std::vector<Case> cases {
        { u"123456", u"123456" },
        { u"123 456", u"123456" },
        { u"12\n34\t56 ", u"123456" },
        { u"\u3000123456", u"123456" },
        { u"12345", nullptr },
        { u"1234567", nullptr },
        { u"12345a", nullptr },
        { u"123-456", nullptr },
        { u"\uFF11\uFF12\uFF13\uFF14\uFF15\uFF16", nullptr },
        { u"", nullptr },
    };
    for (const auto& c : cases) {
        const QString typed = QString::fromUtf16(c.typed);
        SCOPED_TRACE(typed.toStdString());
        const std::optional<SMSVerificationCode> parsed = SMSVerificationCode::parse(typed);
        if (c.value) {
            EXPECT_EQ(SMSVerificationCode(typed).value(), QString::fromUtf16(c.value));
            ASSERT_TRUE(parsed.has_value());
            EXPECT_EQ(parsed->value(), QString::fromUtf16(c.value));
        } else {
            EXPECT_EQ(thrownCode([&] { SMSVerificationCode code(typed); }), Code::invalidVerificationCode);
            EXPECT_FALSE(parsed.has_value());
        }
    }
}

struct IdentifierCase {
    const char16_t* identifier;
    bool accepted;
};

const std::vector<IdentifierCase> identifierCases {
    { u"0123456789ABCDEFGHJKMNPQRSTVWXYZ", true },
    { u"00000000000000000000000000000000", true },
    { u"0123456789ABCDEFGHJKMNPQRSTVWXY", false }, // 31
    { u"0123456789ABCDEFGHJKMNPQRSTVWXYZ0", false }, // 33
    { u"0123456789abcdefghjkmnpqrstvwxyz", false }, // lower case
    { u"0123456789ABCDEFGHJKMNPQRSTVWXYI", false },
    { u"0123456789ABCDEFGHJKMNPQRSTVWXYL", false },
    { u"0123456789ABCDEFGHJKMNPQRSTVWXYO", false },
    { u"0123456789ABCDEFGHJKMNPQRSTVWXYU", false },
    { u"0123456789ABCDEFGHJKMNPQRSTVWX\u00C9", false }, // 31 characters but 32 UTF-8 bytes
    { u"0123456789ABCDEFGHJKMNPQRSTVWXY\uFF10", false }, // full-width zero
    { u"", false },
};

TEST(ServiceIdentifierTest, AccountIdentifiersAndChallengeIdentifiersShareTheCrockfordRule)
{
    const auto issuedAt = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));
    for (const auto& c : identifierCases) {
        const QString identifier = QString::fromUtf16(c.identifier);
        SCOPED_TRACE(identifier.toStdString());
        EXPECT_EQ(AccountIdentity::isValidAccountID(identifier), c.accepted);
        const auto challengeFailure
            = thrownCode([&] { SMSChallenge challenge(identifier, 300, 60, issuedAt); });
        EXPECT_EQ(challengeFailure, c.accepted ? std::nullopt : std::optional(Code::protocolViolation));
    }
}

TEST(AccountIdentityTest, NormalisesTheBackendOrigin)
{
    const QString account = QStringLiteral("0123456789ABCDEFGHJKMNPQRSTVWXYZ");
    struct Case {
        const char* url;
        const char* backendNamespace; // nullptr: refused
    };
    const std::vector<Case> cases {
        { "https://api.example.com", "https://api.example.com" },
        { "HTTPS://Api.Example.COM:443/", "https://api.example.com" },
        { "https://api.example.com/", "https://api.example.com" },
        { "https://api.example.com:8443", "https://api.example.com:8443" },
        { "http://127.0.0.1", "http://127.0.0.1" },
        { "http://127.0.0.1:80/", "http://127.0.0.1" },
        { "http://127.0.0.1:8080", "http://127.0.0.1:8080" },
        { "https://127.0.0.1:443", "https://127.0.0.1" },
        { "http://api.example.com", nullptr },
        { "http://localhost:8080", nullptr },
        { "ftp://api.example.com", nullptr },
        { "wss://api.example.com", nullptr },
        { "https://api.example.com/v1", nullptr },
        { "https://api.example.com/v1/", nullptr },
        { "https://user@api.example.com", nullptr },
        { "https://user:secret@api.example.com", nullptr },
        { "https://api.example.com?x=1", nullptr },
        { "https://api.example.com/?", nullptr },
        { "https://api.example.com#top", nullptr },
        { "https:///", nullptr },
        { "api.example.com", nullptr },
        { "", nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const QUrl url(QString::fromUtf8(c.url));
        if (c.backendNamespace) {
            const auto identity = AccountIdentity::make(url, account);
            EXPECT_EQ(identity.backendNamespace, QString::fromUtf8(c.backendNamespace));
            EXPECT_EQ(identity.accountID, account);
        } else {
            EXPECT_EQ(thrownCode([&] { AccountIdentity::make(url, account); }), Code::protocolViolation);
        }
    }
    EXPECT_EQ(thrownCode([&] { AccountIdentity::make(QUrl("https://api.example.com"), account.toLower()); }),
        Code::protocolViolation);
}

TEST(AccountIdentityTest, EqualityAndHashFollowNamespaceAndAccount)
{
    const QString one = QStringLiteral("0123456789ABCDEFGHJKMNPQRSTVWXYZ");
    const QString two = QStringLiteral("ZYXWVTSRQPNMKJHGFEDCBA9876543210");
    const auto a = AccountIdentity::make(QUrl("https://API.example.com:443/"), one);
    const auto b = AccountIdentity::make(QUrl("https://api.example.com"), one);
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_NE(a, AccountIdentity::make(QUrl("https://api.example.com:8443"), one));
    EXPECT_NE(a, AccountIdentity::make(QUrl("https://api.example.com"), two));
}

TEST(AuthenticationServiceErrorTest, EqualityIncludesThePayload)
{
    EXPECT_EQ(AuthenticationServiceError::serviceUnavailable(),
        AuthenticationServiceError(Code::serviceUnavailable));
    EXPECT_NE(
        AuthenticationServiceError::serviceUnavailable(), AuthenticationServiceError::serviceUnavailable(0));
    EXPECT_NE(AuthenticationServiceError::verificationIncorrect(2),
        AuthenticationServiceError::verificationIncorrect(3));
    EXPECT_NE(AuthenticationServiceError::sendCooldown(5), AuthenticationServiceError::sendQuotaLimited(5));

    const std::vector<Code> ending { Code::authenticationRequired, Code::sessionReplaced,
        Code::sessionReplayed, Code::accountDisabled };
    for (int raw = 0; raw <= static_cast<int>(Code::protocolViolation); ++raw) {
        const auto code = static_cast<Code>(raw);
        EXPECT_EQ(AuthenticationServiceError(code).isSessionEnding(), std::ranges::count(ending, code) == 1)
            << AuthenticationServiceError::caseName(code).toStdString();
    }
    EXPECT_EQ(AuthenticationServiceError::sendCooldown(45).toString(),
        QStringLiteral("sendCooldown(retryAfterSeconds: 45)"));
    EXPECT_EQ(AuthenticationServiceError::serviceUnavailable().toString(),
        QStringLiteral("serviceUnavailable(retryAfterSeconds: none)"));
}

// Every way a sign-in value can be printed (its description, a stream, GoogleTest's printer)
// must leave out the secrets it carries.
TEST(SignInValuesTest, DescriptionsNeverRevealSecrets)
{
    const QString phoneDigits = QStringLiteral("13912345678");
    const QString code = QStringLiteral("482913");
    const QString challengeID = QStringLiteral("7K3M9Q2W5X8Z1B4C6D0E2F4G6H8J0K2M");
    const QString accountID = QStringLiteral("0123456789ABCDEFGHJKMNPQRSTVWXYZ");
    const QString accessToken = QStringLiteral("access-token-9f8e7d");
    const QString refreshToken = QStringLiteral("refresh-token-1a2b3c");
    const QString deviceID = QStringLiteral("device-5566");
    const QString sessionID = QStringLiteral("session-7788");

    const MainlandPhone phone(phoneDigits);
    const SMSVerificationCode verification(code);
    const SMSChallenge challenge(challengeID, 300, 60, std::chrono::system_clock::time_point {});
    const auto identity = AccountIdentity::make(QUrl("https://api.example.com"), accountID);
    const AccountSummary account { phone.maskedDisplayPhone(), true, identity };
    const AuthenticatedSession authenticated { account, SecretString(accessToken), 900,
        SecretString(refreshToken), 2592000, deviceID, sessionID };
    const RefreshedSession refreshed { SecretString(accessToken), 900, SecretString(refreshToken), 2592000,
        deviceID, sessionID };

    struct Printed {
        std::string expectedDescription;
        std::vector<std::string> forms;
    };
    const std::vector<Printed> values {
        { "MainlandPhone(redacted)",
            { phone.toString().toStdString(), printed(phone), gtestPrinted(phone) } },
        { "SMSVerificationCode(redacted)",
            { verification.toString().toStdString(), printed(verification), gtestPrinted(verification) } },
        { "SMSChallenge(expiresInSeconds: 300, resendAfterSeconds: 60)",
            { challenge.toString().toStdString(), printed(challenge), gtestPrinted(challenge) } },
        { "AccountIdentity(redacted)",
            { identity.toString().toStdString(), printed(identity), gtestPrinted(identity) } },
        { "AccountSummary(maskedPhone: 139****5678, loggedIn: true, identity: AccountIdentity(redacted))",
            { account.toString().toStdString(), printed(account), gtestPrinted(account) } },
        { "AuthenticatedSession(account: 139****5678, deviceID: (redacted), sessionID: (redacted))",
            { authenticated.toString().toStdString(), printed(authenticated), gtestPrinted(authenticated) } },
        { "RefreshedSession(deviceID: (redacted), sessionID: (redacted))",
            { refreshed.toString().toStdString(), printed(refreshed), gtestPrinted(refreshed) } },
    };
    const std::vector<QString> secrets { phoneDigits, QStringLiteral("12345678"), code, challengeID,
        accountID, accessToken, refreshToken, deviceID, sessionID };
    for (const auto& value : values) {
        for (const auto& form : value.forms) {
            EXPECT_EQ(form, value.expectedDescription);
            for (const auto& secret : secrets)
                EXPECT_EQ(form.find(secret.toStdString()), std::string::npos) << form;
        }
    }
}

// The masked phone comes from the service unchecked: a description shows it only in the
// masked form, and a fixed text for anything else.
TEST(SignInValuesTest, DescriptionsShowOnlyAWellFormedMaskedPhone)
{
    const std::vector<std::pair<QString, QString>> rows {
        { QStringLiteral("139****5678"), QStringLiteral("139****5678") },
        { QStringLiteral("100****5678"), QStringLiteral("(unrecognised)") },
        { QStringLiteral("13912345678"), QStringLiteral("(unrecognised)") }, // not masked at all
        { QStringLiteral("139****567"), QStringLiteral("(unrecognised)") },
        { QStringLiteral("139****56789"), QStringLiteral("(unrecognised)") },
        { QStringLiteral("+86139****5678"), QStringLiteral("(unrecognised)") },
        { QStringLiteral("139***5678x"), QStringLiteral("(unrecognised)") },
        { QString::fromUtf8("１３９****５６７８"), QStringLiteral("(unrecognised)") }, // full-width digits
        { QStringLiteral("139****5678\nloggedIn: false"), QStringLiteral("(unrecognised)") },
        { QStringLiteral("access-token-9f8e7d"), QStringLiteral("(unrecognised)") },
        { QString(), QStringLiteral("(unrecognised)") },
    };
    for (const auto& [served, shown] : rows) {
        SCOPED_TRACE(served.toStdString());
        const AccountSummary account { served, true, std::nullopt };
        EXPECT_EQ(account.toString(),
            QStringLiteral("AccountSummary(maskedPhone: %1, loggedIn: true, identity: none)").arg(shown));
        const AuthenticatedSession session { account, SecretString(QStringLiteral("a")), 900,
            SecretString(QStringLiteral("r")), 2592000, QStringLiteral("d"), QStringLiteral("s") };
        EXPECT_EQ(session.toString(),
            QStringLiteral("AuthenticatedSession(account: %1, deviceID: (redacted), sessionID: (redacted))")
                .arg(shown));
    }
}

} // namespace
} // namespace vantro
