/*
 * Builds the WeChat payment dialog from hand-made presentations and checks what it shows, then
 * drives the sheet that hosts it from a billing coordinator. In the fixture tests a presentation
 * goes in, the dialog derives its screen state, texts and child widgets from it, and the test
 * finds those children by object name. Time comes from two sources the test controls, a fake
 * continuous clock and a wall clock read through a callback, and close and retry presses land in
 * two counters. The dialog can also overrule its presentation by itself, when the countdown runs
 * out or the code cannot be drawn, until a new presentation lifts that. The sheet test replaces
 * the hand-made values with a coordinator over a service that knows only the offer and a trial.
 */
#include "UI/Billing/WeChatPaymentView.h"
#include "Billing/BillingCoordinator.h"
#include "App/Unconfigured/UnavailableBillingService.h"
#include "Platform/Appearance/FakeReduceMotionSource.h"
#include "Support/FakeClock.h"
#include "UI/Appearance.h"
#include "UI/Billing/BillingButton.h"
#include "UI/Billing/BillingPriceLabel.h"
#include "UI/Billing/BillingText.h"
#include "UI/Billing/PaymentStatusGlyph.h"
#include "UI/Billing/QRCodeImage.h"
#include "UI/Billing/WeChatPaymentSheet.h"
#include "UI/LanguageScope.h"
#include "UI/VantroTheme.h"
#include "UI/WindowDimming.h"
#include "support/EventLoop.h"
#include "support/WidgetScreenshot.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QTest>

