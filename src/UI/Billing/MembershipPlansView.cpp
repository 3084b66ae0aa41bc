/*
 * Lays out the two plan columns and turns button presses into coordinator calls. Data runs one
 * way: a presentation is built from the coordinator, stored by setPresentation() and pushed into
 * the child widgets by render(), which also rebuilds the benefit rows. Coordinator signals and
 * language changes both come back through followCoordinator(); a view without a coordinator
 * redraws the presentation it already holds. Most geometry is set once in the constructor, while
 * render() places what depends on the language or the content.
 */
#include "UI/Billing/MembershipPlansView.h"

#include "Billing/BillingCoordinator.h"
#include "Support/Spawn.h"
#include "UI/Billing/BillingButton.h"
#include "UI/Billing/BillingFont.h"
#include "UI/Billing/BillingPriceLabel.h"
#include "UI/Billing/BillingText.h"
#include "UI/VantroSurfaceBackdrop.h"
#include "UI/VantroWindowBackdrop.h"
#include "UI/VantroTheme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace vantro {

namespace {

using Palette = VantroTheme::Palette;
using Screen = MembershipScreenState;

// The columns span 40 to 330 and 390 to 680 of the 720-point page, so both outer margins are 40
// and the divider at 360 stands in the middle of the 60-point gap.
constexpr int freeColumn = 40;
constexpr int membershipColumn = 390;
constexpr int columnWidth = 290;
// The buttons above end at 250 + 42 = 292, which leaves 29 points of air before the first benefit.
constexpr int benefitTop = 321;
constexpr int benefitPitch = 34;

// The text starts 14 points in to clear the dot, and 14 + 276 fills the column's 290 exactly. A
// change to the indent or the column width has to be carried over here.
constexpr int benefitTextWidth = 276;
// Room below a benefit that wraps onto a second line, before the next one.
constexpr int benefitGap = 6;

// One benefit line: a 6-point dot, then the line. A line too long for one row wraps onto a
// second and the row grows with it, so every benefit keeps the same size; only a text longer
// than two lines shrinks (to 60 %).
class BenefitRow final : public ThemedView {
public:
    BenefitRow(const QString& objectName, const ThemeColor& dot, QWidget* parent)
        : ThemedView(parent)
        , m_dot(dot)
        , m_text(new BillingText(
              font(), Palette::billingSecondaryText(), Qt::AlignLeft | Qt::AlignTop, 2, 0.6, this))
    {
        setObjectName(objectName);
        setFixedSize(columnWidth, benefitPitch);
        m_text->setGeometry(14, 0, benefitTextWidth, benefitPitch);
    }

    // Used both to draw the line and to measure it in setLine(). If the two fonts differed, rows
    // would be sized for a text other than the one shown.
    static QFont font() { return BillingFont::font(14, QFont::Normal); }

    // Sizes the row from the wrapped text, so a caller that stacks rows must read height() only
    // after this call.
    void setLine(const QString& line)
    {
        const FittedText wrapped = FittedText::fit(line, font(), benefitTextWidth, 2, 1);
        // Rounded up so that a fractional font height does not cut off the last line. With a
        // height of 18.4, two lines need 36.8, which becomes 37, and the row grows to 37 + 6 = 43
        // instead of the usual 34.
        const int textHeight = static_cast<int>(
            std::ceil(QFontMetricsF(font()).height() * static_cast<qreal>(wrapped.lines.size())));
        const int rowHeight = wrapped.lines.size() > 1 ? textHeight + benefitGap : benefitPitch;
        setFixedSize(columnWidth, rowHeight);
        m_text->setGeometry(14, 0, benefitTextWidth, std::max(textHeight, benefitPitch));
        m_text->setText(line);
        setAccessibleName(line);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color(m_dot));
        // The dot stays at y 8 to 14 whatever the row's height, so it marks the first line of a
        // wrapped benefit.
        painter.drawEllipse(QRectF(0, 8, 6, 6));
    }

private:
    ThemeColor m_dot;
    BillingText* m_text;
};

