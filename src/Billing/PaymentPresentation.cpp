/*
 * Turns a purchase's order, payment state, offer and last sync error into what the payment dialog
 * shows, in the asked language. PaymentPresentation::make first settles a Face, which fixes the
 * screen state and whether the QR code may be drawn. The status texts, countdown, inline button
 * and QR link then follow from that Face, so they cannot disagree about the state. What the order
 * says outranks the payment state unless the order is still pending. The functions share no
 * mutable state; each result depends on the arguments alone.
 */
#include "Billing/PaymentPresentation.h"

#include "Billing/BillingFormatting.h"
#include "Billing/BillingPaymentCredential.h"
#include "Billing/MembershipPresentation.h"

#include <algorithm>
#include <charconv>

namespace vantro {

namespace {

using Screen = PaymentScreenState;
using Payment = BillingPaymentState;

QString refreshTitle(VantroLanguage language)
{
    return vantroText(language, QStringLiteral("刷新"), QStringLiteral("Refresh"));
}

QString payWithWeChat(VantroLanguage language)
{
    return vantroText(language, QStringLiteral("微信扫码支付"), QStringLiteral("Pay with WeChat"));
}

// Seconds since 1970 in the shortest decimal form that reads back as the same double,
// always with a fractional part.
QString secondsSinceEpoch(const QDateTime& date)
{
    // Milliseconds are kept as a fraction: 1500 ms becomes 1.5, while 2000 ms becomes 2 and gets
    // its ".0" further down.
    const double seconds = static_cast<double>(date.toMSecsSinceEpoch()) / 1000.0;
    char buffer[64];
    const auto result
        = std::to_chars(std::begin(buffer), std::end(buffer), seconds, std::chars_format::fixed);
    // to_chars writes no terminating zero, so the length has to come from result.ptr.
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    if (!text.contains(u'.'))
        text += QStringLiteral(".0");
    return text;
}

QString planDescription(const std::optional<BillingOffer>& offer, VantroLanguage language)
{
    // Without this guard a duration of 0 would come out of the rounding below as 1 minute.
    if (!offer || offer->includedDurationMilliseconds < 1) {
        return vantroText(
            language, QStringLiteral("套餐信息待同步"), QStringLiteral("Plan details pending sync"));
    }
    // Rounds up to whole minutes: 60,000 ms gives 59,999 / 60,000 + 1 = 1, and 60,001 ms gives 2.
    // Subtracting 1 first, instead of adding 59,999, cannot overflow for a very large duration.
    const QString minutes = QString::number((offer->includedDurationMilliseconds - 1) / 60'000 + 1);
    return vantroText(language,
        QStringLiteral("默认云服务 ") + minutes + QStringLiteral(" 分钟，购买后生效 1 个月"),
        minutes + QStringLiteral(" minutes of default cloud service, active for one month"));
}

// The button beside the status: refresh where syncing again may help, check the order once
// its code has expired.
std::optional<QString> inlineAction(Screen state, bool synchronizationFailed, VantroLanguage language)
{
    // Tested before the state because face sets this flag only together with scan, and scan on its
    // own gets no button.
    if (synchronizationFailed)
        return refreshTitle(language);
    switch (state) {
    case Screen::unconfirmed:
    case Screen::membershipSyncPending:
    case Screen::uncertain:
    case Screen::incomplete:
        return refreshTitle(language);
    case Screen::expired:
        return vantroText(language, QStringLiteral("检查订单"), QStringLiteral("Check Order"));
    case Screen::scan:
    case Screen::confirming:
    case Screen::synchronizing:
    case Screen::activatingMembership:
    case Screen::success:
    case Screen::restoring:
        break;
    }
    return std::nullopt;
}

} // namespace

void PrintTo(PaymentScreenState state, std::ostream* out)
{
    // Indexed by the enum's numeric value with no range check, so the names must stay in the order
    // in which PaymentScreenState declares its values.
    static constexpr const char* names[]
        = { "scan", "confirming", "unconfirmed", "synchronizing", "activatingMembership",
              "membershipSyncPending", "success", "restoring", "uncertain", "expired", "incomplete" };
    *out << names[static_cast<int>(state)];
}

PaymentPresentation PaymentPresentation::make(const std::optional<BillingOffer>& offer,
    const std::optional<BillingOrder>& order, BillingPaymentState paymentState,
    const std::optional<BillingServiceError>& synchronizationError, VantroLanguage language)
{
    // Everything that depends on the state is read from this one Face; a new rule about when the
    // code shows belongs in face, not here.
    const Face shown = face(order, paymentState, synchronizationError);
    PaymentPresentation value;
    value.state = shown.state;
    value.screenTitle = payWithWeChat(language);
    value.productName = MembershipPresentation::planName(offer, language);
    std::tie(value.title, value.detail) = statusTexts(order, shown, language);
    value.productDescription = planDescription(offer, language);
    // With no order there is no amount to format, so a dash stands in its place.
    value.amountParts = order
        ? BillingFormatting::amountParts(order->amountMinorUnits, order->currency, language)
        : BillingAmountParts { QString(), QStringLiteral("\u2014") };

    // A code can be shown without a countdown when the order lacks one of its two times; the text
    // then refers to the server instead of giving a clock.
    if (shown.showsCode) {
        value.countdown = shown.countdownSeconds ? countdownText(*shown.countdownSeconds, language)
                                                 : vantroText(language, QStringLiteral("有效期以服务端为准"),
                                                     QStringLiteral("Validity is determined by the server"));
    }
    value.countdownSeconds = shown.countdownSeconds;
    // A countdown exists only if the order has both times, which is also what countdownKeyOf
    // needs, so the key is set whenever the seconds are.
    if (shown.countdownSeconds)
        value.countdownKey = countdownKeyOf(order);
    value.inlineActionTitle = inlineAction(shown.state, shown.synchronizationFailed, language);
    // showsCode is set only after face has found an order, so order holds a value here.
    if (shown.showsCode)
        value.qrPayload = order->codeURL;
    return value;
}

PaymentPresentation::Face PaymentPresentation::face(const std::optional<BillingOrder>& order,
    BillingPaymentState paymentState, const std::optional<BillingServiceError>& synchronizationError)
{
    const Screen resolved = resolvedState(order, paymentState);
    Face shown { .state = resolved };
    // Only scan can carry a code. Every other state leaves with no code and no countdown, and a
    // sync error does not change what it shows.
    if (resolved != Screen::scan)
        return shown;
    // The idle and qrReady payment states resolve to scan even when there is no order, and then
    // there is nothing to scan.
    if (!order) {
        shown.state = Screen::incomplete;
        return shown;
    }
    const std::optional<qint64> seconds = countdownSecondsOf(order);
    // The link is tested before the time, so an order with an unusable link shows incomplete even
    // if its countdown has also reached 0.
    if (order->state != BillingOrderState::pending
        || !BillingPaymentCredential::isValidCodeURL(order->codeURL)) {
        shown.state = Screen::incomplete;
    } else if (seconds && *seconds < 1) {
        // The count is already clamped at 0, so this means less than one whole second was left:
        // 999 ms counts as 0 and shows expired, though the order itself is still pending. Missing
        // times give no count and do not expire the code.
        shown.state = Screen::expired;
    } else {
        shown.showsCode = true;
        shown.synchronizationFailed = synchronizationError.has_value();
        shown.countdownSeconds = seconds;
    }
    return shown;
}

std::pair<QString, QString> PaymentPresentation::statusTexts(
    const std::optional<BillingOrder>& order, const Face& face, VantroLanguage language)
{
    // Must come first: a refunded order resolves to incomplete, whose usual text asks for a
    // refresh rather than warning against paying again.
    if (order && order->state == BillingOrderState::refunded) {
        return { vantroText(language, QStringLiteral("订单已退款"), QStringLiteral("Order refunded")),
            vantroText(language, QStringLiteral("该订单无法继续支付，请勿重复支付"),
                QStringLiteral("This order cannot be paid again. Do not submit another payment.")) };
    }
    // The state is still scan here, so copy would give the plain scanning text and hide the failed
    // sync.
    if (face.synchronizationFailed) {
        return { payWithWeChat(language),
            vantroText(language, QStringLiteral("支付码仍有效，订单同步暂时失败，可点击刷新。"),
                QStringLiteral("The QR code remains valid, but order sync failed. Refresh to try again.")) };
    }
    return copy(face.state, language);
}

QString PaymentPresentation::countdownText(qint64 seconds, VantroLanguage language)
{
    // Pads both parts to two digits and lets minutes run past an hour: 125 gives 02:05 and 3725
    // gives 62:05.
    const qint64 s = std::max<qint64>(seconds, 0);
    const QString clock
        = QStringLiteral("%1:%2").arg(s / 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
    return vantroText(language, QStringLiteral("请在 %1 内完成支付").arg(clock),
        QStringLiteral("Complete payment within %1").arg(clock));
}

PaymentDialogTexts PaymentPresentation::dialogTexts(VantroLanguage language)
{
    return {
        .close = vantroText(language, QStringLiteral("关闭"), QStringLiteral("Close")),
        .qrCode
        = vantroText(language, QStringLiteral("微信支付二维码"), QStringLiteral("WeChat payment QR code")),
        .refresh = refreshTitle(language),
        .unrenderableTitle
        = vantroText(language, QStringLiteral("二维码无法显示"), QStringLiteral("QR code unavailable")),
        .unrenderableDetail = vantroText(language, QStringLiteral("请刷新并同步服务端订单信息"),
            QStringLiteral("Refresh to sync payment information with the server")),
        .expiredTitle
        = vantroText(language, QStringLiteral("二维码已过期"), QStringLiteral("QR code expired")),
        .expiredDetail = vantroText(language, QStringLiteral("请刷新并同步服务端订单信息"),
            QStringLiteral("Refresh to sync the order with the server")),
    };
}

PaymentScreenState PaymentPresentation::resolvedState(
    const std::optional<BillingOrder>& order, BillingPaymentState paymentState)
{
    // A settled order decides the screen by itself, so a stale payment state cannot bring back the
    // code for an order that is paid, expired or refunded.
    if (order) {
        switch (order->state) {
        // For a paid order the payment state only tells how far the membership sync has come. Any
        // value other than the two tested, even expired, shows activatingMembership.
        case BillingOrderState::paid:
            if (paymentState == Payment::membershipSyncPending)
                return Screen::membershipSyncPending;
            if (paymentState == Payment::success)
                return Screen::success;
            return Screen::activatingMembership;
        case BillingOrderState::expired:
            return Screen::expired;
        case BillingOrderState::paymentException:
            return Screen::uncertain;
        // Shares the incomplete screen; statusTexts gives it wording of its own.
        case BillingOrderState::refunded:
            return Screen::incomplete;
        // A pending order says nothing final, so the payment state below decides, as it does when
        // there is no order.
        case BillingOrderState::pending:
            break;
        }
    }
    switch (paymentState) {
    case Payment::idle:
    case Payment::qrReady:
        return Screen::scan;
    case Payment::loading:
    case Payment::synchronizing:
        return Screen::synchronizing;
    case Payment::confirming:
        return Screen::confirming;
    case Payment::unconfirmed:
    case Payment::success: // a success without a paid order is not confirmed
        return Screen::unconfirmed;
    case Payment::restoring:
        return Screen::restoring;
    case Payment::activatingMembership:
        return Screen::activatingMembership;
    case Payment::membershipSyncPending:
        return Screen::membershipSyncPending;
    case Payment::expired:
        return Screen::expired;
    case Payment::paymentException:
        return Screen::uncertain;
    case Payment::unavailable:
        return Screen::incomplete;
    }
    return Screen::incomplete;
}

std::optional<qint64> PaymentPresentation::countdownSecondsOf(const std::optional<BillingOrder>& order)
{
    // An empty result means the time left is unknown, which face treats differently from 0,
    // meaning expired.
    if (!order || !order->expiresAt || !order->serverTime)
        return std::nullopt;
    // Integer division truncates toward zero, as the count of whole seconds left must.
    const qint64 seconds = order->serverTime->msecsTo(*order->expiresAt) / 1000;
    // With 90,500 ms left the result is 90; an expiry 5 s before the server time gives -5 and
    // becomes 0; two days, 172,800 s, is cut to 86,400.
    return std::clamp<qint64>(seconds, 0, maximumCountdownSeconds);
}

// The details that mention refreshing or checking the order rely on the button inlineAction offers
// for the same state, so change the two together. The scan title repeats the wording of
// payWithWeChat, which the failed-sync text uses.
std::pair<QString, QString> PaymentPresentation::copy(PaymentScreenState state, VantroLanguage language)
{
    const auto pair = [language](const char16_t* titleZh, const char16_t* titleEn, const char16_t* detailZh,
                          const char16_t* detailEn) {
        return std::pair { vantroText(language, QString::fromUtf16(titleZh), QString::fromUtf16(titleEn)),
            vantroText(language, QString::fromUtf16(detailZh), QString::fromUtf16(detailEn)) };
    };
    switch (state) {
    case Screen::scan:
        return pair(u"微信扫码支付", u"Pay with WeChat", u"请使用微信扫描二维码完成支付",
            u"Scan the QR code with WeChat to pay");
    case Screen::confirming:
        return pair(u"正在确认支付结果", u"Confirming payment", u"请稍候，不要重复支付",
            u"Please wait and do not pay again");
    case Screen::unconfirmed:
        return pair(u"暂未确认支付结果", u"Payment not confirmed", u"我们会继续同步，请勿重复支付",
            u"We will keep syncing. Do not pay again");
    case Screen::synchronizing:
        return pair(
            u"正在同步订单", u"Syncing order", u"正在确认已有订单状态", u"Checking the existing order");
    case Screen::activatingMembership:
        return pair(u"支付已确认", u"Payment confirmed", u"正在同步会员权益，请勿重复支付",
            u"Syncing membership access. Do not pay again");
    case Screen::membershipSyncPending:
        return pair(u"支付已确认，权益待同步", u"Payment confirmed; access pending",
            u"请勿重复支付，可点击刷新再次同步", u"Do not pay again. Refresh to sync membership access");
    case Screen::success:
        return pair(
            u"支付成功", u"Payment successful", u"会员时长已更新", u"Membership time has been updated");
    case Screen::restoring:
        return pair(u"正在恢复二维码", u"Restoring QR code", u"请稍候", u"Please wait");
    case Screen::uncertain:
        return pair(u"支付结果待确认", u"Payment result pending", u"请勿重复支付，稍后可再次同步",
            u"Do not pay again. Sync again later");
    case Screen::expired:
        return pair(u"二维码已过期", u"QR code expired", u"请先检查订单状态，再关闭窗口返回会员套餐。",
            u"Check the order status, then close this window to return to Membership.");
    // Leaves the switch so that incomplete and any value outside the enum share the text below.
    case Screen::incomplete:
        break;
    }
    return pair(u"支付信息不完整", u"Payment details incomplete", u"请点击刷新同步服务端订单信息",
        u"Refresh to sync server order details");
}

// Joins the order id, expiry and server time with colons, as in id:1700000120.0:1700000000.0 for a
// 120 s countdown. A later server time on the same order gives a different key even if the expiry
// has not moved, which tells a newly synced countdown from the earlier one.
std::optional<QString> PaymentPresentation::countdownKeyOf(const std::optional<BillingOrder>& order)
{
    if (!order || !order->expiresAt || !order->serverTime)
        return std::nullopt;
    return order->id.rawValue() + u':' + secondsSinceEpoch(*order->expiresAt) + u':'
        + secondsSinceEpoch(*order->serverTime);
}

} // namespace vantro