namespace vantro {
namespace {

using namespace std::chrono_literals;
using Payment = BillingPaymentState;
using Screen = PaymentScreenState;

// The server's time is far from the fixture's wall clock, which starts at 1'800'000'000, that is
// 32'774'400 seconds later. A countdown taken as expiry minus device time would be over before it
// began, so the expected lines come out only when the length is taken from the server's own two
// times.
const QDateTime serverNow = QDateTime::fromSecsSinceEpoch(1'767'225'600, Qt::UTC);
const QString link = QStringLiteral("weixin://wxpay/bizpayurl?pr=Ab3dEf9");

// The price is in minor units, so 2990 stands for 29.90 in CNY. The product name is looked for
// again in the sheet test, where it proves that this offer travelled through the coordinator.
BillingOffer offer()
{
    return { QStringLiteral("vantro-monthly-cloud-10h"), QStringLiteral("Vantro Cloud 10h"), 2990,
        QStringLiteral("CNY"), 36'000'000, true };
}

// Only the expiry moves with validSeconds; the server time stays at serverNow, so the argument is
// exactly the countdown length. The default of 300 gives an expiry of serverNow plus 300 seconds.
// The state does not touch the link or the times, so even a paid or refunded order carries a code
// URL, and hiding it is left to the presentation and the view.
BillingOrder order(
    BillingOrderState state = BillingOrderState::pending, qint64 validSeconds = 300, char last = 'Z')
{
    // The result of make is dereferenced unchecked, so the text has to be one it accepts: 31 fixed
    // characters and the last one give 32 in all.
    BillingOrder value { .id
        = *BillingOrderID::make(QStringLiteral("0123456789ABCDEFGHJKMNPQRSTVWXY") + QLatin1Char(last)),
        .state = state,
        .amountMinorUnits = 2990,
        .currency = QStringLiteral("CNY"),
        .codeURL = link,
        .expiresAt = serverNow.addSecs(validSeconds),
        .serverTime = serverNow };
    return value;
}

// The offer is the same for each test, so two presentations differ only by order, payment state,
// error and language. An empty order is a valid input and is how the synchronizing row is made.
PaymentPresentation presentation(std::optional<BillingOrder> value, Payment payment, VantroLanguage language,
    std::optional<BillingServiceError> error = std::nullopt)
{
    return PaymentPresentation::make(offer(), value, payment, error, language);
}

// Searches the whole tree below root, so a test need not know which container holds a widget. The
// check is an EXPECT because gtest's fatal assertions return without a value and cannot be used in
// a function that returns one.
template <typename T> T* child(QWidget* root, const char* name)
{
    auto* found = root->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// A dialog on a fake continuous clock and a wall clock the test moves.
class WeChatPaymentViewTest : public ::testing::Test {
protected:
    // The view becomes a child of root, which owns it unless a test deletes it first. An empty
    // reduceMotion leaves the decision to the fake motion source, while true or false overrides
    // that source. The callbacks write to the fixture's counters, and the wall clock callback
    // reads the member at each call, so a later change to wallClock is seen without telling the
    // view.
    WeChatPaymentView* makeView(PaymentPresentation value, std::optional<bool> reduceMotion = std::nullopt)
    {
        // The language is put on root before the view exists, so the view is built in a scope that
        // already has it. A test that changes the language member has to do so before it calls
        // makeView.
        LanguageScope::apply(&root, language);
        auto* view = new WeChatPaymentView(
            std::move(value), [this] { ++closes; },
            [this]() -> QCoro::Task<> {
                ++retries;
                co_return;
            },
            reduceMotion, clock, [this] { return wallClock; }, &motion, &root);
        // With root at the view's own size, a screenshot of root holds the dialog and nothing
        // around it.
        root.resize(view->size());
        view->show();
        return view;
    }

    // Showing is a step apart from makeView because a child of a hidden window is not visible,
    // whatever its own show call said. The countdown depends on that, so tests can build the view
    // and let time pass before it appears.
    void show()
    {
        root.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    }

    // Both clocks move on together.
    void advance(std::chrono::seconds by)
    {
        // The wall clock moves first: advancing the fake clock can wake the countdown, and
        // whatever it wakes must already read the new time. Draining comes last so that the woken
        // work has run before the test looks at the result.
        wallClock = wallClock.addSecs(by.count());
        clock.advance(by);
        test::drain();
    }

    VantroLanguage language = VantroLanguage::english;
    QWidget root;
    FakeContinuousClock clock;
    // Tests may move this alone, even backwards, to part it from the continuous clock.
    QDateTime wallClock = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    FakeReduceMotionSource motion;
    int closes = 0;
    int retries = 0;
};

// Each row is shown in each language and in both appearances, and the widgets are compared with
// the row and with the presentation made from it. Texts are compared with the presentation's
// values and not with literals, so this test covers the view's wiring rather than the wording.
TEST_F(WeChatPaymentViewTest, EveryStateInBothLanguagesWithScreenshots)
{
    // The first half of a row is the input and the second half is what the dialog must make of it.
    // For the two scan rows the null symbol is not read, because the glyph's content is checked
    // only where the code is hidden.
    struct Row {
        const char* name;
        std::optional<BillingOrder> order;
        Payment payment;
        bool syncError;
        Screen state;
        const char* symbol; // null: the spinner
        bool showsCode;
    };
    // The confirming, unconfirmed and restoring rows all use the same pending order, and the
    // activating, sync-pending and success rows the same paid one. Within each group only the
    // payment state differs, so it is what must choose the screen.
    const Row rows[] {
        { "scan", order(), Payment::qrReady, false, Screen::scan, nullptr, true },
        { "scan-sync-failed", order(), Payment::qrReady, true, Screen::scan, nullptr, true },
        { "confirming", order(), Payment::confirming, false, Screen::confirming, nullptr, false },
        { "unconfirmed", order(), Payment::unconfirmed, false, Screen::unconfirmed, "Questionmark", false },
        { "synchronizing", std::nullopt, Payment::loading, false, Screen::synchronizing, nullptr, false },
        { "activating", order(BillingOrderState::paid), Payment::activatingMembership, false,
            Screen::activatingMembership, nullptr, false },
        { "sync-pending", order(BillingOrderState::paid), Payment::membershipSyncPending, false,
            Screen::membershipSyncPending, "ClockArrowCirclepath", false },
        { "success", order(BillingOrderState::paid), Payment::success, false, Screen::success, "Checkmark",
            false },
        { "restoring", order(), Payment::restoring, false, Screen::restoring, nullptr, false },
        { "uncertain", order(BillingOrderState::paymentException), Payment::paymentException, false,
            Screen::uncertain, "Questionmark", false },
        { "expired", order(BillingOrderState::expired), Payment::expired, false, Screen::expired,
            "ClockBadgeExclamationmark", false },
        { "incomplete", order(BillingOrderState::refunded), Payment::unavailable, false, Screen::incomplete,
            "Exclamationmark", false },
    };
    for (const Row& row : rows) {
        for (VantroLanguage each : allVantroLanguages) {
            for (ColorScheme scheme : { ColorScheme::light, ColorScheme::dark }) {
                SCOPED_TRACE(std::string(row.name) + " " + rawValue(each).toStdString());
                // A new host for each combination keeps a forced appearance or language from
                // leaking into the next one. It also owns the view, which is destroyed with it at
                // the end of the round.
                QWidget host;
                LanguageScope::apply(&host, each);
                Appearance::force(&host, scheme);
                std::optional<BillingServiceError> error;
                // A failed synchronization does not take the code away: the row stays on the scan
                // screen, and only the warning checked further down appears.
                if (row.syncError)
                    error = BillingServiceError(BillingServiceError::Code::serviceUnavailable);
                const PaymentPresentation value = presentation(row.order, row.payment, each, error);
                // No button is pressed here, so both callbacks can be null. Passing false for
                // reduced motion makes the spinner rows independent of any motion setting, which
                // is also why no source is needed.
                auto* view = new WeChatPaymentView(
                    value, nullptr, nullptr, false, clock, [this] { return wallClock; }, nullptr, &host);
                host.resize(view->size());
                host.show();
                ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));

                EXPECT_EQ(view->objectName(), QStringLiteral("billing.payment-dialog"));
                EXPECT_EQ(view->displayState(), row.state);
                EXPECT_EQ(child<BillingText>(view, "billing.payment-title")->text(), value.screenTitle);
                EXPECT_EQ(child<BillingText>(view, "billing.payment-product")->text(), value.productName);
                // The price is handed over in parts, and its accessible name has to join prefix
                // and value again so that it is read as one amount.
                EXPECT_EQ(child<BillingPriceLabel>(view, "billing.payment-price")->accessibleName(),
                    value.amountParts.prefix + value.amountParts.value);
                auto* close = child<BillingButton>(view, "billing.payment-close");
                // The same rectangle is expected for every row, so the close button must not move
                // when the content above it changes.
                EXPECT_EQ(close->geometry(), QRect(199, 439, 160, 44));
                EXPECT_EQ(close->text(), vantroText(each, QStringLiteral("关闭"), QStringLiteral("Close")));

                auto* code = child<QRCodeImage>(view, "billing.payment-qr");
                auto* glyph = child<PaymentStatusGlyph>(view, "billing.payment-glyph");
                // Visibility is asked relative to the view. The code and the glyph exclude each
                // other: exactly one of them is up in any state.
                EXPECT_EQ(code->isVisibleTo(view), row.showsCode);
                EXPECT_EQ(glyph->isVisibleTo(view), !row.showsCode);
                if (!row.showsCode) {
                    // A row without a symbol expects two things together: an empty symbol name and
                    // a running spinner. A row with one, such as "Checkmark" for success, expects
                    // that name and no spinner.
                    EXPECT_EQ(glyph->drawnSymbol(), row.symbol ? QString::fromLatin1(row.symbol) : QString());
                    EXPECT_EQ(glyph->showsSpinner(), row.symbol == nullptr);
                }

                // The countdown and the status area share this one condition in opposite senses,
                // so they are never expected together.
                const bool scan = row.state == Screen::scan;
                auto* status = view->findChild<QWidget*>(QStringLiteral("billing.payment-status"));
                ASSERT_NE(status, nullptr);
                EXPECT_EQ(status->isVisibleTo(view), !scan);
                auto* countdown = child<BillingText>(view, "billing.payment-countdown");
                EXPECT_EQ(countdown->isVisibleTo(view), scan);
                auto* warning = child<BillingText>(view, "billing.payment-scan-warning");
                EXPECT_EQ(warning->isVisibleTo(view), row.syncError);
                auto* action = child<BillingButton>(view, "billing.payment-inline-action");
                // Whether there is an action is read from the presentation and not from the table.
                // The view has to hide the button when the title is empty instead of showing it
                // blank.
                EXPECT_EQ(action->isVisibleTo(view), value.inlineActionTitle.has_value());
                if (value.inlineActionTitle) {
                    EXPECT_EQ(action->text(), *value.inlineActionTitle);
                    // Under the code while scanning, inside the status area otherwise.
                    EXPECT_EQ(action->mapTo(view, QPoint(0, 0)), scan ? QPoint(80, 414) : QPoint(80, 342));
                }
                if (!scan) {
                    EXPECT_EQ(child<BillingText>(view, "billing.payment-status-title")->text(), value.title);
                    EXPECT_EQ(
                        child<BillingText>(view, "billing.payment-status-detail")->text(), value.detail);
                }
                EXPECT_FALSE(test::saveWidgetScreenshot(&host,
                    QStringLiteral("payment-dialog-%1-%2-%3")
                        .arg(QString::fromLatin1(row.name), rawValue(each),
                            scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light")))
                                 .isEmpty());
            }
        }
    }
}

// The presentation stays at qrReady while the time runs out, so the expired screen here is the
// view's own doing. Three seconds read 00:03, one second later 00:02, and after two more nothing
// is left and the override takes over.
TEST_F(WeChatPaymentViewTest, CountdownRunsOutIntoTheExpiredOverride)
{
    auto* view = makeView(presentation(order(BillingOrderState::pending, 3), Payment::qrReady, language));
    show();
    EXPECT_EQ(view->countdownLine(), QStringLiteral("Complete payment within 00:03"));
    advance(1s);
    EXPECT_EQ(view->countdownLine(), QStringLiteral("Complete payment within 00:02"));
    EXPECT_EQ(view->displayState(), Screen::scan);
    advance(2s);
    EXPECT_TRUE(view->hasCountdownExpired());
    EXPECT_EQ(view->displayState(), Screen::expired);
    EXPECT_EQ(view->displayTitle(), QStringLiteral("QR code expired"));
    EXPECT_EQ(view->displayDetail(), QStringLiteral("Refresh to sync the order with the server"));
    EXPECT_EQ(view->displayInlineActionTitle(), QStringLiteral("Refresh"));
    // An expired code must not stay scannable, so it leaves the screen along with the countdown
    // line.
    EXPECT_FALSE(child<QRCodeImage>(view, "billing.payment-qr")->isVisible());
    EXPECT_FALSE(child<BillingText>(view, "billing.payment-countdown")->isVisible());
    auto* action = child<BillingButton>(view, "billing.payment-inline-action");
    ASSERT_TRUE(action->isVisible());
    // The retry coroutine counts and returns without suspending. Both presses are therefore
    // counted, and the first does not use up the button: the action stays until a new presentation
    // replaces the override.
    QTest::mouseClick(action, Qt::LeftButton);
    QTest::mouseClick(action, Qt::LeftButton);
    test::drain();
    EXPECT_EQ(retries, 2);
    ASSERT_FALSE(
        test::saveWidgetScreenshot(&root, QStringLiteral("payment-dialog-expired-override-en")).isEmpty());

    // A fresh answer with a new countdown key lifts the override and starts again.
    BillingOrder renewed = order(BillingOrderState::pending, 120);
    // Both times move by one second, so the length stays 121 minus 1, or 120 seconds, which reads
    // 02:00. The changed times are what make this a new countdown; the order's ID is the same as
    // before.
    renewed.serverTime = serverNow.addSecs(1);
    renewed.expiresAt = serverNow.addSecs(121);
    view->setPresentation(presentation(renewed, Payment::qrReady, language));
    EXPECT_FALSE(view->hasCountdownExpired());
    EXPECT_EQ(view->displayState(), Screen::scan);
    EXPECT_EQ(view->countdownLine(), QStringLiteral("Complete payment within 02:00"));

    QTest::mouseClick(child<BillingButton>(view, "billing.payment-close"), Qt::LeftButton);
    // The close callback runs within the click, so no draining is needed before its counter is
    // read.
    EXPECT_EQ(closes, 1);
}

// Separates two things the countdown keeps: the start, which belongs to the order and its times,
// and the time already elapsed. The line is worked out from the wall clock when it is asked for,
// while the expiry waits on the continuous clock, so the two can be driven apart.
TEST_F(WeChatPaymentViewTest, SameKeyKeepsTheStartAndAWallClockSetBackCountsAsNoTime)
{
    auto* view = makeView(presentation(order(BillingOrderState::pending, 10), Payment::qrReady, language));
    show();
    advance(4s);
    // The same order and times, with another length: the start stays, the expiry keeps its time.
    PaymentPresentation longer
        = presentation(order(BillingOrderState::pending, 10), Payment::qrReady, language);
    // Only the length is overwritten, so this still counts as the same countdown. Four seconds
    // have passed since the kept start, and 60 minus 4 gives 00:56; a restart would read 01:00.
    longer.countdownSeconds = 60;
    view->setPresentation(longer);
    EXPECT_EQ(view->countdownLine(), QStringLiteral("Complete payment within 00:56"));
    // Setting the clock back an hour makes the elapsed time negative. It is taken as zero, so the
    // line returns to the full 60 seconds and does not grow to more than an hour.
    wallClock = wallClock.addSecs(-3600);
    EXPECT_EQ(view->countdownLine(), QStringLiteral("Complete payment within 01:00"));
    // Only the continuous clock moves. Its 4 seconds from before and these 6 make the original 10,
    // so the expiry fires although the line was showing a minute.
    clock.advance(6s);
    test::drain();
    EXPECT_TRUE(view->hasCountdownExpired());
}

// The fake clock moves alone in both waits. Either wait is 10 seconds against a 5 second order, so
// a countdown that ran while hidden would have expired.
TEST_F(WeChatPaymentViewTest, CountdownTicksOnlyWhileShown)
{
    auto* view = makeView(presentation(order(BillingOrderState::pending, 5), Payment::qrReady, language));
    // Not shown yet: nothing runs out however long it waits.
    clock.advance(10s);
    test::drain();
    EXPECT_FALSE(view->hasCountdownExpired());
    show();
    advance(4s);
    // Hiding root hides the view inside it. One of the five seconds is still left at this point,
    // so only the hidden wait could use it up.
    root.hide();
    clock.advance(10s);
    test::drain();
    EXPECT_FALSE(view->hasCountdownExpired());
}

// Covers the two ways in which a presentation that says qrReady still shows no code from the
// start: no time left, or a payload that cannot be drawn. No clock moves in this test.
TEST_F(WeChatPaymentViewTest, ZeroOrNegativeSecondsExpireAtOnceAndAnUndrawablePayloadIsUnavailable)
{
    for (qint64 seconds : { 0, -5 }) {
        PaymentPresentation value = presentation(order(), Payment::qrReady, language);
        // The order itself is valid for 300 seconds; only the presentation's length is replaced.
        // Zero and less than zero must both count as run out, without waiting for a first tick.
        value.countdownSeconds = seconds;
        auto* view = makeView(value);
        show();
        EXPECT_EQ(view->displayState(), Screen::expired) << seconds;
        EXPECT_EQ(view->displayTitle(), QStringLiteral("QR code expired"));
        // The view is removed before the next round adds its own, so root holds one dialog at a
        // time.
        delete view;
    }

    for (VantroLanguage each : allVantroLanguages) {
        // makeView reads this member to set the scope on root, so it has to be assigned first.
        language = each;
        PaymentPresentation value = presentation(order(), Payment::qrReady, language);
        // A link the renderer refuses, as a presentation built elsewhere might still carry.
        value.qrPayload = QStringLiteral("weixin://wxpay/bizpay url?pr=1");
        auto* view = makeView(value);
        show();
        // The failure is noticed by the view and turns the screen to incomplete although the
        // payment state is still qrReady. Its texts differ from the expired ones, but the action
        // offered is the same refresh.
        EXPECT_TRUE(view->hasQRCodeRenderFailed());
        EXPECT_EQ(view->displayState(), Screen::incomplete);
        EXPECT_EQ(view->displayTitle(),
            vantroText(each, QStringLiteral("二维码无法显示"), QStringLiteral("QR code unavailable")));
        EXPECT_EQ(view->displayDetail(),
            vantroText(each, QStringLiteral("请刷新并同步服务端订单信息"),
                QStringLiteral("Refresh to sync payment information with the server")));
        EXPECT_EQ(view->displayInlineActionTitle(),
            vantroText(each, QStringLiteral("刷新"), QStringLiteral("Refresh")));
        EXPECT_NE(view->findChild<QWidget*>(QStringLiteral("billing.payment-render-failure")), nullptr);
        EXPECT_EQ(child<PaymentStatusGlyph>(view, "billing.payment-glyph")->drawnSymbol(),
            QStringLiteral("Exclamationmark"));
        ASSERT_FALSE(test::saveWidgetScreenshot(
            &root, QStringLiteral("payment-dialog-unavailable-override-%1").arg(rawValue(each)))
                         .isEmpty());

        // A drawable payload clears it; leaving the scan state would too.
        view->setPresentation(presentation(order(), Payment::qrReady, language));
        EXPECT_FALSE(view->hasQRCodeRenderFailed());
        EXPECT_EQ(view->displayState(), Screen::scan);
        delete view;
    }
}

// One view goes through confirming and success twice, first with motion allowed and then with it
// reduced. The setting changes while the view is alive, and the checks follow the next
// presentation, so the glyph must not keep the answer it got when it was built.
TEST_F(WeChatPaymentViewTest, ReduceMotionReplacesTheSpinnerAndStopsTheBounce)
{
    auto* view = makeView(presentation(order(), Payment::confirming, language));
    show();
    auto* glyph = child<PaymentStatusGlyph>(view, "billing.payment-glyph");
    EXPECT_TRUE(glyph->showsSpinner());
    view->setPresentation(presentation(order(BillingOrderState::paid), Payment::success, language));
    EXPECT_TRUE(glyph->isBouncing());

    motion.setReducesMotion(true);
    view->setPresentation(presentation(order(), Payment::confirming, language));
    EXPECT_FALSE(glyph->showsSpinner());
    // A still symbol takes the spinner's place, so the waiting state does not become an empty
    // glyph.
    EXPECT_EQ(glyph->drawnSymbol(), QStringLiteral("ArrowTriangleCirclepath"));
    view->setPresentation(presentation(order(BillingOrderState::paid), Payment::success, language));
    EXPECT_FALSE(glyph->isBouncing());

    // The override wins over the setting either way.
    auto* forced = makeView(presentation(order(), Payment::restoring, language), false);
    // The motion source still reports reduced motion here, so the spinner can come only from the
    // false given to makeView.
    EXPECT_TRUE(child<PaymentStatusGlyph>(forced, "billing.payment-glyph")->showsSpinner());
}

// Knows the offer and a trial, but cannot look up the account's current order.
class OfferOnlyBillingService final : public BillingServing {
public:
    QCoro::Task<BillingOffer> fetchOffer(std::stop_token) override { co_return offer(); }
    // The trial is active with 60'000 milliseconds, one minute, left and a purchase is allowed, so
    // the status itself gives no ground to refuse one.
    QCoro::Task<BillingStatus> fetchStatus(std::stop_token) override
    {
        co_return BillingStatus { .kind = BillingEntitlementKind::trial,
            .state = BillingEntitlementState::active,
            .remainingDurationMilliseconds = 60'000,
            .purchaseAllowed = true };
    }
    // This and the other order methods hand back the failing task without being coroutines
    // themselves. The error therefore reaches the caller when it awaits the task, not when it
    // calls the method.
    QCoro::Task<BillingOrder> createOrder(QString, std::stop_token) override
    {
        return unavailable<BillingOrder>();
    }
    QCoro::Task<BillingOrder> fetchOrder(BillingOrderID, std::stop_token) override
    {
        return unavailable<BillingOrder>();
    }
    QCoro::Task<std::optional<BillingOrder>> fetchCurrentOrder(std::stop_token) override
    {
        return unavailable<std::optional<BillingOrder>>();
    }
    QCoro::Task<BillingOrder> recoverOrder(BillingOrderID, QString, std::stop_token) override
    {
        return unavailable<BillingOrder>();
    }

private:
    // Fails when awaited, like a request that reached no service.
    template <typename T> static QCoro::Task<T> unavailable()
    {
        // The co_return below is what makes this function a coroutine. Without it the throw would
        // leave the call itself and no task would exist to await. The always empty optional gives
        // that co_return a value of type T to name without having to construct one.
        std::optional<T> never;
        if (!never)
            throw BillingServiceError(BillingServiceError::Code::serviceUnavailable);
        co_return std::move(*never);
    }
};

// The coordinator's presented flag decides whether the sheet is up. Escape and a window close must
// both clear that flag, because a sheet that only hid itself would leave the coordinator believing
// the payment is still shown.
TEST(WeChatPaymentSheetTest, FollowsThePresentedFlagAndEscapeClosesThroughTheCoordinator)
{
    BillingCoordinator coordinator(std::make_shared<OfferOnlyBillingService>());
    FakeContinuousClock clock;
    QWidget mainWindow;
    LanguageScope::apply(&mainWindow, VantroLanguage::english);
    mainWindow.resize(720, 560);
    mainWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&mainWindow));
    auto* sheet = new WeChatPaymentSheet(coordinator, &mainWindow, clock, nullptr);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);