// Fills its whole rectangle, so the geometry the parent gives it is the line itself.
class Divider final : public ThemedView {
public:
    explicit Divider(QWidget* parent)
        : ThemedView(parent)
    {
        setObjectName(QStringLiteral("billing.membership-divider"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), color(Palette::billingBorder()));
    }
};

BillingText* planTitle(QWidget* parent)
{
    return new BillingText(BillingFont::font(22, QFont::Bold), Palette::billingPrimaryText(),
        Qt::AlignLeft | Qt::AlignVCenter, 1, 0.64, parent);
}

// Shared by both price labels so that the two columns keep the same look.
BillingPriceLabel::Style planPriceStyle()
{
    return { 20, 32, QFont::Normal, 14, Qt::AlignLeft };
}

// Exhausted counts as current just like active: the expiry, the icon and the accent on a disabled
// button appear in both states.
bool showsCurrentMembership(Screen state)
{
    return state == Screen::active || state == Screen::exhausted;
}

} // namespace

// Draws the given presentation before returning, so the view works without a coordinator. Both
// callbacks may be empty; the matching button then does nothing when pressed.
MembershipPlansView::MembershipPlansView(MembershipPresentation presentation, PrimaryAction primaryAction,
    std::function<void()> back, QWidget* parent)
    : ThemedView(parent)
    , m_presentation(std::move(presentation))
    , m_primaryAction(std::move(primaryAction))
    , m_title(new BillingText(BillingFont::font(17, QFont::Bold), Palette::billingPrimaryText(),
          Qt::AlignLeft | Qt::AlignVCenter, 1, 0.8, this))
    , m_subtitle(new BillingText(BillingFont::font(12, QFont::Normal), Palette::billingSecondaryText(),
          Qt::AlignLeft | Qt::AlignVCenter, 1, 0.72, this))
    , m_divider(new Divider(this))
    , m_freeTitle(planTitle(this))
    , m_membershipTitle(planTitle(this))
    , m_expiry(new BillingText(BillingFont::font(14, QFont::Normal), Palette::billingPrimaryText(),
          Qt::AlignRight | Qt::AlignVCenter, 1, 0.72, this))
    , m_freePrice(new BillingPriceLabel(planPriceStyle(), this))
    , m_membershipPrice(new BillingPriceLabel(planPriceStyle(), this))
    , m_freeButton(
          new BillingButton(BillingButton::Kind::plan, QStringLiteral("billing.free-plan-action"), this))
    , m_membershipButton(
          new BillingButton(BillingButton::Kind::plan, QStringLiteral("billing.membership-primary"), this))
    , m_backButton(
          new BillingButton(BillingButton::Kind::inverse, QStringLiteral("billing.membership-back"), this))
{
    setObjectName(QStringLiteral("billing.membership-screen"));
    setFixedSize(viewSize);
    m_title->setObjectName(QStringLiteral("billing.membership-title"));
    m_subtitle->setObjectName(QStringLiteral("billing.membership-subtitle"));
    m_freeTitle->setObjectName(QStringLiteral("billing.free-plan-title"));
    m_membershipTitle->setObjectName(QStringLiteral("billing.membership-plan-title"));
    m_expiry->setObjectName(QStringLiteral("billing.membership-expiration"));
    m_freePrice->setObjectName(QStringLiteral("billing.free-price"));
    m_membershipPrice->setObjectName(QStringLiteral("billing.membership-price"));
    m_divider->setGeometry(360, 124, 1, 340);
    // Each column stacks its title at 144 to 174, price at 182 to 226 and button at 250 to 292.
    // The expiry fills 226 to 248 between price and button, so there is almost no slack for moving
    // one of them alone.
    m_freeTitle->setGeometry(freeColumn, 144, columnWidth, 30);
    m_membershipTitle->setGeometry(membershipColumn, 144, columnWidth, 30);
    // Below the price, at the column's trailing edge: beside the plan's name it left the name
    // too little room to be read.
    m_expiry->setGeometry(membershipColumn, 226, columnWidth, 22);
    m_freePrice->setGeometry(freeColumn, 182, columnWidth, 44);
    m_membershipPrice->setGeometry(membershipColumn, 182, columnWidth, 44);
    m_freeButton->setGeometry(freeColumn, 250, columnWidth, 42);
    m_membershipButton->setGeometry(membershipColumn, 250, columnWidth, 42);
    m_membershipButton->setFilledWhenEnabled(true);
    // Ends at 592 + 88 = 680, flush with the membership column's trailing edge.
    m_backButton->setGeometry(592, 498, 88, 42);

    connect(m_membershipButton, &QAbstractButton::clicked, this, [this] {
        // Calling an empty std::function throws, hence the test. The spawned lambda takes its own
        // copy of the action, so it does not read the view's member later.
        if (!m_primaryAction)
            return;
        // Each press runs the action once more; the view does not wait for it.
        spawn([action = m_primaryAction](std::stop_token) -> QCoro::Task<> { co_await action(); });
    });
    connect(m_backButton, &QAbstractButton::clicked, this, [back = std::move(back)] {
        if (back)
            back();
    });
    // Has to come last, because render() touches every child created above.
    render();
}

