/*
 * Shows the remaining usage as a text and a bar, with a button to the membership screen and a help
 * popup. The inputs are a status, an offer and an error, given once to the first constructor or
 * read from a coordinator each time one of its signals fires. Either way they end up in the same
 * three members, and applyTexts() derives everything visible from those and the language. The
 * small query methods hold the rules, so texts, bar and icon are always computed from the same
 * state.
 */
#include "UI/Billing/BillingUsageSummaryView.h"

#include "Billing/BillingCoordinator.h"
#include "Billing/BillingFormatting.h"
#include "Billing/MembershipPresentation.h"
#include "UI/Billing/BillingButton.h"
#include "UI/Billing/BillingFont.h"
#include "UI/Billing/BillingText.h"
#include "UI/Billing/BillingUsageHelpView.h"
#include "UI/Billing/BillingUsageProgressBar.h"
#include "UI/Controls/UsageHelpButton.h"
#include "UI/Controls/UsageHelpPopup.h"
#include "UI/ImageAsset.h"
#include "UI/LanguageScope.h"
#include "UI/PopoverPlacement.h"
#include "UI/VantroTheme.h"

#include <QAbstractButton>
#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace vantro {

namespace {

using Palette = VantroTheme::Palette;

} // namespace

BillingUsageSummaryView::BillingUsageSummaryView(std::optional<BillingStatus> status,
    std::optional<BillingOffer> offer, std::optional<BillingServiceError> error,
    std::function<void()> showMembership, QWidget* parent)
    : ThemedView(parent)
    , m_status(std::move(status))
    , m_offer(std::move(offer))
    , m_error(std::move(error))
    , m_allowance(new BillingText(BillingFont::font(13, QFont::Normal), Palette::primaryText(),
          Qt::AlignLeft | Qt::AlignVCenter, 1, 1.0, this))
    , m_helpButton(new UsageHelpButton(this))
    , m_progressBar(new BillingUsageProgressBar(this))
    , m_membershipButton(
          new BillingButton(BillingButton::Kind::quota, QStringLiteral("billing.open-membership"), this))
{
    setObjectName(QStringLiteral("billing.usage-summary"));
    setFixedSize(viewSize);
    m_allowance->setObjectName(QStringLiteral("billing.usage-allowance"));
    m_allowance->setGeometry(2, 0, 132, 20);
    m_helpButton->setGeometry(129, -4, 28, 28);
    m_progressBar->move(0, 31);
    m_membershipButton->setGeometry(0, 54, 150, 36);
    connect(m_helpButton, &QAbstractButton::clicked, this, &BillingUsageSummaryView::toggleHelp);
    // The callback is moved into the connection and may be empty, in which case a click does
    // nothing.
    connect(
        m_membershipButton, &QAbstractButton::clicked, this, [showMembership = std::move(showMembership)] {
            if (showMembership)
                showMembership();
        });
    // Comes last, since it writes to the child widgets created and placed above.
    applyTexts();
}

// Starts with empty inputs through the other constructor, then reads the coordinator once so that
// the view does not wait for a first signal.
BillingUsageSummaryView::BillingUsageSummaryView(
    BillingCoordinator& coordinator, std::function<void()> showMembership, QWidget* parent)
    : BillingUsageSummaryView(std::nullopt, std::nullopt, std::nullopt, std::move(showMembership), parent)
{
    m_coordinator = &coordinator;
    // All four signals lead to the same method, which reads the whole state again, so the order in
    // which they arrive does not matter.
    for (auto signal : { &BillingCoordinator::statusChanged, &BillingCoordinator::offerChanged,
             &BillingCoordinator::statusErrorChanged, &BillingCoordinator::operationErrorChanged })
        connect(&coordinator, signal, this, &BillingUsageSummaryView::followCoordinator);
    followCoordinator();
}

void BillingUsageSummaryView::followCoordinator()
{
    if (!m_coordinator)
        return;
    // An operation error takes precedence; the status error is used only when there is none.
    std::optional<BillingServiceError> error = m_coordinator->operationError();
    if (!error)
        error = m_coordinator->statusError();
    setInputs(m_coordinator->statusForDisplay(), m_coordinator->offer(), error);
}

void BillingUsageSummaryView::setInputs(std::optional<BillingStatus> status,
    std::optional<BillingOffer> offer, std::optional<BillingServiceError> error)
{
    m_status = std::move(status);
    m_offer = std::move(offer);
    m_error = std::move(error);
    // Refreshes everything at once, because the status alone affects the text, the bar, the button
    // title and the icon.
    applyTexts();
}

