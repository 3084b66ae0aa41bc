#pragma once

#include "Billing/BillingOffer.h"
#include "Billing/BillingServiceError.h"
#include "Billing/BillingStatus.h"
#include "UI/ThemedView.h"

#include <QPointer>

#include <functional>
#include <optional>

class QAbstractButton;

namespace vantro {

class BillingButton;
class BillingCoordinator;
class BillingText;
class BillingUsageHelpView;
class BillingUsageProgressBar;

// The status centre's 157 × 90 usage card: the remaining allowance, a help button with a popup
// explaining usage, a progress bar and the button that leads to the membership screen. It
// renders its inputs and forwards one press; any error hides the status from the line and bar.
class BillingUsageSummaryView final : public ThemedView {
    Q_OBJECT

public:
    static constexpr QSize viewSize { 157, 90 };
    static constexpr qint64 trialReferenceMilliseconds = 3'600'000;

    BillingUsageSummaryView(std::optional<BillingStatus> status, std::optional<BillingOffer> offer,
        std::optional<BillingServiceError> error, std::function<void()> showMembership,
        QWidget* parent = nullptr);
    // Follows the coordinator: its status for display, its offer, and its operation error or
    // else its status error.
    BillingUsageSummaryView(
        BillingCoordinator& coordinator, std::function<void()> showMembership, QWidget* parent = nullptr);

    void setInputs(std::optional<BillingStatus> status, std::optional<BillingOffer> offer,
        std::optional<BillingServiceError> error);

    // Values derived from the inputs on every render.
    double progress() const;
    QString actionTitle() const;
    bool showsMembershipIcon() const;
    QString allowanceText() const;

    bool showsHelp() const { return m_showsHelp; }
    // The popup while it is shown.
    QWidget* helpPopup() const { return m_helpPopup; }

protected:
    void applyTexts() override;

private:
    void toggleHelp();
    void followCoordinator();

    std::optional<BillingStatus> m_status;
    std::optional<BillingOffer> m_offer;
    std::optional<BillingServiceError> m_error;
    QPointer<BillingCoordinator> m_coordinator;
    bool m_showsHelp = false;
    BillingText* m_allowance;
    QAbstractButton* m_helpButton;
    BillingUsageProgressBar* m_progressBar;
    BillingButton* m_membershipButton;
    QPointer<QWidget> m_helpPopup;
};

} // namespace vantro