// The arguments of the delegated constructor are evaluated before the base class exists, so
// language() cannot be asked there. The fixed language only fills the first presentation;
// followCoordinator() at the end replaces it with one in the view's own language.
MembershipPlansView::MembershipPlansView(
    BillingCoordinator& coordinator, std::function<void()> back, QWidget* parent)
    : MembershipPlansView(
        presentationOf(coordinator, VantroLanguage::simplifiedChinese),
        [coordinator = QPointer(&coordinator)] { return runPrimaryAction(coordinator); }, std::move(back),
        parent)
{
    // Must be set before followCoordinator(), which does nothing while the pointer is null.
    m_coordinator = &coordinator;
    // These signals announce changes to what presentationOf() reads; a new input there needs its
    // signal here, or the page goes stale. The braced list compiles only while all the signals
    // share one signature.
    for (auto signal : { &BillingCoordinator::offerChanged, &BillingCoordinator::statusChanged,
             &BillingCoordinator::orderChanged, &BillingCoordinator::offerErrorChanged,
             &BillingCoordinator::statusErrorChanged, &BillingCoordinator::operationErrorChanged })
        connect(&coordinator, signal, this, &MembershipPlansView::followCoordinator);
    followCoordinator();
}

// Static and free of view state, so runPrimaryAction() can use it without a view.
MembershipPresentation MembershipPlansView::presentationOf(
    const BillingCoordinator& coordinator, VantroLanguage language)
{
    return MembershipPresentation::make(coordinator.offer(), coordinator.status(), coordinator.order(),
        coordinator.error(), language, coordinator.statusForDisplay());
}

// Takes the pointer by value so that the coroutine keeps its own copy. Only the action is read
// from the new presentation, none of its texts, so the language passed does not show anywhere.
QCoro::Task<> MembershipPlansView::runPrimaryAction(QPointer<BillingCoordinator> coordinator)
{
    // The coordinator may have been destroyed by the time the action runs.
    if (!coordinator)
        co_return;
    // The state at the moment of the press decides, not the one last drawn.
    switch (presentationOf(*coordinator, VantroLanguage::simplifiedChinese).primaryAction()) {
    case MembershipPrimaryAction::purchase:
        co_await coordinator->beginPurchase();
        break;
    case MembershipPrimaryAction::refresh:
        co_await coordinator->refresh();
        break;
    case MembershipPrimaryAction::none:
        break;
    }
}

// Once the coordinator is gone this does nothing, and the last presentation stays on screen.
void MembershipPlansView::followCoordinator()
{
    if (m_coordinator)
        setPresentation(presentationOf(*m_coordinator, language()));
}

// Does not compare old and new: even an equal presentation rebuilds the benefit rows.
void MembershipPlansView::setPresentation(MembershipPresentation presentation)
{
    m_presentation = std::move(presentation);
    render();
}

