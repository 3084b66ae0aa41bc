#pragma once

#include "Billing/BillingAmountParts.h"
#include "Billing/BillingOffer.h"
#include "Billing/BillingOrder.h"
#include "Billing/BillingServiceError.h"
#include "Billing/BillingStatus.h"
#include "Support/VantroLanguage.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <ostream>

namespace vantro {

// Which of its ten faces the membership screen shows.
enum class MembershipScreenState {
    loading, // no offer known yet
    purchasable, // the membership can be bought now
    active, // a monthly membership runs with time left
    exhausted, // a monthly membership runs with its time used up
    pending, // an order awaits payment or its result awaits confirmation
    salesUnavailable, // the product is not for sale at the moment
    priceUnavailable, // the product has no usable price
    networkUnavailable, // the billing state is not available
    loginInvalid, // the session is no longer valid
    expired, // the trial or the last membership ended; a new purchase is offered
};

void PrintTo(MembershipScreenState state, std::ostream* out);

// What the membership button does when pressed, by the screen state it was pressed in.
enum class MembershipPrimaryAction { none, purchase, refresh };

// The fixed texts of the membership screen and the usage summary with its help.
struct MembershipScreenTexts {
    QString back;
    // The summary's button: while a membership runs, and otherwise.
    QString usageDetails;
    QString getMoreUsage;
    // Accessible names of the help button and of the bar of usage left.
    QString usageHelp;
    QString usageRemaining;
    QString usageHelpTitle;
    struct HelpRow {
        QString title;
        QString detail;
    };
    // Where usage comes from, how it is used, when it runs out, when it refreshes.
    QList<HelpRow> usageHelpRows;
};

// Everything the membership screen shows: the screen state, the free plan card and the
// membership plan card with their prices, benefits and buttons. Built anew from the billing
// state on every render; pure, reads no clock.
struct MembershipPresentation {
    MembershipScreenState state = MembershipScreenState::loading;
    QString title;
    QString subtitle;
    QString productName;
    BillingAmountParts freePrice;
    BillingAmountParts membershipPrice;
    QString membershipPeriod;
    QStringList freeBenefits;
    QStringList membershipBenefits;
    std::optional<QString> expiration;
    QString actionTitle;
    bool actionEnabled = false;
    QString freePlanTitle;
    QString freeActionTitle;
    bool freeActionEnabled = false;

    bool operator==(const MembershipPresentation&) const = default;

    // `error` is the coordinator's combined error; `verifiedStatus` its status for display.
    static MembershipPresentation make(const std::optional<BillingOffer>& offer,
        const std::optional<BillingStatus>& status, const std::optional<BillingOrder>& order,
        const std::optional<BillingServiceError>& error, VantroLanguage language,
        const std::optional<BillingStatus>& verifiedStatus);

    // Purchase in purchasable, pending and expired; refresh in networkUnavailable, and in
    // salesUnavailable while the button is enabled (sales paused reported as an error);
    // nothing otherwise.
    MembershipPrimaryAction primaryAction() const;

    // The plan's name as the screens title it: the offer's name, except that an English screen
    // does not title the plan with a name written in Chinese characters (the service names its
    // offers for its Chinese screens); then, as without an offer, "Vantro Membership".
    static QString planName(const std::optional<BillingOffer>& offer, VantroLanguage language);

    static MembershipScreenTexts screenTexts(VantroLanguage language);

private:
    static MembershipPresentation forError(const std::optional<BillingOffer>& offer,
        const std::optional<BillingOrder>& order, const BillingServiceError& error, VantroLanguage language,
        const std::optional<BillingStatus>& verifiedStatus);
    static MembershipPresentation build(MembershipScreenState state, const std::optional<BillingOffer>& offer,
        const std::optional<BillingStatus>& status, VantroLanguage language,
        BillingAmountParts membershipPrice, QString actionTitle, bool actionEnabled);
    static QString freePlan(
        const std::optional<BillingStatus>& status, MembershipScreenState state, VantroLanguage language);
    static QStringList freeBenefitLines(
        const std::optional<BillingStatus>& status, MembershipScreenState state, VantroLanguage language);
    static QStringList membershipBenefitLines(
        const std::optional<BillingOffer>& offer, VantroLanguage language);
    static QString expirationText(const QDateTime& date, VantroLanguage language);
    static BillingAmountParts actualPaidPrice(const BillingStatus& status, VantroLanguage language);
};

} // namespace vantro