double BillingUsageSummaryView::progress() const
{
    // An error empties the bar even if a status is still held, in line with allowanceText(), which
    // ignores the status in that case.
    if (m_error || !m_status)
        return 0;
    // The duration that counts as a full bar. It stays 0 when there is no entitlement.
    qint64 reference = 0;
    switch (m_status->kind) {
    case BillingEntitlementKind::trial:
        reference = trialReferenceMilliseconds;
        break;
    case BillingEntitlementKind::monthlyMembership:
        // Without an offer the included duration is unknown, so the bar stays empty for a member
        // until one arrives.
        reference = m_offer ? m_offer->includedDurationMilliseconds : 0;
        break;
    case BillingEntitlementKind::none:
        break;
    }
    // Keeps a zero or negative reference out of the division below.
    if (reference < 1)
        return 0;
    const double fraction
        = static_cast<double>(m_status->remainingDurationMilliseconds) / static_cast<double>(reference);
    // 45 minutes left of 60 gives 0.75. More time left than the reference gives 1, and a negative
    // remainder gives 0.
    return std::clamp(fraction, 0.0, 1.0);
}

QString BillingUsageSummaryView::actionTitle() const
{
    const MembershipScreenTexts texts = MembershipPresentation::screenTexts(language());
    // A missing status gets the same title as one without a current membership.
    if (m_status && m_status->showsCurrentMembership())
        return texts.usageDetails;
    return texts.getMoreUsage;
}

bool BillingUsageSummaryView::showsMembershipIcon() const
{
    // Compares the titles rather than repeating the condition, so the icon follows whatever
    // actionTitle() decides. This relies on the two titles being different in every language.
    return actionTitle() == MembershipPresentation::screenTexts(language()).getMoreUsage;
}

QString BillingUsageSummaryView::allowanceText() const
{
    // On an error the formatter receives no status, so the text does not show an amount from
    // before the error.
    return BillingFormatting::allowanceText(m_error ? std::nullopt : m_status, language());
}

void BillingUsageSummaryView::applyTexts()
{
    m_allowance->setText(allowanceText());
    m_helpButton->setAccessibleName(MembershipPresentation::screenTexts(language()).usageHelp);
    m_progressBar->setProgress(progress());
    m_membershipButton->setText(actionTitle());
    // The accessible name is set along with the title so that both change together.
    m_membershipButton->setAccessibleName(actionTitle());
    // An empty name removes the icon, which also gives its space back to the title.
    m_membershipButton->setIconAsset(
        showsMembershipIcon() ? QStringLiteral("VantroStatusMembership") : QString());
    // An open popup is given the new language here, so that it changes along with the view.
    if (m_helpPopup)
        LanguageScope::apply(m_helpPopup, language());
}

void BillingUsageSummaryView::toggleHelp()
{
    // A click while the help counts as shown closes it and does not open a second one.
    if (m_showsHelp) {
        if (m_helpPopup)
            m_helpPopup->hide();
        m_showsHelp = false;
        return;
    }
    m_showsHelp = true;
    // The popup's callback resets the flag so that the next click opens the help again. It checks
    // a QPointer because the view may be gone by the time it runs.
    auto* popup = new UsageHelpPopup(this, [self = QPointer(this)] {
        if (self)
            self->m_showsHelp = false;
    });
    m_helpPopup = popup;
    // The language goes first, as the texts decide the popup's height; the size must then be
    // settled before a position is computed from it.
    LanguageScope::apply(popup, language());
    popup->adjustSize();
    // Below the button, centred on it, the way a popover hangs from its anchor's bottom edge;
    // above it, or moved sideways, where the screen ends first.
    const QRect anchor(m_helpButton->mapToGlobal(QPoint(0, 0)), m_helpButton->size());
    const QScreen* screen = QGuiApplication::screenAt(anchor.center());
    // screenAt() returns null when the point lies on no screen, so the button's own screen is used
    // instead.
    if (!screen)
        screen = m_helpButton->screen();
    // Without a screen nothing limits it.
    const QRect available
        = screen ? screen->availableGeometry() : QRect(-(1 << 20), -(1 << 20), 1 << 21, 1 << 21);
    // The anchor and the available area are both in global coordinates, so the result can be
    // passed to move() for a top-level popup.
    popup->move(PopoverPlacement::place(anchor, popup->size(), available));
    popup->show();
}

} // namespace vantro
