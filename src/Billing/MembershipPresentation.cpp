/*
 * Works out what the membership screen shows from the offer, the status, the order and an error,
 * with no state kept between calls. make() tries its cases in a fixed order and the first match
 * wins: an error, a pending order, an unavailable status, a current membership, then the offer's
 * own condition, and last the kinds of purchase. forError() handles the error case and may call
 * make() again without the error. Every path ends in build(), which fills in the shared texts, and
 * primaryAction() later derives the button's effect from the stored state.
 */
#include "Billing/MembershipPresentation.h"

#include "Billing/BillingFormatting.h"

#include <QLocale>
#include <algorithm>

namespace vantro {

namespace {

using Code = BillingServiceError::Code;
using Kind = BillingEntitlementKind;
using Entitlement = BillingEntitlementState;
using Screen = MembershipScreenState;

// Whole minutes, a started minute counting as a whole one; only for ms >= 1.
qint64 roundedUpMinutes(qint64 milliseconds)
{
    // 1 ms and 60,000 ms both give 1, and 60,001 ms gives 2. Zero would also give 1, because -1 /
    // 60,000 truncates to 0, so callers test for at least 1 ms first.
    return (milliseconds - 1) / 60'000 + 1;
}

BillingAmountParts placeholderPrice()
{
    // The first part holds the currency sign and the second the figure, so this is a lone dash
    // without a sign.
    return { QString(), QStringLiteral("\u2014") };
}

BillingAmountParts freePriceParts()
{
    return { QStringLiteral("\u00A5"), QStringLiteral("0") };
}

bool isPending(const std::optional<BillingOrder>& order)
{
    return order && order->state == BillingOrderState::pending;
}

bool hasKindAndState(
    const std::optional<BillingStatus>& status, Kind kind, std::initializer_list<Entitlement> states)
{
    // A missing status matches nothing, so a true result also tells the caller that the status may
    // be dereferenced.
    if (!status || status->kind != kind)
        return false;
    for (Entitlement state : states) {
        if (status->state == state)
            return true;
    }
    return false;
}

QString syncAgain(VantroLanguage language)
{
    // vantroText takes the Chinese text first and the English text second. Both are strings, so
    // swapped arguments would still compile and show the wrong language.
    return vantroText(language, QStringLiteral("重新同步"), QStringLiteral("Sync Again"));
}

QString unavailableTitle(VantroLanguage language)
{
    return vantroText(language, QStringLiteral("暂不可购买"), QStringLiteral("Unavailable"));
}

QString viewPaymentStatus(VantroLanguage language)
{
    return vantroText(language, QStringLiteral("查看支付状态"), QStringLiteral("View Payment Status"));
}

QString subscribeNow(VantroLanguage language)
{
    return vantroText(language, QStringLiteral("立即办理"), QStringLiteral("Subscribe Now"));
}

QString signInToView(VantroLanguage language)
{
    return vantroText(language, QStringLiteral("登录后查看"), QStringLiteral("Sign In to View"));
}

QString usageUnavailable(VantroLanguage language)
{
    return vantroText(language, QStringLiteral("默认云服务用量暂不可用"),
        QStringLiteral("Default cloud usage is unavailable"));
}

} // namespace

void PrintTo(MembershipScreenState state, std::ostream* out)
{
    // The names are indexed by the enumerator's position. A state added to or moved within
    // MembershipScreenState needs the same change here, or the wrong name is printed or the read
    // runs past the array.
    static constexpr const char* names[] = { "loading", "purchasable", "active", "exhausted", "pending",
        "salesUnavailable", "priceUnavailable", "networkUnavailable", "loginInvalid", "expired" };
    *out << names[static_cast<int>(state)];
}

// The screen while the billing state could not be read: the error chooses it, unless a pending
// order or a running membership outranks it.
MembershipPresentation MembershipPresentation::forError(const std::optional<BillingOffer>& offer,
    const std::optional<BillingOrder>& order, const BillingServiceError& error, VantroLanguage language,
    const std::optional<BillingStatus>& verifiedStatus)
{
    // These defaults serve the error codes that merely break out of the switch: the network screen
    // with an enabled button to sync again.
    Screen state = Screen::networkUnavailable;
    QString actionTitle = syncAgain(language);
    bool actionEnabled = true;
    switch (error.code()) {
    case Code::authenticationRequired:
    case Code::sessionReplaced:
    case Code::sessionExpired:
    case Code::accountDisabled:
        // The session is over: nothing the account holds is shown.
        return build(Screen::loginInvalid, offer, std::nullopt, language, placeholderPrice(),
            signInToView(language), false);
    case Code::priceUnavailable:
        state = Screen::priceUnavailable;
        actionTitle = unavailableTitle(language);
        actionEnabled = false;
        break;
    case Code::salesUnavailable:
        // Title and button keep their defaults here, so primaryAction() answers refresh. make()
        // builds the same state with a disabled button, for which primaryAction() answers none.
        state = Screen::salesUnavailable;
        break;
    case Code::contractUnavailable:
    case Code::orderPendingUnknown:
    case Code::membershipActive:
    case Code::paymentException:
    case Code::rateLimited:
    case Code::serviceUnavailable:
    case Code::invalidResponse:
        break;
    }
    // A status that reads unavailable is treated as no status. Left in place, it would make
    // freePlan() say "Trial Ended" although nothing is known about the trial; without it the text
    // is "Status unavailable".
    std::optional<BillingStatus> used = verifiedStatus;
    if (used && used->state == Entitlement::unavailable)
        used.reset();
    // A pending order and a current membership are facts the error does not undo.
    if (isPending(order) || (used && used->showsCurrentMembership()))
        return make(offer, used, order, std::nullopt, language, std::nullopt);
    // An error screen shows the placeholder price even when the offer is known. The offer is still
    // passed on, because build() takes the plan name and the monthly allowance from it.
    return build(state, offer, used, language, placeholderPrice(), actionTitle, actionEnabled);
}

MembershipPresentation MembershipPresentation::make(const std::optional<BillingOffer>& offer,
    const std::optional<BillingStatus>& status, const std::optional<BillingOrder>& order,
    const std::optional<BillingServiceError>& error, VantroLanguage language,
    const std::optional<BillingStatus>& verifiedStatus)
{
    // An error is dealt with before everything else. forError() may call back into this function,
    // but with no error, so the two call each other at most once.
    if (error)
        return forError(offer, order, *error, language, verifiedStatus);

    // A pending order comes ahead of the status and offer checks, so it stays on screen even when
    // the status is unavailable or no offer is loaded. The price is the order's own amount, not
    // that of the current offer.
    if (isPending(order)) {
        std::optional<BillingStatus> shown = status;
        if (shown && shown->state == Entitlement::unavailable)
            shown.reset();
        return build(Screen::pending, offer, shown, language,
            BillingFormatting::amountParts(order->amountMinorUnits, order->currency, language),
            viewPaymentStatus(language), true);
    }
    // The status is withheld from build() for the same reason as in forError(): freePlan() would
    // read it as an ended trial.
    if (status && status->state == Entitlement::unavailable)
        return build(Screen::networkUnavailable, offer, std::nullopt, language, placeholderPrice(),
            syncAgain(language), true);
    // The current membership is looked at before the offer, so it is shown with the amount
    // actually paid even when no offer has been loaded.
    if (hasKindAndState(status, Kind::monthlyMembership, { Entitlement::exhausted }))
        return build(Screen::exhausted, offer, status, language, actualPaidPrice(*status, language),
            vantroText(language, QStringLiteral("额度已用完"), QStringLiteral("Allowance Used")), false);
    if (hasKindAndState(status, Kind::monthlyMembership, { Entitlement::active }))
        return build(Screen::active, offer, status, language, actualPaidPrice(*status, language),
            vantroText(language, QStringLiteral("当前方案"), QStringLiteral("Current Plan")), false);
    // From here on the screen is about a possible purchase, which needs an offer. A known status
    // is still passed on, so the free plan card can show it while the offer is missing.
    if (!offer)
        return build(Screen::loading, offer, status, language, placeholderPrice(),
            vantroText(language, QStringLiteral("请稍候"), QStringLiteral("Please Wait")), false);
    // Offers made by BillingWireConversion have an amount of at least 1. The check covers an offer
    // built another way, so that zero or less does not appear as a price.
    if (offer->amountMinorUnits < 1)
        return build(Screen::priceUnavailable, offer, status, language, placeholderPrice(),
            unavailableTitle(language), false);

    const BillingAmountParts offerPrice
        = BillingFormatting::amountParts(offer->amountMinorUnits, offer->currency, language);
    // A missing status does not block the sale; a status has to be present and say that purchase
    // is not allowed.
    if (!offer->purchasable || (status && !status->purchaseAllowed))
        return build(
            Screen::salesUnavailable, offer, status, language, offerPrice, unavailableTitle(language), false);
    // This case shares the pending screen and its button with a pending order, but it comes after
    // the sale checks and shows the offer's price instead of the order's.
    if (order && order->state == BillingOrderState::paymentException)
        return build(Screen::pending, offer, status, language, offerPrice, viewPaymentStatus(language), true);
    // A used-up trial counts as ended just like an expired one. An exhausted monthly membership
    // does not belong here: it was handled above as still running.
    if (hasKindAndState(status, Kind::trial, { Entitlement::exhausted, Entitlement::expired })
        || hasKindAndState(status, Kind::monthlyMembership, { Entitlement::expired }))
        return build(Screen::expired, offer, status, language, offerPrice, subscribeNow(language), true);
    // What remains can be bought: for example no known status, no entitlement, a trial still
    // running, or a refunded membership whose status allows a purchase.
    return build(Screen::purchasable, offer, status, language, offerPrice,
        vantroText(language, QStringLiteral("微信扫码购买"), QStringLiteral("Buy with WeChat")), true);
}

MembershipPrimaryAction MembershipPresentation::primaryAction() const
{
    switch (state) {
    // A pending order leads to the same action as a new purchase, although its button is titled as
    // a look at the payment status.
    case Screen::purchasable:
    case Screen::pending:
    case Screen::expired:
        return MembershipPrimaryAction::purchase;
    case Screen::networkUnavailable:
        return MembershipPrimaryAction::refresh;
    case Screen::salesUnavailable:
        return actionEnabled ? MembershipPrimaryAction::refresh : MembershipPrimaryAction::none;
    case Screen::loading:
    case Screen::active:
    case Screen::exhausted:
    case Screen::priceUnavailable:
    case Screen::loginInvalid:
        break;
    }
    return MembershipPrimaryAction::none;
}

MembershipPresentation MembershipPresentation::build(MembershipScreenState state,
    const std::optional<BillingOffer>& offer, const std::optional<BillingStatus>& status,
    VantroLanguage language, BillingAmountParts membershipPrice, QString actionTitle, bool actionEnabled)
{
    MembershipPresentation value;
    value.state = state;
    value.title = vantroText(language, QStringLiteral("会员套餐"), QStringLiteral("Membership"));
    value.subtitle = vantroText(language, QStringLiteral("选择适合你的默认云服务方案"),
        QStringLiteral("Choose the default cloud plan that fits you"));
    value.productName = planName(offer, language);
    value.freePrice = freePriceParts();
    value.membershipPrice = std::move(membershipPrice);
    value.membershipPeriod = vantroText(language, QStringLiteral("/ 月"), QStringLiteral("/ month"));
    // State and status are both passed, because a missing status is worded differently from screen
    // to screen.
    value.freeBenefits = freeBenefitLines(status, state, language);
    value.membershipBenefits = membershipBenefitLines(offer, language);
    // The end date is tied to the monthly membership; a trial's end date is not shown even when
    // the status has one.
    if (status && status->kind == Kind::monthlyMembership && status->endsAt)
        value.expiration = expirationText(*status->endsAt, language);
    value.actionTitle = std::move(actionTitle);
    value.actionEnabled = actionEnabled;
    value.freePlanTitle = vantroText(language, QStringLiteral("免费"), QStringLiteral("Free"));
    value.freeActionTitle = freePlan(status, state, language);
    value.freeActionEnabled = false;
    return value;
}

QString MembershipPresentation::planName(const std::optional<BillingOffer>& offer, VantroLanguage language)
{
    const auto isHan = [](QChar character) { return character.script() == QChar::Script_Han; };
    // A single Han character is enough to set the name aside on an English screen. "Vantro 会员"
    // becomes "Vantro Membership" there, while a Chinese screen keeps the offer's name as it is.
    if (offer && !(language == VantroLanguage::english && std::ranges::any_of(offer->displayName, isHan)))
        return offer->displayName;
    return vantroText(language, QStringLiteral("Vantro 会员套餐"), QStringLiteral("Vantro Membership"));
}

QString MembershipPresentation::freePlan(
    const std::optional<BillingStatus>& status, MembershipScreenState state, VantroLanguage language)
{
    if (state == Screen::loginInvalid)
        return signInToView(language);
    if (!status && state == Screen::loading)
        return vantroText(language, QStringLiteral("正在同步"), QStringLiteral("Syncing"));
    if (!status)
        return vantroText(language, QStringLiteral("状态待同步"), QStringLiteral("Status unavailable"));
    // A trial marked active but with 0 ms left falls through to the ended text. So does every
    // known status of another kind, including a running membership.
    if (status->kind == Kind::trial && status->state == Entitlement::active
        && status->remainingDurationMilliseconds >= 1)
        return vantroText(language, QStringLiteral("当前方案"), QStringLiteral("Current Plan"));
    return vantroText(language, QStringLiteral("试用已结束"), QStringLiteral("Trial Ended"));
}

QStringList MembershipPresentation::freeBenefitLines(
    const std::optional<BillingStatus>& status, MembershipScreenState state, VantroLanguage language)
{
    QString usage;
    // The order of these branches matters. The network, login and pending screens can all come
    // without a status, so they are tested before the general branch for a missing status, which
    // would otherwise give them its trial wording.
    if (state == Screen::networkUnavailable && !status) {
        usage = usageUnavailable(language);
    } else if (state == Screen::loginInvalid) {
        usage = vantroText(language, QStringLiteral("登录后查看默认云服务用量"),
            QStringLiteral("Sign in to view default cloud usage"));
    } else if (status && status->state == Entitlement::unavailable) {
        usage = usageUnavailable(language);
    } else if (state == Screen::pending && !status) {
        usage = usageUnavailable(language);
    } else if (status && status->kind == Kind::trial && status->state == Entitlement::active) {
        const qint64 remaining = status->remainingDurationMilliseconds;
        // Rounding up is valid from 1 ms on: 90,000 ms left reads as 2 minutes and 1 ms as 1
        // minute. Zero takes the other branch, since the rounding would turn it into 1 minute.
        if (remaining >= 1) {
            const QString minutes = QString::number(roundedUpMinutes(remaining));
            usage = vantroText(language,
                QStringLiteral("默认云服务当前可用 ") + minutes + QStringLiteral(" 分钟"),
                QStringLiteral("Default cloud service currently has ") + minutes
                    + QStringLiteral(" minutes available"));
        } else {
            usage = vantroText(language, QStringLiteral("默认云服务当前无可用时长"),
                QStringLiteral("No default cloud time is currently available"));
        }
    } else if (!status) {
        usage = vantroText(language, QStringLiteral("默认云服务试用用量暂不可用"),
            QStringLiteral("Default cloud trial usage is unavailable"));
    } else {
        usage = vantroText(language, QStringLiteral("默认云服务免费试用已结束"),
            QStringLiteral("The default cloud free trial has ended"));
    }
    return { usage,
        vantroText(
            language, QStringLiteral("每账号一次免费试用"), QStringLiteral("One free trial per account")) };
}

QStringList MembershipPresentation::membershipBenefitLines(
    const std::optional<BillingOffer>& offer, VantroLanguage language)
{
    QString allowance;
    // An allowance of 36,000,000 ms reads as 600 minutes. Without an offer, or with a duration
    // below 1 ms, the line names no number and refers to the server instead.
    if (offer && offer->includedDurationMilliseconds >= 1) {
        const QString minutes = QString::number(roundedUpMinutes(offer->includedDurationMilliseconds));
        allowance
            = vantroText(language, QStringLiteral("默认云服务每月 ") + minutes + QStringLiteral(" 分钟"),
                minutes + QStringLiteral(" minutes of default cloud service each month"));
    } else {
        allowance = vantroText(language, QStringLiteral("默认云服务套餐用量以服务端为准"),
            QStringLiteral("Default cloud allowance is provided by the server"));
    }
    return { allowance,
        vantroText(language, QStringLiteral("购买后生效 1 个月"),
            QStringLiteral("Activates for one month after purchase")),
        vantroText(language, QStringLiteral("权益与登录账号同步"),
            QStringLiteral("Benefits sync with your signed-in account")) };
}

QString MembershipPresentation::expirationText(const QDateTime& date, VantroLanguage language)
{
    const bool english = language == VantroLanguage::english;
    const QLocale locale(english ? QStringLiteral("en") : QStringLiteral("zh-Hans"));
    // The day is taken in the system's time zone: an end at 16:30 UTC shows as the following day
    // on a machine at UTC+8. The locale supplies the month name for the English format.
    const QString formatted = locale.toString(
        date.toLocalTime(), english ? QStringLiteral("MMM d, yyyy") : QStringLiteral("yyyy年M月d日"));
    return vantroText(language, QStringLiteral("有效期至 "), QStringLiteral("Valid until ")) + formatted;
}

BillingAmountParts MembershipPresentation::actualPaidPrice(
    const BillingStatus& status, VantroLanguage language)
{
    // An amount without its currency cannot be formatted, so both must be present. Otherwise the
    // explanation takes the place of the figure and the sign stays empty, as in
    // placeholderPrice().
    if (status.actualPaidAmountMinorUnits && status.currency)
        return BillingFormatting::amountParts(*status.actualPaidAmountMinorUnits, *status.currency, language);
    return { QString(),
        vantroText(language, QStringLiteral("本期实付暂不可用"), QStringLiteral("Paid amount unavailable")) };
}

MembershipScreenTexts MembershipPresentation::screenTexts(VantroLanguage language)
{
    // Without a length, fromUtf16 reads up to the terminating zero, so the arguments must be
    // zero-terminated, as the literals below are.
    const auto text = [language](const char16_t* chinese, const char16_t* english) {
        return vantroText(language, QString::fromUtf16(chinese), QString::fromUtf16(english));
    };
    // Designated initializers must follow the order in which MembershipScreenTexts declares its
    // fields. usageHelp and usageHelpTitle share their Chinese text but differ in English, so one
    // cannot stand in for the other.
    return {
        .back = text(u"返回", u"Back"),
        .usageDetails = text(u"使用情况", u"Usage Details"),
        .getMoreUsage = text(u"获取更多用量", u"Get More Usage"),
        .usageHelp = text(u"用量说明", u"Usage help"),
        .usageRemaining = text(u"剩余用量", u"Usage remaining"),
        .usageHelpTitle = text(u"用量说明", u"About Usage"),
        .usageHelpRows = {
            { text(u"用量从哪里来", u"Where usage comes from"),
                text(u"新账号试用时长与会员套餐时长。", u"Trial time and membership time.") },
            { text(u"如何消耗", u"How it is used"),
                text(u"使用 Vantro 云端语音服务时按实际时长消耗。",
                    u"Vantro Cloud voice usage consumes available time.") },
            { text(u"用完怎么办", u"When time runs out"),
                text(u"可进入会员套餐获取更多用量；自定义模型不受影响。",
                    u"Get more usage from Membership. Custom models remain available.") },
            { text(u"什么时候刷新", u"When it refreshes"),
                text(u"免费额度一次性发放，不自动恢复；会员额度按服务端周期刷新，未用完不结转。",
                    u"Free usage is granted once and does not reset. Membership usage refreshes each server "
                    u"period and does not roll over.") },
        },
    };
}

} // namespace vantro
