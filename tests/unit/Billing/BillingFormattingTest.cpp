/*
 * Checks the two formatting functions for money and remaining time against tables of inputs and
 * expected texts. Both take the language as an argument; amounts must come out the same in each,
 * while the allowance text differs.
 */
#include "Billing/BillingFormatting.h"

#include <gtest/gtest.h>

namespace vantro {
namespace {

// Values are minor units with two decimals whatever the currency, so 123456 jpy gives "1234.56".
// The currency code is matched without regard to case, and one without a symbol of its own becomes
// an upper-case prefix with a space.
TEST(BillingFormattingTest, AmountParts)
{
    struct Row {
        qint64 minorUnits;
        const char* currency;
        const char* prefix;
        const char* value;
    };
    // The minus sign belongs to the value and not to the prefix. The largest amount is 2^53 + 1,
    // which a detour through double would turn into an ending of .92.
    const QList<Row> rows {
        { 2990, "CNY", "\u00A5", "29.90" }, { 2990, "cny", "\u00A5", "29.90" },
        { 100'000'000, "CNY", "\u00A5", "1000000.00" }, { 0, "CNY", "\u00A5", "0.00" },
        { 5, "CNY", "\u00A5", "0.05" }, { 10, "USD", "$", "0.10" }, { 1999, "usd", "$", "19.99" },
        { 100, "EUR", "\u20AC", "1.00" }, { 123456, "jpy", "JPY ", "1234.56" },
        { -5, "CNY", "\u00A5", "-0.05" },
        { 9'007'199'254'740'993, "CNY", "\u00A5", "90071992547409.93" }, // beyond a double's exact range
    };
    for (const VantroLanguage language : allVantroLanguages) {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.minorUnits);
            EXPECT_EQ(
                BillingFormatting::amountParts(row.minorUnits, QString::fromUtf8(row.currency), language),
                (BillingAmountParts { QString::fromUtf8(row.prefix), QString::fromUtf8(row.value) }));
        }
    }
}

// Time is rounded up to whole seconds before it is split into minutes and seconds. So 59'001 ms
// becomes 60 s and reads "1 min", and 36'061'000 ms is 36061 s, or 601 minutes and 1 second.
// Minutes never roll over into hours.
TEST(BillingFormattingTest, AllowanceText)
{
    struct Row {
        qint64 milliseconds;
        const char* chinese;
        const char* english;
    };
    const QList<Row> rows {
        { -1, "无可用时长", "No time available" },
        { 0, "无可用时长", "No time available" },
        { 1, "剩余 1 秒可用", "1s remaining" },
        { 999, "剩余 1 秒可用", "1s remaining" },
        { 1001, "剩余 2 秒可用", "2s remaining" },
        { 59'000, "剩余 59 秒可用", "59s remaining" },
        { 59'001, "剩余 1 分钟可用", "1 min remaining" },
        { 60'000, "剩余 1 分钟可用", "1 min remaining" },
        { 60'001, "剩余 1 分 1 秒可用", "1m 1s remaining" },
        { 119'500, "剩余 2 分钟可用", "2 min remaining" },
        { 3'600'000, "剩余 60 分钟可用", "60 min remaining" },
        { 36'000'000, "剩余 600 分钟可用", "600 min remaining" },
        { 36'061'000, "剩余 601 分 1 秒可用", "601m 1s remaining" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.milliseconds);
        // Kind and state other than unavailable play no part.
        const BillingStatus status { .kind = BillingEntitlementKind::monthlyMembership,
            .state = BillingEntitlementState::exhausted,
            .remainingDurationMilliseconds = row.milliseconds };
        EXPECT_EQ(BillingFormatting::allowanceText(status, VantroLanguage::simplifiedChinese),
            QString::fromUtf8(row.chinese));
        EXPECT_EQ(BillingFormatting::allowanceText(status, VantroLanguage::english),
            QString::fromUtf8(row.english));
    }
}

TEST(BillingFormattingTest, AllowanceUnavailableWithoutStatusOrForUnavailableState)
{
    // Ten minutes are left on purpose: the unavailable state has to win over a positive duration.
    const BillingStatus unavailable { .kind = BillingEntitlementKind::trial,
        .state = BillingEntitlementState::unavailable,
        .remainingDurationMilliseconds = 600'000 };
    for (const std::optional<BillingStatus>& status :
        { std::optional<BillingStatus>(), std::optional(unavailable) }) {
        EXPECT_EQ(BillingFormatting::allowanceText(status, VantroLanguage::simplifiedChinese),
            QStringLiteral("用量暂不可用"));
        EXPECT_EQ(BillingFormatting::allowanceText(status, VantroLanguage::english),
            QStringLiteral("Usage unavailable"));
    }
}

} // namespace
} // namespace vantro