    // A purchase whose order cannot be looked up shows the dialog with what the coordinator holds.
    test::runUntilFinished(coordinator.beginPurchase());
    ASSERT_TRUE(coordinator.isPaymentPresented());
    EXPECT_TRUE(sheet->isVisible());
    // Built from the coordinator's state in the way the sheet is expected to do it and compared as
    // a whole, so a field the sheet failed to pass on shows up here.
    const PaymentPresentation expected = PaymentPresentation::make(coordinator.offer(), coordinator.order(),
        coordinator.paymentState(), coordinator.orderSynchronizationError(), VantroLanguage::english);
    EXPECT_EQ(sheet->paymentView()->presentation(), expected);
    // A literal as well, because the comparison above would also hold if the coordinator had no
    // offer and both sides were equally bare.
    EXPECT_EQ(sheet->paymentView()->presentation().productName, QStringLiteral("Vantro Cloud 10h"));
    ASSERT_FALSE(test::saveWidgetScreenshot(sheet, QStringLiteral("payment-sheet-en")).isEmpty());
    // The main window is dimmed behind it, as behind every modal dialog.
    ASSERT_NE(WindowDimming::layerOf(&mainWindow), nullptr);
    EXPECT_TRUE(WindowDimming::layerOf(&mainWindow)->isVisible());

    // The event is sent straight to the sheet and handled before sendEvent returns. The test thus
    // needs neither keyboard focus nor a turn of the event loop before it looks at the flag.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(sheet, &escape);
    EXPECT_FALSE(coordinator.isPaymentPresented());
    EXPECT_FALSE(sheet->isVisible());
    // The dimming layer has to be gone and not merely hidden, since the lookup must come back
    // null.
    EXPECT_EQ(WindowDimming::layerOf(&mainWindow), nullptr);

    // Close by the window manager goes the same way.
    test::runUntilFinished(coordinator.beginPurchase());
    // The same sheet object comes up for a second purchase, so closing it must not destroy it.
    ASSERT_TRUE(sheet->isVisible());
    sheet->close();
    EXPECT_FALSE(coordinator.isPaymentPresented());
    EXPECT_FALSE(sheet->isVisible());
}

} // namespace
} // namespace vantro
