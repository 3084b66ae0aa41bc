/*
 * Checks how PaymentPresentation::make() turns an offer, an order, a payment state, an optional
 * synchronisation error and a language into the texts, countdown, action and QR payload of the
 * payment screen. A table pins one example of each screen state in both languages; the tests after
 * it vary single inputs such as the offer's name, the expiry, the error or a missing order. No
 * clock is passed to make(), so orders get their expiry as a distance from clockStart and the
 * remaining time follows from that. The last two tests cover countdownText() and dialogTexts() on
 * their own.
 */
#include "BillingCoordinatorFixture.h"

#include "Billing/PaymentPresentation.h"

#include <gtest/gtest.h>

namespace vantro {
namespace {

using billing_test::clockStart;
using billing_test::pendingOrder;
using billing_test::sampleOffer;
using billing_test::settledOrder;
using Code = BillingServiceError::Code;
using Payment = BillingPaymentState;
using Screen = PaymentScreenState;

const auto en = VantroLanguage::english;
const auto zh = VantroLanguage::simplifiedChinese;
// Has to equal the code link that pendingOrder() carries by default, because the scan cases
// compare the payload with it.
const QString link = QStringLiteral("weixin://wxpay/bizpayurl?pr=Z");

// The distance counts from clockStart, and a negative one puts the expiry in the past. For
// example, 299'600 leaves 299 whole seconds, while 999 leaves none and counts as expired.
BillingOrder pendingExpiringIn(qint64 milliseconds)
{
    BillingOrder order = pendingOrder();
    order.expiresAt = clockStart.addMSecs(milliseconds);
    return order;
}

// One row per screen state, in both languages: texts, countdown, inline action and payload.
TEST(PaymentPresentationTest, EveryScreenStateInBothLanguages)
{
    // One combination of order and payment state with everything the screen should then show.
    struct Row {
        const char* name;
        std::optional<BillingOrder> order;
        Payment payment;
        Screen state;
        const char16_t* titleZh;
        const char16_t* titleEn;
        const char16_t* detailZh;
        const char16_t* detailEn;
        // Also decides whether a countdownKey is expected: both are present or both are absent.
        std::optional<qint64> countdownSeconds;
        const char16_t* actionZh; // null: no inline action
        const char16_t* actionEn;
        // Stands for two expectations: the payload equals link, and the countdown text is not
        // empty.
        bool showsCode;
    };
    // The screen state follows from the order and the payment state together. Payment::success
    // gives success with a paid order but unconfirmed with a pending one, and a paid order gives
    // three different screens depending on the payment state. An order in paymentException ends as
    // uncertain even while the payment state is qrReady, so no code is offered for it.
    const std::vector<Row> rows {
        { "scan", pendingExpiringIn(299'600), Payment::qrReady, Screen::scan, u"微信扫码支付",
            u"Pay with WeChat", u"请使用微信扫描二维码完成支付", u"Scan the QR code with WeChat to pay", 299,
            nullptr, nullptr, true },
        { "confirming", pendingOrder(), Payment::confirming, Screen::confirming, u"正在确认支付结果",
            u"Confirming payment", u"请稍候，不要重复支付", u"Please wait and do not pay again", std::nullopt,
            nullptr, nullptr, false },
        { "unconfirmed", pendingOrder(), Payment::success, Screen::unconfirmed, u"暂未确认支付结果",
            u"Payment not confirmed", u"我们会继续同步，请勿重复支付",
            u"We will keep syncing. Do not pay again", std::nullopt, u"刷新", u"Refresh", false },
        { "synchronizing", std::nullopt, Payment::loading, Screen::synchronizing, u"正在同步订单",
            u"Syncing order", u"正在确认已有订单状态", u"Checking the existing order", std::nullopt, nullptr,
            nullptr, false },
        { "activatingMembership", settledOrder(BillingOrderState::paid), Payment::confirming,
            Screen::activatingMembership, u"支付已确认", u"Payment confirmed",
            u"正在同步会员权益，请勿重复支付", u"Syncing membership access. Do not pay again", std::nullopt,
            nullptr, nullptr, false },
        { "membershipSyncPending", settledOrder(BillingOrderState::paid), Payment::membershipSyncPending,
            Screen::membershipSyncPending, u"支付已确认，权益待同步", u"Payment confirmed; access pending",
            u"请勿重复支付，可点击刷新再次同步", u"Do not pay again. Refresh to sync membership access",
            std::nullopt, u"刷新", u"Refresh", false },
        { "success", settledOrder(BillingOrderState::paid), Payment::success, Screen::success, u"支付成功",
            u"Payment successful", u"会员时长已更新", u"Membership time has been updated", std::nullopt,
            nullptr, nullptr, false },
        { "restoring", pendingOrder(), Payment::restoring, Screen::restoring, u"正在恢复二维码",
            u"Restoring QR code", u"请稍候", u"Please wait", std::nullopt, nullptr, nullptr, false },
        { "uncertain", settledOrder(BillingOrderState::paymentException), Payment::qrReady, Screen::uncertain,
            u"支付结果待确认", u"Payment result pending", u"请勿重复支付，稍后可再次同步",
            u"Do not pay again. Sync again later", std::nullopt, u"刷新", u"Refresh", false },
        { "expired", pendingExpiringIn(999), Payment::qrReady, Screen::expired, u"二维码已过期",
            u"QR code expired", u"请先检查订单状态，再关闭窗口返回会员套餐。",
            u"Check the order status, then close this window to return to Membership.", std::nullopt,
            u"检查订单", u"Check Order", false },
        { "incomplete", pendingOrder('Z', false), Payment::idle, Screen::incomplete, u"支付信息不完整",
            u"Payment details incomplete", u"请点击刷新同步服务端订单信息",
            u"Refresh to sync server order details", std::nullopt, u"刷新", u"Refresh", false },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (VantroLanguage language : allVantroLanguages) {
            const auto value
                = PaymentPresentation::make(sampleOffer(), row.order, row.payment, std::nullopt, language);
            // Chooses the expected text for the current language. Inside the lambda zh and en are
            // the two texts and hide the language constants of the same names.
            const auto pick = [language](const char16_t* zh, const char16_t* en) {
                return vantroText(language, QString::fromUtf16(zh), QString::fromUtf16(en));
            };
            EXPECT_EQ(value.state, row.state);
            // The screen title stays the same in every state; only title and detail follow the
            // state.
            EXPECT_EQ(value.screenTitle, pick(u"微信扫码支付", u"Pay with WeChat"));
            EXPECT_EQ(value.title, pick(row.titleZh, row.titleEn));
            EXPECT_EQ(value.detail, pick(row.detailZh, row.detailEn));
            EXPECT_EQ(value.countdownSeconds, row.countdownSeconds);
            // A key without seconds, or seconds without a key, would be an error in any row.
            EXPECT_EQ(value.countdownKey.has_value(), row.countdownSeconds.has_value());
            if (row.actionZh)
                EXPECT_EQ(value.inlineActionTitle, pick(row.actionZh, row.actionEn));
            else
                EXPECT_EQ(value.inlineActionTitle, std::nullopt);
            EXPECT_EQ(value.qrPayload, row.showsCode ? std::optional(link) : std::nullopt);
            // Holds for these rows, where each order shown with a code has an expiry. Without an
            // expiry there is text but no number of seconds, as the scan test below shows.
            EXPECT_EQ(value.countdown.isEmpty(), !row.showsCode);
            // The sample name is not Chinese and appears unchanged in both languages.
            EXPECT_EQ(value.productName, QStringLiteral("Monthly"));
            EXPECT_EQ(value.productDescription,
                pick(u"默认云服务 600 分钟，购买后生效 1 个月",
                    u"600 minutes of default cloud service, active for one month"));
        }
    }
}

// A Chinese offer name is kept on the Chinese screen but replaced by a general name on the English
// one. The replacement works in one direction only: the table above expects "Monthly" on the
// Chinese screen too.
TEST(PaymentPresentationTest, TheProductLineFollowsTheScreensLanguageForAChineseOfferName)
{
    BillingOffer offer = sampleOffer();
    offer.displayName = QStringLiteral("月度会员");
    EXPECT_EQ(
        PaymentPresentation::make(offer, pendingOrder(), Payment::qrReady, std::nullopt, en).productName,
        QStringLiteral("Vantro Membership"));
    EXPECT_EQ(
        PaymentPresentation::make(offer, pendingOrder(), Payment::qrReady, std::nullopt, zh).productName,
        QStringLiteral("月度会员"));
}

TEST(PaymentPresentationTest, ScanShowsTheCodeWithItsCountdown)
{
    const auto scan = PaymentPresentation::make(
        sampleOffer(), pendingExpiringIn(299'600), Payment::qrReady, std::nullopt, en);
    // 299.6 seconds are cut to 299, which is 4 minutes and 59 seconds; rounding up would show
    // 05:00.
    EXPECT_EQ(scan.countdown, QStringLiteral("Complete payment within 04:59"));
    // The key joins the order identifier, the expiry and the reference time, both in seconds with
    // one decimal: 1767225600.0 plus 299.6 gives 1767225899.6. A new expiry for the same order
    // therefore gives a different key.
    EXPECT_EQ(
        scan.countdownKey, QStringLiteral("0123456789ABCDEFGHJKMNPQRSTVWXYZ:1767225899.6:1767225600.0"));
    EXPECT_EQ(scan.amountParts, (BillingAmountParts { QStringLiteral("\u00A5"), QStringLiteral("29.90") }));
    const auto chinese = PaymentPresentation::make(
        sampleOffer(), pendingExpiringIn(299'600), Payment::qrReady, std::nullopt, zh);
    EXPECT_EQ(chinese.countdown, QStringLiteral("请在 04:59 内完成支付"));

    // At or within a second of the server's time the code has expired.
    for (qint64 ms : { 0, 999, -5000 }) {
        SCOPED_TRACE(ms);
        const auto expired = PaymentPresentation::make(
            sampleOffer(), pendingExpiringIn(ms), Payment::qrReady, std::nullopt, en);
        // 999 ms comes to 0 whole seconds, so it is treated like 0 and -5000 although the expiry
        // itself still lies ahead.
        EXPECT_EQ(expired.state, Screen::expired);
        EXPECT_EQ(expired.qrPayload, std::nullopt);
        // The countdown text is a plain string and is empty when there is none, while the payload
        // and the seconds use nullopt.
        EXPECT_EQ(expired.countdown, QString());
        EXPECT_EQ(expired.countdownSeconds, std::nullopt);
        EXPECT_EQ(expired.inlineActionTitle, QStringLiteral("Check Order"));
    }

    // Without an expiry the server decides the validity.
    BillingOrder open = pendingOrder();
    // A missing expiry is not an expired one: the state stays scan, and a fixed sentence takes the
    // place of the running time.
    open.expiresAt.reset();
    const auto unbounded = PaymentPresentation::make(sampleOffer(), open, Payment::qrReady, std::nullopt, en);
    EXPECT_EQ(unbounded.state, Screen::scan);
    EXPECT_EQ(unbounded.countdown, QStringLiteral("Validity is determined by the server"));
    EXPECT_EQ(unbounded.countdownSeconds, std::nullopt);
    EXPECT_EQ(unbounded.countdownKey, std::nullopt);

    // A server time far before the expiry cannot ask for a wait beyond a day.
    const auto far = PaymentPresentation::make(
        sampleOffer(), pendingExpiringIn(qint64(400) * 24 * 3600 * 1000), Payment::qrReady, std::nullopt, en);
    // 400 days are 34,560,000 seconds, which have to be cut to the maximum. The qint64 in the
    // argument matters, since 34,560,000,000 ms does not fit in 32 bits.
    EXPECT_EQ(far.countdownSeconds, PaymentPresentation::maximumCountdownSeconds);
}

// During scan an error replaces the detail text and adds a refresh action, while the state, the
// title and the code stay as they were.
TEST(PaymentPresentationTest, SynchronisationErrorOnlyChangesTheScanState)
{
    const BillingServiceError error(Code::serviceUnavailable);
    const auto scan = PaymentPresentation::make(sampleOffer(), pendingOrder(), Payment::qrReady, error, en);
    EXPECT_EQ(scan.state, Screen::scan);
    EXPECT_EQ(scan.title, QStringLiteral("Pay with WeChat"));
    EXPECT_EQ(scan.detail,
        QStringLiteral("The QR code remains valid, but order sync failed. Refresh to try again."));
    EXPECT_EQ(scan.inlineActionTitle, QStringLiteral("Refresh"));
    // The code stays on screen because a failed synchronisation says nothing against the link.
    EXPECT_EQ(scan.qrPayload, link);
    EXPECT_EQ(PaymentPresentation::make(sampleOffer(), pendingOrder(), Payment::qrReady, error, zh).detail,
        QStringLiteral("支付码仍有效，订单同步暂时失败，可点击刷新。"));

    const auto restoring
        = PaymentPresentation::make(sampleOffer(), pendingOrder(), Payment::restoring, error, en);
    // Compares the whole presentation, so a trace of the error in any compared field of the
    // restoring state would fail.
    EXPECT_EQ(restoring,
        PaymentPresentation::make(sampleOffer(), pendingOrder(), Payment::restoring, std::nullopt, en));
}

TEST(PaymentPresentationTest, StatesWithoutAUsableOrder)
{
    // No order: loading synchronises with a placeholder amount; idle and qrReady are incomplete.
    const auto loading
        = PaymentPresentation::make(std::nullopt, std::nullopt, Payment::loading, std::nullopt, en);
    // Without an order, loading reads as synchronising and not as a fault, and the missing offer
    // is filled with general texts.
    EXPECT_EQ(loading.state, Screen::synchronizing);
    // An empty currency symbol and a dash stand in for the amount, so no price is shown that is
    // not known.
    EXPECT_EQ(loading.amountParts, (BillingAmountParts { QString(), QStringLiteral("\u2014") }));
    EXPECT_EQ(loading.productName, QStringLiteral("Vantro Membership"));
    EXPECT_EQ(loading.productDescription, QStringLiteral("Plan details pending sync"));
    EXPECT_EQ(PaymentPresentation::make(std::nullopt, std::nullopt, Payment::loading, std::nullopt, zh)
                  .productDescription,
        QStringLiteral("套餐信息待同步"));
    for (Payment payment : { Payment::idle, Payment::qrReady })
        EXPECT_EQ(PaymentPresentation::make(std::nullopt, std::nullopt, payment, std::nullopt, en).state,
            Screen::incomplete);

    // A refunded order has its own texts.
    const auto refunded = PaymentPresentation::make(
        sampleOffer(), settledOrder(BillingOrderState::refunded), Payment::unavailable, std::nullopt, en);
    // The state is the same incomplete as for missing details, yet the texts differ. The texts
    // therefore cannot be derived from the state alone.
    EXPECT_EQ(refunded.state, Screen::incomplete);
    EXPECT_EQ(refunded.title, QStringLiteral("Order refunded"));
    EXPECT_EQ(
        refunded.detail, QStringLiteral("This order cannot be paid again. Do not submit another payment."));
    EXPECT_EQ(refunded.inlineActionTitle, QStringLiteral("Refresh"));

    // A link the check refuses never becomes a payload.
    BillingOrder bad = pendingOrder();
    // The order is still pending and the payment state is qrReady, so the link alone turns the
    // screen from scan to incomplete.
    bad.codeURL = QStringLiteral("https://pay.example/qr");
    EXPECT_EQ(PaymentPresentation::make(sampleOffer(), bad, Payment::qrReady, std::nullopt, en).state,
        Screen::incomplete);
}

// Negative input is held at 00:00, both parts are padded to two digits, and minutes do not roll
// over into hours: 6000 seconds give 100:00.
TEST(PaymentPresentationTest, CountdownText)
{
    const std::pair<qint64, const char*> rows[] {
        { -5, "Complete payment within 00:00" },
        { 0, "Complete payment within 00:00" },
        { 59, "Complete payment within 00:59" },
        { 60, "Complete payment within 01:00" },
        { 6000, "Complete payment within 100:00" },
    };
    for (const auto& [seconds, text] : rows)
        EXPECT_EQ(PaymentPresentation::countdownText(seconds, en), QString::fromLatin1(text)) << seconds;
    EXPECT_EQ(PaymentPresentation::countdownText(61, zh), QStringLiteral("请在 01:01 内完成支付"));
}

TEST(PaymentPresentationTest, DialogTextsInBothLanguages)
{
    struct Case {
        // A pointer to the field under test, so one loop can read the same field from the Chinese
        // and the English texts.
        QString PaymentDialogTexts::*text;
        const char16_t* chinese;
        const char16_t* english;
    };
    // The two details share one Chinese sentence but differ in English, so they have to remain
    // separate fields. The expired title matches the one make() gives, while the expired detail
    // does not.
    const Case cases[] = {
        { &PaymentDialogTexts::close, u"关闭", u"Close" },
        { &PaymentDialogTexts::qrCode, u"微信支付二维码", u"WeChat payment QR code" },
        { &PaymentDialogTexts::refresh, u"刷新", u"Refresh" },
        { &PaymentDialogTexts::unrenderableTitle, u"二维码无法显示", u"QR code unavailable" },
        { &PaymentDialogTexts::unrenderableDetail, u"请刷新并同步服务端订单信息",
            u"Refresh to sync payment information with the server" },
        { &PaymentDialogTexts::expiredTitle, u"二维码已过期", u"QR code expired" },
        { &PaymentDialogTexts::expiredDetail, u"请刷新并同步服务端订单信息",
            u"Refresh to sync the order with the server" },
    };
    const PaymentDialogTexts chinese = PaymentPresentation::dialogTexts(zh);
    const PaymentDialogTexts english = PaymentPresentation::dialogTexts(en);
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.english).toStdString());
        EXPECT_EQ(chinese.*c.text, QString::fromUtf16(c.chinese));
        EXPECT_EQ(english.*c.text, QString::fromUtf16(c.english));
    }
}

} // namespace
} // namespace vantro
