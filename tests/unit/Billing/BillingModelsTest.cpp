/*
 * Pins down the rules of the small billing value types: which order IDs and payment links are
 * accepted, what an order reveals when printed, and which service errors end a session. The
 * validators run through tables in which a row usually differs from a valid input in one respect,
 * so a failure points to the rule that broke. The row name or index is added to the failure
 * message.
 */
#include "Billing/BillingOrder.h"
#include "Billing/BillingOrderID.h"
#include "Billing/BillingPaymentCredential.h"
#include "Billing/BillingServiceError.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vantro {
namespace {

// Ten digits and the 22 letters left without I, L, O and U, so this string is a valid ID of 32
// characters and also the complete alphabet.
constexpr auto validID = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

TEST(BillingOrderIDTest, AcceptsExactlyThirtyTwoCrockfordCharacters)
{
    struct Row {
        const char* name;
        QString raw;
        bool valid;
    };
    // Rows built with base.mid(1) swap only the first character and keep the length at 32, so the
    // character alone must cause the rejection.
    const QString base = QString::fromLatin1(validID);
    // Validation is stricter than Crockford decoding, which reads lower-case letters and maps I, L
    // and O to digits. Here such input is refused, never normalized, so one order cannot have
    // several spellings.
    const QList<Row> rows {
        { "the whole alphabet", base, true },
        { "one repeated letter", QString(32, QLatin1Char('Z')), true },
        { "31 characters", base.left(31), false },
        { "33 characters", base + QLatin1Char('0'), false },
        { "empty", QString(), false },
        { "lower-case letter", QStringLiteral("a") + base.mid(1), false },
        { "I", QStringLiteral("I") + base.mid(1), false },
        { "L", QStringLiteral("L") + base.mid(1), false },
        { "O", QStringLiteral("O") + base.mid(1), false },
        { "U", QStringLiteral("U") + base.mid(1), false },
        { "hyphen", QStringLiteral("-") + base.mid(1), false },
        { "slash", QStringLiteral("/") + base.mid(1), false },
        { "non-ASCII in 32 units", QStringLiteral("\u00C9") + base.mid(1), false },
        { "full-width digit", QStringLiteral("\uFF10") + base.mid(1), false },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<BillingOrderID> id = BillingOrderID::make(row.raw);
        EXPECT_EQ(id.has_value(), row.valid);
        // Both factories have to agree on each row, so that neither becomes a way around the
        // check.
        EXPECT_EQ(BillingOrderID::fromRawValue(row.raw).has_value(), row.valid);
        // A rejected row leaves the optional empty, and reading it would be undefined behaviour.
        // An accepted ID must come back unchanged.
        if (id)
            EXPECT_EQ(id->rawValue(), row.raw);
    }
}

// The link is set although the order is in an exception state, to show that printing leaves it out
// whatever the state.
TEST(BillingOrderTest, DescriptionNamesIdentifierAndStateOnly)
{
    const QString link = QStringLiteral("weixin://wxpay/bizpayurl?pr=SECRETLINK");
    BillingOrder order {
        .id = *BillingOrderID::make(QString::fromLatin1(validID)),
        .state = BillingOrderState::paymentException,
        .amountMinorUnits = 2990,
        .currency = QStringLiteral("CNY"),
        .codeURL = link,
        .expiresAt = QDateTime::fromMSecsSinceEpoch(1'000, Qt::UTC),
        .serverTime = QDateTime::fromMSecsSinceEpoch(2'000, Qt::UTC),
        .codeURLRecoveryAvailableAt = std::nullopt,
        .paidAt = std::nullopt,
        .paidAmountMinorUnits = 2990,
    };
    const QString expected
        = QStringLiteral("BillingOrder(id: %1, state: paymentException)").arg(QLatin1String(validID));
    EXPECT_EQ(order.description(), expected);
    std::ostringstream printed;
    // GoogleTest calls PrintTo for values in failed assertions, so anything it prints can end up
    // in test logs.
    PrintTo(order, &printed);
    EXPECT_EQ(QString::fromStdString(printed.str()), expected);
    EXPECT_FALSE(QString::fromStdString(printed.str()).contains(QStringLiteral("SECRETLINK")));
}

// The raw text is judged without trimming or repair. The scheme is matched in any case and must be
// followed by two slashes and a host that is not empty. User information is refused even when the
// user is empty, while a port is accepted if it is numeric.
TEST(BillingPaymentCredentialTest, CodeURLChecks)
{
    struct Row {
        const char* name;
        std::optional<QString> value;
        bool valid;
    };
    const QString prefix = QStringLiteral("weixin://wxpay/bizpayurl?pr=");
    // The prefix has 28 characters, so 2020 letters bring the link to exactly 2048 bytes. In the
    // row with 1011 accented letters the text has only 1039 characters, but each accented letter
    // takes two bytes in UTF-8: 28 + 2022 = 2050.
    const QString atLimit = prefix + QString(2048 - prefix.size(), QLatin1Char('a'));
    // A query may be missing, but once there is a question mark, at least one item needs both a
    // name and a value. In "?=x&a=&pr=abc&b" only pr=abc qualifies, and that is enough. Each
    // percent sign needs two hex digits after it. Square brackets are allowed only around an IPv6
    // host, and a second number sign is refused because a fragment cannot contain one.
    const QList<Row> rows {
        { "no value", std::nullopt, false },
        { "empty", QString(), false },
        { "plain link", QStringLiteral("weixin://wxpay/bizpayurl?pr=abc123"), true },
        { "exactly 2048 bytes", atLimit, true },
        { "2049 bytes", atLimit + QLatin1Char('a'), false },
        { "over 2048 bytes counted in UTF-8", prefix + QString(1011, QChar(0x00E9)), false },
        { "leading space", QStringLiteral(" weixin://wxpay/bizpayurl?pr=abc"), false },
        { "trailing space", QStringLiteral("weixin://wxpay/bizpayurl?pr=abc "), false },
        { "embedded line feed", QStringLiteral("weixin://wxpay/biz\npayurl?pr=abc"), false },
        { "embedded tab", QStringLiteral("weixin://wxpay/biz\tpayurl?pr=abc"), false },
        { "no-break space", QStringLiteral("weixin://wxpay/biz\u00A0payurl?pr=abc"), false },
        { "control character", QStringLiteral("weixin://wxpay/biz\u0001payurl?pr=abc"), false },
        { "format character", QStringLiteral("weixin://wxpay/biz\u200Epayurl?pr=abc"), false },
        { "other scheme", QStringLiteral("https://wxpay/bizpayurl?pr=abc"), false },
        { "scheme without slashes", QStringLiteral("weixin:wxpay/bizpayurl?pr=abc"), false },
        { "scheme in capitals", QStringLiteral("WEIXIN://wxpay/bizpayurl?pr=abc"), true },
        { "percent escape", QStringLiteral("weixin://wxpay/bizpayurl?pr=a%2Fb"), true },
        { "percent with one digit", QStringLiteral("weixin://wxpay/bizpayurl?pr=a%2"), false },
        { "percent at the end", QStringLiteral("weixin://wxpay/bizpayurl?pr=a%"), false },
        { "percent with a non-hex digit", QStringLiteral("weixin://wxpay/bizpayurl?pr=a%2G"), false },
        { "user before the host", QStringLiteral("weixin://user@wxpay/bizpayurl?pr=abc"), false },
        { "user and password", QStringLiteral("weixin://user:pw@wxpay/bizpayurl?pr=abc"), false },
        { "empty user", QStringLiteral("weixin://@wxpay/bizpayurl?pr=abc"), false },
        { "empty host", QStringLiteral("weixin:///bizpayurl?pr=abc"), false },
        { "host without query", QStringLiteral("weixin://wxpay/bizpayurl"), true },
        { "ends in a question mark", QStringLiteral("weixin://wxpay/bizpayurl?"), false },
        { "only item has an empty value", QStringLiteral("weixin://wxpay/bizpayurl?pr="), false },
        { "only item has no value", QStringLiteral("weixin://wxpay/bizpayurl?pr"), false },
        { "only item has an empty name", QStringLiteral("weixin://wxpay/bizpayurl?=abc"), false },
        { "one good item among bad ones", QStringLiteral("weixin://wxpay/bizpayurl?=x&a=&pr=abc&b"), true },
        // An RFC 3986 URI and nothing looser.
        { "raw non-ASCII in the host", QStringLiteral("weixin://wxp\u00E4y/bizpayurl?pr=abc"), false },
        { "raw non-ASCII in the path", QStringLiteral("weixin://wxpay/bizp\u00E4yurl?pr=abc"), false },
        { "raw Chinese in the query", QStringLiteral("weixin://wxpay/bizpayurl?pr=\u652F\u4ED8"), false },
        { "percent-encoded Chinese in the query", QStringLiteral("weixin://wxpay/bizpayurl?pr=%E6%94%AF"),
            true },
        { "one fragment", QStringLiteral("weixin://wxpay/bizpayurl?pr=abc#top"), true },
        { "a second number sign", QStringLiteral("weixin://wxpay/bizpayurl?pr=abc#a#b"), false },
        { "brackets in the path", QStringLiteral("weixin://wxpay/biz[1]?pr=abc"), false },
        { "brackets in the query", QStringLiteral("weixin://wxpay/bizpayurl?pr=a[0]"), false },
        { "IPv6 host in brackets", QStringLiteral("weixin://[2001:db8::1]/bizpayurl?pr=abc"), true },
        { "port", QStringLiteral("weixin://wxpay:8080/bizpayurl?pr=abc"), true },
        { "port with a letter", QStringLiteral("weixin://wxpay:80a/bizpayurl?pr=abc"), false },
        { "sub-delimiters", QStringLiteral("weixin://wxpay/biz;payurl?pr=a!$'()*+,;=b"), true },
        { "backslash", QStringLiteral("weixin://wxpay\\bizpayurl?pr=abc"), false },
        { "double quote", QStringLiteral("weixin://wxpay/biz\"payurl?pr=abc"), false },
        { "angle bracket", QStringLiteral("weixin://wxpay/bizpayurl?pr=<abc>"), false },
        { "brace", QStringLiteral("weixin://wxpay/bizpayurl?pr={abc}"), false },
        { "vertical bar", QStringLiteral("weixin://wxpay/bizpayurl?pr=a|b"), false },
        { "caret", QStringLiteral("weixin://wxpay/bizpayurl?pr=a^b"), false },
        { "backtick", QStringLiteral("weixin://wxpay/bizpayurl?pr=a`b"), false },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Takes the optional itself, so a missing link is simply invalid and callers need no check
        // of their own.
        EXPECT_EQ(BillingPaymentCredential::isValidCodeURL(row.value), row.valid);
    }
}

TEST(BillingServiceErrorTest, SignInErrorsAreTheFourSessionEndings)
{
    // Walks the underlying values 0 to 12 instead of naming each code. A code added with a higher
    // value is covered only once this bound is raised.
    for (int index = 0; index < 13; ++index) {
        const auto code = static_cast<BillingServiceError::Code>(index);
        // Spelled out here rather than derived, so a code that starts or stops counting as a
        // sign-in error fails the test. Such an error makes the coordinator clear its state, so
        // the set matters beyond this class.
        const bool expected = code == BillingServiceError::Code::authenticationRequired
            || code == BillingServiceError::Code::sessionReplaced
            || code == BillingServiceError::Code::sessionExpired
            || code == BillingServiceError::Code::accountDisabled;
        EXPECT_EQ(BillingServiceError(code).isSignInError(), expected) << index;
        // The text of what() is tied to the name table: a fixed prefix followed by the code's raw
        // name.
        EXPECT_STREQ(BillingServiceError(code).what(),
            ("BillingServiceError." + billingServiceErrorCodeNames.rawValue(code).toStdString()).c_str());
    }
}

} // namespace
} // namespace vantro
