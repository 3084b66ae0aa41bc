/*
 * Checks how MembershipPresentation turns an offer, a status, an order and an error into the
 * texts, prices and button actions of the membership screen. The value built by make() is compared
 * with literal expectations, first per screen state and then for the precedence between competing
 * inputs. make() takes the status twice: the plain one as second argument and the verified one as
 * last, and only the verified one counts while there is an error. Later tests cover minute
 * rounding, plan names, paid prices, end dates and the fixed help texts in both languages.
 */
#include "BillingCoordinatorFixture.h"

#include "Billing/MembershipPresentation.h"

#include <gtest/gtest.h>

namespace vantro {
namespace {

using billing_test::membershipStatus;
using billing_test::pendingOrder;
using billing_test::sampleOffer;
using billing_test::settledOrder;
using billing_test::trialStatus;
using Code = BillingServiceError::Code;
using Entitlement = BillingEntitlementState;
using Kind = BillingEntitlementKind;
using Screen = MembershipScreenState;
using Action = MembershipPrimaryAction;

// Short names for the two languages, passed to make() by the tests that do not loop over all
// languages.
const auto en = VantroLanguage::english;
const auto zh = VantroLanguage::simplifiedChinese;

// Builds a status without dates, paid amount or currency. The defaults, ten minutes left and
// purchases allowed, keep those two fields from deciding the screen unless a test sets them.
BillingStatus statusOf(Kind kind, Entitlement state, qint64 remaining = 600'000, bool purchaseAllowed = true)
{
    BillingStatus status { .kind = kind,
        .state = state,
        .remainingDurationMilliseconds = remaining,
        .purchaseAllowed = purchaseAllowed };
    return status;
}

// Changes only the price and the purchasable flag of the sample offer, so an amount of 0 gives an
// unpriced offer that is otherwise unaltered.
BillingOffer offerWith(qint64 amount, bool purchasable = true)
{
    BillingOffer offer = sampleOffer();
    offer.amountMinorUnits = amount;
    offer.purchasable = purchasable;
    return offer;
}

// One row per screen state, in both languages: what the membership card's button and the
// free card say, and what pressing the button does.
TEST(MembershipPresentationTest, EveryScreenStateInBothLanguages)
{
    // The first four optionals are the inputs to make(), and the rest is what it must produce.
    // Texts are UTF-16 literals because the Chinese ones do not fit Latin-1.
    struct Row {
        const char* name;
        std::optional<BillingOffer> offer;
        std::optional<BillingStatus> status;
        std::optional<BillingOrder> order;
        std::optional<Code> error;
        Screen state;
        const char16_t* actionZh;
        const char16_t* actionEn;
        bool enabled;
        const char16_t* freeActionZh;
        const char16_t* freeActionEn;
        // The number without its currency sign, the same in both languages; a dash stands for a
        // price that cannot be shown.
        const char16_t* priceValue;
        Action action;
    };
    // Some rows differ less than their names suggest. A trial with its allowance used up shows
    // expired and can be bought from, while an exhausted membership shows exhausted with a
    // disabled button. The active row has no offer, so its 29.90 comes from the membership. The
    // networkUnavailable row gets there through an unavailable status, without an error. In the
    // loginInvalid row the ended session wins over a pending order.
    const std::vector<Row> rows {
        { "loading", std::nullopt, std::nullopt, std::nullopt, std::nullopt, Screen::loading, u"请稍候",
            u"Please Wait", false, u"正在同步", u"Syncing", u"\u2014", Action::none },
        { "purchasable", sampleOffer(), trialStatus(), std::nullopt, std::nullopt, Screen::purchasable,
            u"微信扫码购买", u"Buy with WeChat", true, u"当前方案", u"Current Plan", u"29.90",
            Action::purchase },
        { "active", std::nullopt, membershipStatus(Entitlement::active), std::nullopt, std::nullopt,
            Screen::active, u"当前方案", u"Current Plan", false, u"试用已结束", u"Trial Ended", u"29.90",
            Action::none },
        { "exhausted", sampleOffer(), membershipStatus(Entitlement::exhausted), std::nullopt, std::nullopt,
            Screen::exhausted, u"额度已用完", u"Allowance Used", false, u"试用已结束", u"Trial Ended",
            u"29.90", Action::none },
        { "pending", sampleOffer(), trialStatus(), pendingOrder(), std::nullopt, Screen::pending,
            u"查看支付状态", u"View Payment Status", true, u"当前方案", u"Current Plan", u"29.90",
            Action::purchase },
        { "salesUnavailable", offerWith(2990, false), trialStatus(), std::nullopt, std::nullopt,
            Screen::salesUnavailable, u"暂不可购买", u"Unavailable", false, u"当前方案", u"Current Plan",
            u"29.90", Action::none },
        { "priceUnavailable", offerWith(0), trialStatus(), std::nullopt, std::nullopt,
            Screen::priceUnavailable, u"暂不可购买", u"Unavailable", false, u"当前方案", u"Current Plan",
            u"\u2014", Action::none },
        { "networkUnavailable", sampleOffer(), statusOf(Kind::none, Entitlement::unavailable), std::nullopt,
            std::nullopt, Screen::networkUnavailable, u"重新同步", u"Sync Again", true, u"状态待同步",
            u"Status unavailable", u"\u2014", Action::refresh },
        { "loginInvalid", sampleOffer(), trialStatus(), pendingOrder(), Code::sessionExpired,
            Screen::loginInvalid, u"登录后查看", u"Sign In to View", false, u"登录后查看", u"Sign In to View",
            u"\u2014", Action::none },
        { "expired", sampleOffer(), statusOf(Kind::trial, Entitlement::exhausted, 0), std::nullopt,
            std::nullopt, Screen::expired, u"立即办理", u"Subscribe Now", true, u"试用已结束", u"Trial Ended",
            u"29.90", Action::purchase },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Stays empty for rows without a code, since make() tells "no error" from an error by the
        // optional.
        std::optional<BillingServiceError> error;
        if (row.error)
            error = BillingServiceError(*row.error);
        for (VantroLanguage language : allVantroLanguages) {
            // The row's status is passed as both the plain and the verified one, so the two cannot
            // disagree in this test.
            const auto value
                = MembershipPresentation::make(row.offer, row.status, row.order, error, language, row.status);
            EXPECT_EQ(value.state, row.state);
            EXPECT_EQ(value.actionTitle,
                vantroText(language, QString::fromUtf16(row.actionZh), QString::fromUtf16(row.actionEn)));
            // Goes together with the action below: in this table a disabled button always has
            // Action::none, and an enabled one has purchase or refresh.
            EXPECT_EQ(value.actionEnabled, row.enabled);
            EXPECT_EQ(value.freeActionTitle,
                vantroText(
                    language, QString::fromUtf16(row.freeActionZh), QString::fromUtf16(row.freeActionEn)));
            // The free card's button can never be pressed, whatever its title says.
            EXPECT_FALSE(value.freeActionEnabled);
            EXPECT_EQ(value.membershipPrice.value, QString::fromUtf16(row.priceValue));
            EXPECT_EQ(value.primaryAction(), row.action);
            // From here on the expectations do not depend on the row: titles, the free price, the
            // period and the number of benefit lines hold in each state, even while loading.
            EXPECT_EQ(
                value.title, vantroText(language, QStringLiteral("会员套餐"), QStringLiteral("Membership")));
            EXPECT_EQ(value.subtitle,
                vantroText(language, QStringLiteral("选择适合你的默认云服务方案"),
                    QStringLiteral("Choose the default cloud plan that fits you")));
            EXPECT_EQ(
                value.freePlanTitle, vantroText(language, QStringLiteral("免费"), QStringLiteral("Free")));
            EXPECT_EQ(
                value.freePrice, (BillingAmountParts { QStringLiteral("\u00A5"), QStringLiteral("0") }));
            EXPECT_EQ(value.membershipPeriod,
                vantroText(language, QStringLiteral("/ 月"), QStringLiteral("/ month")));
            EXPECT_EQ(value.freeBenefits.size(), 2);
            EXPECT_EQ(value.membershipBenefits.size(), 3);
        }
    }
}

// Runs each error code through four combinations of inputs. A sign-in error wins over all of them;
// any other error gives way to a pending order or a verified current membership, but not to a
// verified status that is unavailable.
TEST(MembershipPresentationTest, ErrorsChooseTheScreenUnlessAnOrderOrMembershipOutranksThem)
{
    // The expected screen and button when the error has nothing to compete with. The action texts
    // are plain char because this test is in English only.
    struct Row {
        Code error;
        Screen state;
        const char* action;
        bool enabled;
    };
    // Sales closed by an error offer "Sync Again" and stay enabled, unlike sales closed by the
    // offer in the previous test, which give a disabled "Unavailable". A missing price stays
    // disabled in both.
    const Row rows[] {
        { Code::authenticationRequired, Screen::loginInvalid, "Sign In to View", false },
        { Code::sessionReplaced, Screen::loginInvalid, "Sign In to View", false },
        { Code::sessionExpired, Screen::loginInvalid, "Sign In to View", false },
        { Code::accountDisabled, Screen::loginInvalid, "Sign In to View", false },
        { Code::priceUnavailable, Screen::priceUnavailable, "Unavailable", false },
        { Code::salesUnavailable, Screen::salesUnavailable, "Sync Again", true },
        { Code::contractUnavailable, Screen::networkUnavailable, "Sync Again", true },
        { Code::orderPendingUnknown, Screen::networkUnavailable, "Sync Again", true },
        { Code::membershipActive, Screen::networkUnavailable, "Sync Again", true },
        { Code::paymentException, Screen::networkUnavailable, "Sync Again", true },
        { Code::rateLimited, Screen::networkUnavailable, "Sync Again", true },
        { Code::serviceUnavailable, Screen::networkUnavailable, "Sync Again", true },
        { Code::invalidResponse, Screen::networkUnavailable, "Sync Again", true },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(billingServiceErrorCodeNames.rawValue(row.error).toStdString());
        const BillingServiceError error(row.error);
        // Decides below whether the error must outrank the order or membership, or give way to it.
        const bool signIn = error.isSignInError();

        // Alone (the plain status is ignored: only the verified one counts).
        const auto alone = MembershipPresentation::make(
            sampleOffer(), membershipStatus(Entitlement::active), std::nullopt, error, en, std::nullopt);
        EXPECT_EQ(alone.state, row.state);
        EXPECT_EQ(alone.actionTitle, QString::fromLatin1(row.action));
        EXPECT_EQ(alone.actionEnabled, row.enabled);
        // The offer passed in has a price, yet the card shows a dash without a currency sign: an
        // error hides the price when no order or membership takes over.
        EXPECT_EQ(alone.membershipPrice, (BillingAmountParts { QString(), QStringLiteral("\u2014") }));
        EXPECT_EQ(alone.expiration, std::nullopt);

        // With a pending order: the order's screen, unless the session is over.
        const auto withOrder = MembershipPresentation::make(
            sampleOffer(), std::nullopt, pendingOrder(), error, en, trialStatus());
        // For example, rateLimited alone shows networkUnavailable, but with this order it shows
        // pending; sessionExpired shows loginInvalid either way.
        EXPECT_EQ(withOrder.state, signIn ? Screen::loginInvalid : Screen::pending);
        if (!signIn) {
            EXPECT_EQ(withOrder.actionTitle, QStringLiteral("View Payment Status"));
            EXPECT_TRUE(withOrder.actionEnabled);
            // The order brings its price back, in contrast to the dash when the error stands
            // alone.
            EXPECT_EQ(withOrder.membershipPrice.value, QStringLiteral("29.90"));
        }

        // With a verified current membership: that membership's screen, unless the session is over.
        const auto withMembership = MembershipPresentation::make(
            sampleOffer(), std::nullopt, std::nullopt, error, en, membershipStatus(Entitlement::exhausted));
        // Exhausted counts as a current membership, so even a membership with no time left
        // outranks an ordinary error.
        EXPECT_EQ(withMembership.state, signIn ? Screen::loginInvalid : Screen::exhausted);

        // A verified status that is unavailable: the error's screen, cards as without a status.
        const auto unavailable = MembershipPresentation::make(sampleOffer(), std::nullopt, std::nullopt,
            error, en, statusOf(Kind::trial, Entitlement::unavailable));
        EXPECT_EQ(unavailable.state, row.state);
        // Left out for sign-in errors, whose free card reads "Sign In to View" instead, as the
        // loginInvalid row of the first test expects.
        if (!signIn)
            EXPECT_EQ(unavailable.freeActionTitle, QStringLiteral("Status unavailable"));
    }
}

// Each case sets up two rules that could both apply and checks which one wins, so reordering the
// rules changes a result here.
TEST(MembershipPresentationTest, RulesWithoutAnErrorApplyInTheirOrder)
{
    // Fixes the error to none and the language to English, and uses one status as both plain and
    // verified, leaving offer, status and order as the only variables.
    const auto make = [](std::optional<BillingOffer> offer, std::optional<BillingStatus> status,
                          std::optional<BillingOrder> order = std::nullopt) {
        return MembershipPresentation::make(offer, status, order, std::nullopt, en, status);
    };
    // A current membership shows even without an offer; a missing offer outranks a trial.
    EXPECT_EQ(make(std::nullopt, membershipStatus(Entitlement::exhausted)).state, Screen::exhausted);
    // The trial alone would allow a purchase, but without an offer there is nothing to sell yet,
    // so the screen keeps loading.
    EXPECT_EQ(make(std::nullopt, trialStatus()).state, Screen::loading);
    // An unpriced offer is unavailable even when purchasable.
    EXPECT_EQ(make(offerWith(0, true), trialStatus()).state, Screen::priceUnavailable);
    // Sales closed by the status.
    EXPECT_EQ(make(sampleOffer(), statusOf(Kind::trial, Entitlement::active, 1, false)).state,
        Screen::salesUnavailable);
    // A payment-exception order outranks an expired trial, but not a missing or unpriced offer.
    const BillingOrder exception = settledOrder(BillingOrderState::paymentException);
    // Without the order, the same offer and status would give the expired screen, as checked
    // further down.
    const auto uncertain = make(sampleOffer(), statusOf(Kind::trial, Entitlement::expired), exception);
    EXPECT_EQ(uncertain.state, Screen::pending);
    EXPECT_EQ(uncertain.actionTitle, QStringLiteral("View Payment Status"));
    EXPECT_EQ(
        make(std::nullopt, statusOf(Kind::trial, Entitlement::expired), exception).state, Screen::loading);
    // Same order and status as above with the price set to 0: the price rule is applied before the
    // order is looked at.
    EXPECT_EQ(make(offerWith(0), statusOf(Kind::trial, Entitlement::expired), exception).state,
        Screen::priceUnavailable);
    // Expired trial and expired membership offer a new purchase; voided and refunded trials read as
    // purchasable.
    EXPECT_EQ(make(sampleOffer(), statusOf(Kind::trial, Entitlement::expired)).state, Screen::expired);
    // The kind makes no difference once the state is expired.
    EXPECT_EQ(
        make(sampleOffer(), statusOf(Kind::monthlyMembership, Entitlement::expired)).state, Screen::expired);
    EXPECT_EQ(make(sampleOffer(), statusOf(Kind::trial, Entitlement::voided)).state, Screen::purchasable);
    EXPECT_EQ(make(sampleOffer(), statusOf(Kind::trial, Entitlement::refunded)).state, Screen::purchasable);
    // A pending order's price is the order's own, and an unavailable status is dropped from the cards.
    BillingOrder order = pendingOrder();
    // Differs from the offer's 29.90 on purpose: 1234 minor units must read 12.34, which shows
    // that the order's amount is used.
    order.amountMinorUnits = 1234;
    const auto pending = make(sampleOffer(), statusOf(Kind::trial, Entitlement::unavailable), order);
    EXPECT_EQ(pending.state, Screen::pending);
    EXPECT_EQ(
        pending.membershipPrice, (BillingAmountParts { QStringLiteral("\u00A5"), QStringLiteral("12.34") }));
    // The order decides the screen, yet the free card still reports the usage as unavailable and
    // does not claim that the trial has ended.
    EXPECT_EQ(pending.freeBenefits.first(), QStringLiteral("Default cloud usage is unavailable"));
    EXPECT_EQ(pending.freeActionTitle, QStringLiteral("Status unavailable"));
}

// Any started minute counts as a whole one, so a user with a little time left is not told there is
// none.
TEST(MembershipPresentationTest, BenefitLinesRoundMinutesUp)
{
    struct Row {
        qint64 remaining;
        const char* english;
        const char16_t* chinese;
    };
    // 60,000 ms is exactly 1 minute, and one millisecond more already makes 2. At 1 ms the result
    // is still 1 minute; only 0 switches to the sentence without a number. The English text keeps
    // the plural "minutes" for 1 as well.
    const Row rows[] {
        { 1, "Default cloud service currently has 1 minutes available", u"默认云服务当前可用 1 分钟" },
        { 60'000, "Default cloud service currently has 1 minutes available", u"默认云服务当前可用 1 分钟" },
        { 60'001, "Default cloud service currently has 2 minutes available", u"默认云服务当前可用 2 分钟" },
        { 0, "No default cloud time is currently available", u"默认云服务当前无可用时长" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.remaining);
        const BillingStatus trial = statusOf(Kind::trial, Entitlement::active, row.remaining);
        const auto english
            = MembershipPresentation::make(sampleOffer(), trial, std::nullopt, std::nullopt, en, trial);
        const auto chinese
            = MembershipPresentation::make(sampleOffer(), trial, std::nullopt, std::nullopt, zh, trial);
        EXPECT_EQ(english.freeBenefits,
            (QStringList { QString::fromLatin1(row.english), QStringLiteral("One free trial per account") }));
        EXPECT_EQ(chinese.freeBenefits,
            (QStringList { QString::fromUtf16(row.chinese), QStringLiteral("每账号一次免费试用") }));
        // Follows the remaining time and not the state: the trial is active in each row, but with
        // 0 ms left the free card already reads "Trial Ended".
        EXPECT_EQ(english.freeActionTitle,
            row.remaining >= 1 ? QStringLiteral("Current Plan") : QStringLiteral("Trial Ended"));
    }

    // With an offer but no status, the membership card can still be filled in full; only the free
    // card lacks its data.
    const auto withOffer = MembershipPresentation::make(
        sampleOffer(), std::nullopt, std::nullopt, std::nullopt, en, std::nullopt);
    EXPECT_EQ(withOffer.membershipBenefits,
        (QStringList { QStringLiteral("600 minutes of default cloud service each month"),
            QStringLiteral("Activates for one month after purchase"),
            QStringLiteral("Benefits sync with your signed-in account") }));
    // A missing status has its own wording, with "trial usage", apart from the "usage is
    // unavailable" line for a status that was received as unavailable.
    EXPECT_EQ(withOffer.freeBenefits.first(), QStringLiteral("Default cloud trial usage is unavailable"));
    EXPECT_EQ(withOffer.productName, QStringLiteral("Monthly"));
    const auto chinese = MembershipPresentation::make(
        offerWith(2990), std::nullopt, std::nullopt, std::nullopt, zh, std::nullopt);
    EXPECT_EQ(chinese.membershipBenefits.first(), QStringLiteral("默认云服务每月 600 分钟"));
    // Without an offer no minutes can be named, so the first line refers to the server's figure
    // and the plan gets a generic name.
    const auto noOffer = MembershipPresentation::make(
        std::nullopt, std::nullopt, std::nullopt, std::nullopt, zh, std::nullopt);
    EXPECT_EQ(noOffer.membershipBenefits.first(), QStringLiteral("默认云服务套餐用量以服务端为准"));
    EXPECT_EQ(noOffer.productName, QStringLiteral("Vantro 会员套餐"));
}

// On an English screen one Chinese character in the offer's name is enough to fall back to "Vantro
// Membership", so a mixed name is replaced too. A Chinese screen shows the offer's name as it is,
// Latin or not.
TEST(MembershipPresentationTest, AnEnglishScreenNeverTitlesThePlanWithAChineseNameOnly)
{
    struct Case {
        const char* name;
        // Empty means that there is no offer at all, which is not the same as an offer with an
        // empty name.
        std::optional<QString> offerName;
        VantroLanguage language;
        QString expected;
    };
    const Case cases[] = {
        { "Chinese name, Chinese screen", QStringLiteral("月度会员"), zh, QStringLiteral("月度会员") },
        { "Chinese name, English screen", QStringLiteral("月度会员"), en,
            QStringLiteral("Vantro Membership") },
        { "mixed name, English screen", QStringLiteral("Vantro 月度会员"), en,
            QStringLiteral("Vantro Membership") },
        { "Latin name, English screen", QStringLiteral("Monthly"), en, QStringLiteral("Monthly") },
        { "Latin name, Chinese screen", QStringLiteral("Monthly"), zh, QStringLiteral("Monthly") },
        { "no offer, English screen", std::nullopt, en, QStringLiteral("Vantro Membership") },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Built only when the row has a name, so the last row reaches the path without an offer.
        std::optional<BillingOffer> offer;
        if (row.offerName) {
            offer = sampleOffer();
            offer->displayName = *row.offerName;
        }
        // The name is checked both directly and through make(), so the screen and other callers of
        // planName() cannot drift apart.
        EXPECT_EQ(MembershipPresentation::planName(offer, row.language), row.expected);
        EXPECT_EQ(MembershipPresentation::make(
                      offer, std::nullopt, std::nullopt, std::nullopt, row.language, std::nullopt)
                      .productName,
            row.expected);
    }
    // Kind::none in an active state means that no trial is running, so the free card says it has
    // ended and gives no minutes.
    const auto ended = MembershipPresentation::make(sampleOffer(), statusOf(Kind::none, Entitlement::active),
        std::nullopt, std::nullopt, zh, std::nullopt);
    EXPECT_EQ(ended.freeBenefits.first(), QStringLiteral("默认云服务免费试用已结束"));
}

// A membership shows what was paid for it, and an end date in the form of the chosen language. The
// price depends on amount and currency together.
TEST(MembershipPresentationTest, MembershipShowsItsPaidPriceAndEndDate)
{
    BillingStatus membership = membershipStatus(Entitlement::active);
    // Noon UTC keeps the date the same in every time zone a test machine may use.
    membership.endsAt = QDateTime(QDate(2026, 1, 5), QTime(12, 0), Qt::UTC);
    const auto english
        = MembershipPresentation::make(sampleOffer(), membership, std::nullopt, std::nullopt, en, membership);
    const auto chinese
        = MembershipPresentation::make(sampleOffer(), membership, std::nullopt, std::nullopt, zh, membership);
    EXPECT_EQ(english.expiration, QStringLiteral("Valid until Jan 5, 2026"));
    EXPECT_EQ(chinese.expiration, QStringLiteral("有效期至 2026年1月5日"));
    EXPECT_EQ(
        english.membershipPrice, (BillingAmountParts { QStringLiteral("\u00A5"), QStringLiteral("29.90") }));

    // Only the currency goes; the paid amount stays set. The card must then say that the amount is
    // unavailable, and not fall back to the offer's price or print a number without its sign.
    membership.currency.reset();
    const auto unpaid
        = MembershipPresentation::make(sampleOffer(), membership, std::nullopt, std::nullopt, en, membership);
    EXPECT_EQ(unpaid.membershipPrice,
        (BillingAmountParts { QString(), QStringLiteral("Paid amount unavailable") }));
    const auto unpaidZh
        = MembershipPresentation::make(sampleOffer(), membership, std::nullopt, std::nullopt, zh, membership);
    EXPECT_EQ(unpaidZh.membershipPrice.value, QStringLiteral("本期实付暂不可用"));

    // A trial never shows an end date.
    BillingStatus trial = trialStatus();
    // The same end date that produced a line for the membership, so the kind alone must account
    // for its absence here.
    trial.endsAt = membership.endsAt;
    EXPECT_EQ(
        MembershipPresentation::make(sampleOffer(), trial, std::nullopt, std::nullopt, en, trial).expiration,
        std::nullopt);
}

TEST(MembershipPresentationTest, ScreenTextsInBothLanguagesWithFourHelpRows)
{
    // Flattens the texts into one list in a fixed order, so that the same index means the same
    // text in both languages. A text field added to MembershipScreenTexts is checked only once it
    // is added here too.
    const auto all = [](const MembershipScreenTexts& texts) {
        QStringList list { texts.back, texts.usageDetails, texts.getMoreUsage, texts.usageHelp,
            texts.usageRemaining, texts.usageHelpTitle };
        for (const MembershipScreenTexts::HelpRow& row : texts.usageHelpRows)
            list << row.title << row.detail;
        return list;
    };
    const QStringList chinese = all(MembershipPresentation::screenTexts(VantroLanguage::simplifiedChinese));
    const QStringList english = all(MembershipPresentation::screenTexts(VantroLanguage::english));
    // Six single texts plus a title and a detail for each of four help rows make 14. These are
    // assertions that stop the test, because the loop below uses one index for both lists.
    ASSERT_EQ(chinese.size(), 6 + 4 * 2);
    ASSERT_EQ(english.size(), chinese.size());
    for (qsizetype index = 0; index < chinese.size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_FALSE(chinese[index].isEmpty());
        // Catches a text left untranslated, while the script check below catches Chinese
        // characters inside an English text.
        EXPECT_NE(chinese[index], english[index]);
        for (const QChar character : english[index])
            EXPECT_NE(character.script(), QChar::Script_Han) << english[index].toStdString();
    }
    // The button's two titles must differ: the summary tells them apart to choose its icon.
    const MembershipScreenTexts zh = MembershipPresentation::screenTexts(VantroLanguage::simplifiedChinese);
    // Here zh is the local set of texts, which hides the language constant of the same name.
    EXPECT_NE(zh.usageDetails, zh.getMoreUsage);
    EXPECT_EQ(zh.usageHelpRows.last().detail,
        u"免费额度一次性发放，不自动恢复；会员额度按服务端周期刷新，未用完不结转。");
}

} // namespace
} // namespace vantro
