#pragma once

#include "Billing/BillingAmountParts.h"
#include "Billing/BillingOffer.h"
#include "Billing/BillingOrder.h"
#include "Billing/BillingPaymentState.h"
#include "Billing/BillingServiceError.h"
#include "Support/VantroLanguage.h"

#include <QString>

#include <optional>
#include <ostream>
#include <utility>

namespace vantro {

// Which of its eleven faces the payment dialog shows.
enum class PaymentScreenState {
    scan,
    confirming,
    unconfirmed,
    synchronizing,
    activatingMembership,
    membershipSyncPending,
    success,
    restoring,
    uncertain,
    expired,
    incomplete,
};

void PrintTo(PaymentScreenState state, std::ostream* out);

// The payment dialog's texts that do not come from the order: its close button, the code's
// accessible name, and what the scan face says once the code could not be drawn or its
// countdown ran out on this computer.
struct PaymentDialogTexts {
    QString close;
    QString qrCode;
    QString refresh;
    QString unrenderableTitle;
    QString unrenderableDetail;
    QString expiredTitle;
    QString expiredDetail;
};

// What the payment dialog shows for one purchase: the product line, the order's amount, the
// status texts, the QR code's countdown, the inline action and the payment link to draw.
// Pure, reads no clock: the countdown comes from the two times the service put on the order.
struct PaymentPresentation {
    // The longest countdown a server's times can ask for: longer ones are cut to it, so a
    // wrong clock on the server cannot arm a timer that never fires or overflows.
    static constexpr qint64 maximumCountdownSeconds = 24 * 60 * 60;

    PaymentScreenState state = PaymentScreenState::incomplete;
    QString screenTitle;
    QString productName;
    QString productDescription;
    BillingAmountParts amountParts;
    QString title;
    QString detail;
    QString countdown;
    std::optional<qint64> countdownSeconds;
    std::optional<QString> countdownKey;
    std::optional<QString> inlineActionTitle;
    std::optional<QString> qrPayload;

    bool operator==(const PaymentPresentation&) const = default;

    static PaymentPresentation make(const std::optional<BillingOffer>& offer,
        const std::optional<BillingOrder>& order, BillingPaymentState paymentState,
        const std::optional<BillingServiceError>& synchronizationError, VantroLanguage language);

    // "Complete payment within mm:ss"; a negative count reads as 0, minutes are not capped.
    static QString countdownText(qint64 seconds, VantroLanguage language);

    static PaymentDialogTexts dialogTexts(VantroLanguage language);

private:
    // The face shown for an order and payment state, and what it draws of the QR code.
    struct Face {
        PaymentScreenState state = PaymentScreenState::incomplete;
        bool showsCode = false;
        // The code is still shown, but the last sync of its order failed.
        bool synchronizationFailed = false;
        std::optional<qint64> countdownSeconds;
    };

    static Face face(const std::optional<BillingOrder>& order, BillingPaymentState paymentState,
        const std::optional<BillingServiceError>& synchronizationError);
    static std::pair<QString, QString> statusTexts(
        const std::optional<BillingOrder>& order, const Face& face, VantroLanguage language);
    static PaymentScreenState resolvedState(
        const std::optional<BillingOrder>& order, BillingPaymentState paymentState);
    static std::optional<qint64> countdownSecondsOf(const std::optional<BillingOrder>& order);
    static std::pair<QString, QString> copy(PaymentScreenState state, VantroLanguage language);
    static std::optional<QString> countdownKeyOf(const std::optional<BillingOrder>& order);
};

} // namespace vantro