// The presentation's texts are already in one language, so a language change needs a new
// presentation. Without a coordinator only what render() looks up itself can change: the back
// title and the heading's geometry.
void MembershipPlansView::applyTexts()
{
    if (m_coordinator)
        followCoordinator();
    else
        render();
}

void MembershipPlansView::render()
{
    const MembershipPresentation& p = m_presentation;
    const bool english = language() == VantroLanguage::english;
    // The subtitle follows the title on the same row. In English the title ends at 40 + 116 = 156
    // and the subtitle starts at 162; otherwise they meet at 110 and 118. A title width changed
    // here needs the subtitle's start moved too.
    m_title->setGeometry(40, 56, english ? 116 : 70, 24);
    m_subtitle->setGeometry(english ? 162 : 118, 61, 518, 18);
    m_title->setText(p.title);
    m_subtitle->setText(p.subtitle);
    m_freeTitle->setText(p.freePlanTitle);
    m_membershipTitle->setText(p.productName);
    const bool current = showsCurrentMembership(p.state);
    // Both conditions are needed: a presentation may carry no expiration even in a current state,
    // and one from any other state is not shown.
    const bool showsExpiry = current && p.expiration.has_value();
    m_expiry->setVisible(showsExpiry);
    m_membershipTitle->setGeometry(membershipColumn, 144, columnWidth, 30);
    m_expiry->setText(p.expiration.value_or(QString()));
    m_freePrice->setPrice(p.freePrice);
    m_membershipPrice->setPrice(p.membershipPrice, p.membershipPeriod);

    m_freeButton->setText(p.freeActionTitle);
    m_freeButton->setAccessibleName(p.freeActionTitle);
    m_freeButton->setEnabled(p.freeActionEnabled);
    m_membershipButton->setText(p.actionTitle);
    m_membershipButton->setAccessibleName(p.actionTitle);
    m_membershipButton->setEnabled(p.actionEnabled);
    // Accent and icon are set on every render, not just when current, so they are also taken away
    // when the state changes.
    m_membershipButton->setAccentWhenDisabled(current);
    m_membershipButton->setIconAsset(current ? QStringLiteral("VantroMembershipCurrent") : QString());
    m_backButton->setText(MembershipPresentation::screenTexts(language()).back);

    // The number and height of the rows depend on the content, so they are made anew. The list
    // must be cleared right after the deletion, or the next render would delete the same pointers
    // again.
    qDeleteAll(m_benefitRows);
    m_benefitRows.clear();
    const auto addRows
        = [this](const QStringList& lines, int column, const QString& name, const ThemeColor& dot) {
              // Each row starts where the one above it ends: heights of 34, 43 and 34 give tops of
              // 321, 355 and 398.
              int top = benefitTop;
              for (const QString& line : lines) {
                  auto* row = new BenefitRow(name, dot, this);
                  row->setLine(line);
                  row->move(column, top);
                  // Qt keeps a child hidden when it is added to a parent that is already visible,
                  // so rows made by a later render need this call.
                  row->show();
                  top += row->height();
                  m_benefitRows.append(row);
              }
          };
    addRows(
        p.freeBenefits, freeColumn, QStringLiteral("billing.free-benefit"), Palette::billingSecondaryText());
    addRows(p.membershipBenefits, membershipColumn, QStringLiteral("billing.membership-benefit"),
        Palette::membershipAccent());
    // The back button stays above everything drawn before it.
    m_backButton->raise();
    update();
}

// Paints the background only; the texts, buttons and benefit rows are child widgets that draw
// themselves.
void MembershipPlansView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Inside the window manager's frame the page is plain: a rounded, bordered card of its own
    // would be a second frame.
    if (VantroWindowBackdrop::isFramedByWindowManager(this)) {
        painter.fillRect(rect(), color(Palette::billingCanvas()));
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    VantroSurfaceBackdrop::paint(
        painter, QRectF(rect()), 16, color(Palette::billingCanvas()), color(Palette::billingBorder()));
}

} // namespace vantro
