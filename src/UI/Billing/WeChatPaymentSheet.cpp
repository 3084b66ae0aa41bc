/*
 * Hosts the payment view in a frameless dialog whose visibility follows the coordinator. Closing
 * is a round trip: Escape, the view's close callback and a close by the window manager all reach
 * requestClose(), which tells the coordinator, and its change signal leads to followVisibility().
 * Changes to the offer, order or payment state go to the view through followPresentation(), even
 * while the sheet is hidden.
 */
#include "UI/Billing/WeChatPaymentSheet.h"

#include "Billing/BillingCoordinator.h"
#include "UI/Billing/WeChatPaymentView.h"
#include "UI/WindowDimming.h"
#include "UI/WindowShape.h"

#include <QCloseEvent>
#include <QKeyEvent>

namespace vantro {

WeChatPaymentSheet::WeChatPaymentSheet(
    BillingCoordinator& coordinator, QWidget* mainWindow, Clock& clock, const ReduceMotionSource* motion)
    : ThemedView(mainWindow)
    , m_coordinator(&coordinator)
{
    setObjectName(QStringLiteral("billing.payment-sheet"));
    // Qt::Dialog makes this child a window of its own instead of a widget inside its parent, while
    // the parent still owns it.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(WeChatPaymentView::viewSize);
    WindowShape::follow(this);
    WindowDimming::follow(this);
    m_view = new WeChatPaymentView(
        PaymentPresentation::make(coordinator.offer(), coordinator.order(), coordinator.paymentState(),
            coordinator.orderSynchronizationError(), language()),
        [this] { requestClose(); },
        [coordinator = QPointer(&coordinator)]() -> QCoro::Task<> {
            if (coordinator)
                co_await coordinator->handlePaymentInlineAction();
        },
        std::nullopt, clock, [] { return QDateTime::currentDateTimeUtc(); }, motion, this);
    for (auto signal :
        { &BillingCoordinator::offerChanged, &BillingCoordinator::orderChanged,
            &BillingCoordinator::paymentStateChanged, &BillingCoordinator::orderSynchronizationErrorChanged })
        connect(&coordinator, signal, this, &WeChatPaymentSheet::followPresentation);
    connect(&coordinator, &BillingCoordinator::isPaymentPresentedChanged, this,
        &WeChatPaymentSheet::followVisibility);
    // The signals report only later changes, so a payment already presented at this point has to
    // be picked up here.
    followVisibility();
}

WeChatPaymentSheet::~WeChatPaymentSheet() = default;

void WeChatPaymentSheet::followPresentation()
{
    if (!m_coordinator || !m_view)
        return;
    m_view->setPresentation(PaymentPresentation::make(m_coordinator->offer(), m_coordinator->order(),
        m_coordinator->paymentState(), m_coordinator->orderSynchronizationError(), language()));
}

void WeChatPaymentSheet::followVisibility()
{
    // A destroyed coordinator counts as not presenting.
    const bool presented = m_coordinator && m_coordinator->isPaymentPresented();
    // Keeps a repeated signal from centring and raising a sheet that is already up.
    if (presented == isVisible())
        return;
    if (presented) {
        // Refreshed before show() so that the first frame is current.
        followPresentation();
        // Centred over the main window, the way a sheet hangs over its window.
        if (QWidget* window = parentWidget() ? parentWidget()->window() : nullptr) {
            const QPoint centre = window->mapToGlobal(window->rect().center());
            move(centre.x() - width() / 2, centre.y() - height() / 2);
        }
        show();
        raise();
        activateWindow();
    } else {
        hide();
    }
}

void WeChatPaymentSheet::requestClose()
{
    // When no payment is presented there is no change to wait for, so the sheet hides itself.
    if (m_coordinator && m_coordinator->isPaymentPresented())
        m_coordinator->closePayment();
    else
        hide();
}

void WeChatPaymentSheet::applyTexts()
{
    followPresentation();
}

void WeChatPaymentSheet::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        requestClose();
        return;
    }
    ThemedView::keyPressEvent(event);
}

void WeChatPaymentSheet::closeEvent(QCloseEvent* event)
{
    // Closed by the window manager: the coordinator learns of it, which hides the sheet.
    event->ignore();
    // Ignoring the event keeps Qt from hiding the sheet by itself, which would leave the
    // coordinator still presenting a payment.
    requestClose();
}

} // namespace vantro
