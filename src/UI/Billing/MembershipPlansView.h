#pragma once

#include "Billing/MembershipPresentation.h"
#include "UI/ThemedView.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <functional>

namespace vantro {

class BillingButton;
class BillingCoordinator;
class BillingPriceLabel;
class BillingText;

// The membership screen of the main window, 720 × 560: title and subtitle, the free plan and
// the monthly membership side by side with their prices, buttons and benefits, and Back. All
// content comes from one MembershipPresentation; the view calls no service.
class MembershipPlansView final : public ThemedView {
    Q_OBJECT

public:
    using PrimaryAction = std::function<QCoro::Task<>()>;

    static constexpr QSize viewSize { 720, 560 };

    MembershipPlansView(MembershipPresentation presentation, PrimaryAction primaryAction,
        std::function<void()> back, QWidget* parent = nullptr);
    // Follows the coordinator: a presentation built from its state and the view's language on
    // every change; the membership button buys or refreshes by the state it was pressed in.
    MembershipPlansView(
        BillingCoordinator& coordinator, std::function<void()> back, QWidget* parent = nullptr);

    // Builds the presentation again from the coordinator and starts what its state asks for:
    // a purchase, a refresh of the billing state, or nothing.
    static QCoro::Task<> runPrimaryAction(QPointer<BillingCoordinator> coordinator);
    static MembershipPresentation presentationOf(
        const BillingCoordinator& coordinator, VantroLanguage language);

    void setPresentation(MembershipPresentation presentation);
    const MembershipPresentation& presentation() const { return m_presentation; }

protected:
    void applyTexts() override;
    void paintEvent(QPaintEvent* event) override;

private:
    void followCoordinator();
    void render();

    MembershipPresentation m_presentation;
    PrimaryAction m_primaryAction;
    QPointer<BillingCoordinator> m_coordinator;
    BillingText* m_title;
    BillingText* m_subtitle;
    QWidget* m_divider;
    BillingText* m_freeTitle;
    BillingText* m_membershipTitle;
    BillingText* m_expiry;
    BillingPriceLabel* m_freePrice;
    BillingPriceLabel* m_membershipPrice;
    BillingButton* m_freeButton;
    BillingButton* m_membershipButton;
    QList<QWidget*> m_benefitRows;
    BillingButton* m_backButton;
};

} // namespace vantro
