#pragma once

#include "Support/Clock.h"
#include "UI/ThemedView.h"

#include <QPointer>

namespace vantro {

class BillingCoordinator;
class ReduceMotionSource;
class WeChatPaymentView;

// Presents the payment dialog over the main window while the coordinator says a payment is
// presented: a window-modal dialog holding one WeChatPaymentView, fed a new presentation on
// every change of the coordinator's offer, order, payment state or synchronisation error.
// Close, Escape and a close by the window manager all call the coordinator's closePayment();
// the inline action awaits its handlePaymentInlineAction(). The interface language is the
// main window's.
class WeChatPaymentSheet final : public ThemedView {
    Q_OBJECT

public:
    WeChatPaymentSheet(
        BillingCoordinator& coordinator, QWidget* mainWindow, Clock& clock, const ReduceMotionSource* motion);
    ~WeChatPaymentSheet() override;

    WeChatPaymentView* paymentView() const { return m_view; }

protected:
    void applyTexts() override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void followPresentation();
    void followVisibility();
    void requestClose();

    QPointer<BillingCoordinator> m_coordinator;
    WeChatPaymentView* m_view = nullptr;
};

} // namespace vantro
