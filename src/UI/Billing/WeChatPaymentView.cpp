/*
 * Draws the payment dialog from one PaymentPresentation: a new presentation, a show event, a text
 * change and the expiry alarm all end in render(), which rewrites the child widgets. Two local
 * flags can override the presentation while its own state is scan: runCountdown() sets the expired
 * flag and checkQRCode() the render-failure flag, and each must be up to date before render()
 * reads it. Expiry and digits use different clocks: an alarm on m_clock decides when the code
 * expires, while m_now and the one-second tick only change the seconds shown.
 */
#include "UI/Billing/WeChatPaymentView.h"

#include "Platform/Appearance/ReduceMotionSource.h"
#include "Support/Spawn.h"
#include "UI/Billing/BillingButton.h"
#include "UI/Billing/BillingFont.h"
#include "UI/Billing/BillingPriceLabel.h"
#include "UI/Billing/BillingText.h"
#include "UI/Billing/PaymentStatusGlyph.h"
#include "UI/Billing/QRCodeImage.h"
#include "UI/Billing/QRCodeImageRenderer.h"
#include "UI/VantroSurfaceBackdrop.h"
#include "UI/VantroTheme.h"

#include <QPainter>
#include <QTimer>

#include <chrono>

namespace vantro {

namespace {

using Palette = VantroTheme::Palette;
using Screen = PaymentScreenState;

// A state listed here gets an empty symbol name in render() whatever symbolOf() returns for it, so
// the two functions must agree when a state is added.
bool isBusy(Screen state)
{
    return state == Screen::confirming || state == Screen::synchronizing
        || state == Screen::activatingMembership || state == Screen::restoring;
}

// The artwork of a state's symbol; empty for the busy states, which show the spinner.
QString symbolOf(Screen state)
{
    // Without a default label a compiler can warn about a state that has no case; such a state
    // would fall through to the empty name.
    switch (state) {
    case Screen::scan:
        return QStringLiteral("ArrowTriangleCirclepath");
    case Screen::unconfirmed:
    case Screen::uncertain:
        return QStringLiteral("Questionmark");
    case Screen::membershipSyncPending:
        return QStringLiteral("ClockArrowCirclepath");
    case Screen::success:
        return QStringLiteral("Checkmark");
    case Screen::expired:
        return QStringLiteral("ClockBadgeExclamationmark");
    case Screen::incomplete:
        return QStringLiteral("Exclamationmark");
    case Screen::confirming:
    case Screen::synchronizing:
    case Screen::activatingMembership:
    case Screen::restoring:
        break;
    }
    return QString();
}

} // namespace

// Members initialise in the header's order, and this list depends on it: m_now comes before
// m_countdownStartedAt, which calls it, and m_statusArea before the two labels parented to it.
// `now` must therefore hold a callable already, as an empty one throws here.
WeChatPaymentView::WeChatPaymentView(PaymentPresentation presentation, std::function<void()> close,
    Retry retry, std::optional<bool> reduceMotionOverride, Clock& clock, Now now,
    const ReduceMotionSource* motion, QWidget* parent)
    : ThemedView(parent)
    , m_presentation(std::move(presentation))
    , m_reduceMotionOverride(reduceMotionOverride)
    , m_clock(clock)
    , m_now(std::move(now))
    , m_motion(motion)
    , m_countdownStartedAt(m_now())
    , m_tick(new QTimer(this))
    , m_title(new BillingText(
          BillingFont::font(23, QFont::Bold), Palette::billingPrimaryText(), Qt::AlignCenter, 1, 1.0, this))
    , m_productName(new BillingText(BillingFont::font(17, QFont::Medium), Palette::billingPrimaryText(),
          Qt::AlignLeft | Qt::AlignVCenter, 1, 1.0, this))
    , m_description(new BillingText(BillingFont::font(12, QFont::Normal), Palette::billingSecondaryText(),
          Qt::AlignLeft | Qt::AlignVCenter, 1, 0.8, this))
    , m_scanWarning(new BillingText(BillingFont::font(12, QFont::Normal), Palette::warning(),
          Qt::AlignLeft | Qt::AlignTop, 2, 1.0, this))
    , m_price(new BillingPriceLabel({ 24, 36, QFont::Bold, 0, Qt::AlignRight }, this))
    , m_qrCode(new QRCodeImage(QString(), qrSide, this))
    , m_glyph(new PaymentStatusGlyph(this))
    , m_statusArea(new QWidget(this))
    , m_statusTitle(new BillingText(BillingFont::font(15, QFont::Medium), Palette::billingPrimaryText(),
          Qt::AlignCenter, 1, 1.0, m_statusArea))
    , m_statusDetail(new BillingText(BillingFont::font(12, QFont::Normal), Palette::billingSecondaryText(),
          Qt::AlignHCenter | Qt::AlignTop, 2, 1.0, m_statusArea))
    , m_inlineAction(
          new BillingButton(BillingButton::Kind::link, QStringLiteral("billing.payment-inline-action"), this))
    , m_countdown(new BillingText(BillingFont::font(14, QFont::Normal), Palette::billingSecondaryText(),
          Qt::AlignCenter, 1, 1.0, this))
    , m_closeButton(
          new BillingButton(BillingButton::Kind::inverse, QStringLiteral("billing.payment-close"), this))
{
    setObjectName(QStringLiteral("billing.payment-dialog"));
    setFixedSize(viewSize);
    m_title->setObjectName(QStringLiteral("billing.payment-title"));
    m_productName->setObjectName(QStringLiteral("billing.payment-product"));
    m_description->setObjectName(QStringLiteral("billing.payment-description"));
    m_scanWarning->setObjectName(QStringLiteral("billing.payment-scan-warning"));
    m_price->setObjectName(QStringLiteral("billing.payment-price"));
    m_statusTitle->setObjectName(QStringLiteral("billing.payment-status-title"));
    m_statusDetail->setObjectName(QStringLiteral("billing.payment-status-detail"));
    m_countdown->setObjectName(QStringLiteral("billing.payment-countdown"));

    // Positions are absolute because the size is fixed. The description and the scan warning share
    // one origin, as do the code and the glyph, so render() shows only one of each pair. The
    // status labels count from m_statusArea: its title at y 0 is at y 276 of the dialog.
    m_title->setGeometry(40, 29, 480, 32);
    m_productName->setGeometry(40, 110, 300, 26);
    m_description->setGeometry(40, 140, 300, 18);
    m_scanWarning->setGeometry(40, 140, 300, 36);
    m_price->setGeometry(361, 113, 160, 44);
    m_qrCode->move(180, 184);
    m_glyph->move(180, 184);
    m_statusArea->setGeometry(80, 276, 400, 94);
    m_statusTitle->setGeometry(0, 0, 400, 22);
    m_statusDetail->setGeometry(0, 26, 400, 36);
    m_countdown->setGeometry(40, 389, 480, 22);
    m_closeButton->setGeometry(199, 439, 160, 44);

    connect(m_closeButton, &QAbstractButton::clicked, this, [close = std::move(close)] {
        if (close)
            close();
    });
    // Each click copies the callback into its own task instead of moving it, so a later click
    // still finds it.
    connect(m_inlineAction, &QAbstractButton::clicked, this, [retry = std::move(retry)] {
        if (!retry)
            return;
        // Not bound to the view: a retry finishes even if the dialog closes meanwhile.
        spawn([retry](std::stop_token) -> QCoro::Task<> { co_await retry(); });
    });
    // Only the interval is set here; render() starts and stops the timer. A tick rewrites the
    // digits alone and never decides expiry.
    m_tick->setInterval(std::chrono::seconds(1));
    connect(m_tick, &QTimer::timeout, this, [this] { m_countdown->setText(countdownLine()); });
    // The check comes first because render() reads the flag it sets. The view is not visible yet,
    // so neither the tick nor the alarm starts before showEvent().
    checkQRCode();
    render();
}

WeChatPaymentView::~WeChatPaymentView() = default;

bool WeChatPaymentView::reducesMotion() const
{
    // An override of false also wins: motion then stays on even if the desktop asks for less. With
    // neither an override nor a source, motion is not reduced.
    if (m_reduceMotionOverride)
        return *m_reduceMotionOverride;
    return m_motion && m_motion->reducesMotion();
}

// A code that cannot be drawn outranks one that has run out, so with both flags set the state is
// incomplete. Outside scan the flags have no effect, even if still set.
PaymentScreenState WeChatPaymentView::displayState() const
{
    if (m_presentation.state == Screen::scan && m_hasQRCodeRenderFailed)
        return Screen::incomplete;
    if (m_presentation.state == Screen::scan && m_hasCountdownExpired)
        return Screen::expired;
    return m_presentation.state;
}

// Makes the same tests in the same order as displayState(), so that title and symbol describe the
// same condition; a change to one belongs in the others too.
QString WeChatPaymentView::displayTitle() const
{
    if (m_presentation.state == Screen::scan && m_hasQRCodeRenderFailed)
        return PaymentPresentation::dialogTexts(language()).unrenderableTitle;
    if (m_presentation.state == Screen::scan && m_hasCountdownExpired)
        return PaymentPresentation::dialogTexts(language()).expiredTitle;
    return m_presentation.title;
}

QString WeChatPaymentView::displayDetail() const
{
    if (m_presentation.state == Screen::scan && m_hasQRCodeRenderFailed)
        return PaymentPresentation::dialogTexts(language()).unrenderableDetail;
    if (m_presentation.state == Screen::scan && m_hasCountdownExpired)
        return PaymentPresentation::dialogTexts(language()).expiredDetail;
    return m_presentation.detail;
}

// Either local override offers the refresh action, even where the presentation itself has no
// inline action.
std::optional<QString> WeChatPaymentView::displayInlineActionTitle() const
{
    if (m_presentation.state == Screen::scan && (m_hasQRCodeRenderFailed || m_hasCountdownExpired))
        return PaymentPresentation::dialogTexts(language()).refresh;
    return m_presentation.inlineActionTitle;
}

// Empty whenever the displayed state is not scan, including after a local override; render() hides
// the label on an empty line.
QString WeChatPaymentView::countdownLine() const
{
    if (displayState() != Screen::scan)
        return QString();
    // Without a number of seconds there is nothing to count, so the presentation's ready-made text
    // is shown as it is.
    if (!m_presentation.countdownSeconds)
        return m_presentation.countdown;
    // A wall clock set back before the start counts as no time elapsed.
    const qint64 elapsed = std::max<qint64>(0, m_countdownStartedAt.msecsTo(m_now()) / 1000);
    // Whole elapsed seconds are subtracted, so the display rounds up: with 300 seconds and 12.9
    // elapsed, 12 are taken off and 288 remain. The lower bound holds the line at zero if the wall
    // clock runs ahead of the alarm.
    const qint64 remaining = std::max<qint64>(0, *m_presentation.countdownSeconds - elapsed);
    return PaymentPresentation::countdownText(remaining, language());
}

void WeChatPaymentView::setPresentation(PaymentPresentation presentation)
{
    const PaymentPresentation previous = std::exchange(m_presentation, std::move(presentation));
    // Only a new key restarts the countdown; changed seconds under the same key leave the start
    // time and the alarm alone. A hidden view waits, since showEvent() starts the run anyway.
    if (previous.countdownKey != m_presentation.countdownKey && isVisible())
        runCountdown();
    if (previous.qrPayload != m_presentation.qrPayload)
        checkQRCode();
    // Rendering precedes the bounce so that the glyph already holds the new state's symbol when it
    // moves.
    render();
    // The presentation's own state triggers the bounce; the local overrides do not.
    if (previous.state != m_presentation.state)
        m_glyph->bounce();
}

void WeChatPaymentView::showEvent(QShowEvent* event)
{
    ThemedView::showEvent(event);
    // Every show event starts a full new run and clears an earlier expiry. The code is checked
    // after that, so the final render() sees both flags fresh.
    runCountdown();
    checkQRCode();
    render();
}

void WeChatPaymentView::hideEvent(QHideEvent* event)
{
    ThemedView::hideEvent(event);
    // With the alarm dropped, a hidden view no longer expires. The expired flag keeps its value
    // until the next runCountdown().
    m_expiry.reset();
    m_tick->stop();
}

// Drops the previous run's alarm before anything else, so that an old deadline cannot expire the
// new run, then notes the start time that countdownLine() measures from.
void WeChatPaymentView::runCountdown()
{
    m_expiry.reset();
    m_countdownStartedAt = m_now();
    m_hasCountdownExpired = false;
    const std::optional<qint64> seconds = m_presentation.countdownSeconds;
    // Zero or negative seconds expire at once without an alarm; absent seconds mean the code never
    // expires locally.
    if (seconds && *seconds <= 0) {
        m_hasCountdownExpired = true;
    } else if (seconds) {
        m_expiry = m_clock.schedule(m_clock.now() + std::chrono::seconds(*seconds), [this] {
            m_expiry.reset();
            m_hasCountdownExpired = true;
            render();
        });
    }
    render();
}

void WeChatPaymentView::checkQRCode()
{
    // A missing payload is not a failure. The trial image uses the displayed side length and is
    // discarded; only whether it could be made is kept.
    const std::optional<QString>& payload = m_presentation.qrPayload;
    m_hasQRCodeRenderFailed = payload && !QRCodeImageRenderer::image(*payload, qrSide).has_value();
}

void WeChatPaymentView::applyTexts()
{
    // Titles, countdown and button texts are looked up by language() during rendering, so a full
    // pass is enough to replace them.
    render();
}

// Safe to repeat at any time: it derives visibility, texts and the tick from the current state and
// keeps nothing of its own between calls.
void WeChatPaymentView::render()
{
    const PaymentPresentation& p = m_presentation;
    const Screen state = displayState();
    const bool scan = state == Screen::scan;
    const std::optional<QString> inlineTitle = displayInlineActionTitle();

    m_title->setText(p.screenTitle);
    m_productName->setText(p.productName);
    // In scan, an inline action supplied by the presentation turns its detail into a warning that
    // replaces the product description.
    const bool warns = scan && p.inlineActionTitle.has_value();
    m_scanWarning->setVisible(warns);
    m_scanWarning->setText(p.detail);
    m_description->setVisible(!warns);
    m_description->setText(p.productDescription);
    m_price->setPrice(p.amountParts);

    const bool showsCode = scan && p.qrPayload.has_value();
    m_qrCode->setVisible(showsCode);
    if (showsCode) {
        m_qrCode->setPayload(*p.qrPayload);
        m_qrCode->setAccessibleDescription(p.detail);
    }
    // The glyph takes the code's place whenever no code is shown, which includes a scan state
    // without a payload.
    m_glyph->setVisible(!showsCode);
    const ThemeColor& accent = state == Screen::success ? Palette::success() : Palette::warning();
    m_glyph->setContent(isBusy(state) ? QString() : symbolOf(state), accent, reducesMotion());

    m_statusArea->setVisible(!scan);
    // The object name follows the failure flag, so a lookup by name can tell an undrawable code
    // from the other states.
    m_statusArea->setObjectName(p.state == Screen::scan && m_hasQRCodeRenderFailed
            ? QStringLiteral("billing.payment-render-failure")
            : QStringLiteral("billing.payment-status"));
    m_statusTitle->setText(displayTitle());
    m_statusDetail->setText(displayDetail());

    // One inline action: under the code in the scan state, inside the status area otherwise.
    if (scan) {
        // Reparenting happens only on a real change of place, because setParent() hides the
        // widget; the setVisible() further down must stay after it.
        if (m_inlineAction->parentWidget() != this)
            m_inlineAction->setParent(this);
        m_inlineAction->setGeometry(80, 414, 400, 22);
    } else {
        if (m_inlineAction->parentWidget() != m_statusArea)
            m_inlineAction->setParent(m_statusArea);
        m_inlineAction->setGeometry(0, 66, 400, 22);
    }
    m_inlineAction->setText(inlineTitle.value_or(QString()));
    m_inlineAction->setAccessibleName(inlineTitle.value_or(QString()));
    m_inlineAction->setVisible(inlineTitle.has_value());

    const bool live = scan && p.countdownSeconds.has_value() && !m_hasCountdownExpired;
    if (live && isVisible()) {
        // Starting a running QTimer restarts its interval, so frequent renders would keep putting
        // off the next tick without this test.
        if (!m_tick->isActive())
            m_tick->start();
    } else {
        m_tick->stop();
    }
    const QString line = countdownLine();
    m_countdown->setText(line);
    m_countdown->setVisible(!line.isEmpty());

    m_closeButton->setText(PaymentPresentation::dialogTexts(language()).close);
    m_closeButton->setAccessibleName(m_closeButton->text());
    // A reparented inline action lands on top of its siblings; raising Close puts it back in
    // front.
    m_closeButton->raise();
    // The frame around the code is painted by this widget and depends on the code's visibility, so
    // it needs a repaint too.
    update();
}

void WeChatPaymentView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    VantroSurfaceBackdrop::paint(
        painter, QRectF(rect()), 16, color(Palette::billingCanvas()), color(Palette::billingBorder()));
    painter.fillRect(QRectF(40, 79, 480, 1), color(Palette::billingBorder()));
    // The code covers x 180 to 380. A one-pixel pen centred on 179.5 and 380.5 fills the pixels
    // just outside it, and with antialiasing off the line stays sharp.
    if (m_qrCode->isVisible()) {
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(color(Palette::billingBorder()), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(179.5, 183.5, qrSide + 1, qrSide + 1));
    }
}

} // namespace vantro
