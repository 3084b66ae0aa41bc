#include "UI/Billing/MembershipPlansView.h"
#include "Billing/BillingCoordinator.h"
#include "App/Unconfigured/UnavailableBillingService.h"
#include "UI/Appearance.h"
#include "UI/Billing/BillingButton.h"
#include "UI/Billing/BillingPriceLabel.h"
#include "UI/Billing/BillingText.h"
#include "UI/LanguageScope.h"
#include "UI/VantroTheme.h"
#include "support/EventLoop.h"
#include "support/WidgetScreenshot.h"

#include <gtest/gtest.h>

#include <QTest>

namespace vantro {
namespace {

using Entitlement = BillingEntitlementState;
using Kind = BillingEntitlementKind;
using Screen = MembershipScreenState;
using Palette = VantroTheme::Palette;

BillingOffer offer(bool purchasable = true)
{
    return { QStringLiteral("vantro-monthly-cloud-10h"), QStringLiteral("Vantro Cloud 10h"), 2990,
        QStringLiteral("CNY"), 36'000'000, purchasable };
}

BillingStatus status(Kind kind, Entitlement state, qint64 remaining = 1'800'000)
{
    BillingStatus value {
        .kind = kind, .state = state, .remainingDurationMilliseconds = remaining, .purchaseAllowed = true
    };
    if (kind == Kind::monthlyMembership) {
        value.actualPaidAmountMinorUnits = 2990;
        value.currency = QStringLiteral("CNY");
        value.endsAt = QDateTime(QDate(2026, 1, 5), QTime(12, 0), Qt::UTC);
    }
    return value;
}

struct Inputs {
    const char* name;
    std::optional<BillingOffer> offer;
    std::optional<BillingStatus> status;
    std::optional<BillingServiceError::Code> error;
};

MembershipPresentation presentationFor(const Inputs& inputs, VantroLanguage language)
{
    std::optional<BillingServiceError> error;
    if (inputs.error)
        error = BillingServiceError(*inputs.error);
    return MembershipPresentation::make(
        inputs.offer, inputs.status, std::nullopt, error, language, inputs.status);
}

template <typename T> T* child(QWidget* root, const char* name)
{
    auto* found = root->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

TEST(MembershipPlansViewTest, RendersEveryStateInBothLanguagesAndAppearances)
{
    struct Row {
        Inputs inputs;
        bool filled;
        bool accent;
        bool icon;
    };
    const Row rows[] {
        { { "loading", std::nullopt, std::nullopt, std::nullopt }, false, false, false },
        { { "purchasable", offer(), status(Kind::trial, Entitlement::active), std::nullopt }, true, false,
            false },
        { { "active", offer(), status(Kind::monthlyMembership, Entitlement::active), std::nullopt }, false,
            true, true },
        { { "exhausted", offer(), status(Kind::monthlyMembership, Entitlement::exhausted, 0), std::nullopt },
            false, true, true },
        { { "sales-paused-error", offer(), std::nullopt, BillingServiceError::Code::salesUnavailable }, true,
            false, false },
        { { "sales-closed", offer(false), status(Kind::trial, Entitlement::active), std::nullopt }, false,
            false, false },
        { { "login-invalid", offer(), std::nullopt, BillingServiceError::Code::sessionExpired }, false, false,
            false },
        { { "expired", offer(), status(Kind::trial, Entitlement::expired, 0), std::nullopt }, true, false,
            false },
    };
    for (const Row& row : rows) {
        for (VantroLanguage language : allVantroLanguages) {
            for (ColorScheme scheme : { ColorScheme::light, ColorScheme::dark }) {
                SCOPED_TRACE(std::string(row.inputs.name) + " " + rawValue(language).toStdString());
                QWidget root;
                LanguageScope::apply(&root, language);
                Appearance::force(&root, scheme);
                const MembershipPresentation presentation = presentationFor(row.inputs, language);
                auto* view = new MembershipPlansView(presentation, nullptr, nullptr, &root);
                root.resize(view->size());
                EXPECT_EQ(view->objectName(), QStringLiteral("billing.membership-screen"));
                EXPECT_EQ(view->size(), QSize(720, 560));

                const bool english = language == VantroLanguage::english;
                EXPECT_EQ(child<BillingText>(view, "billing.membership-title")->geometry(),
                    QRect(40, 56, english ? 116 : 70, 24));
                EXPECT_EQ(child<BillingText>(view, "billing.membership-subtitle")->geometry().topLeft(),
                    QPoint(english ? 162 : 118, 61));
                EXPECT_EQ(
                    child<QWidget>(view, "billing.membership-divider")->geometry(), QRect(360, 124, 1, 340));
                EXPECT_EQ(child<BillingText>(view, "billing.membership-plan-title")->text(),
                    presentation.productName);

                auto* membership = child<BillingButton>(view, "billing.membership-primary");
                EXPECT_EQ(membership->geometry(), QRect(390, 250, 290, 42));
                EXPECT_EQ(membership->text(), presentation.actionTitle);
                EXPECT_EQ(membership->isEnabled(), presentation.actionEnabled);
                EXPECT_EQ(membership->isFilled(), row.filled);
                EXPECT_EQ(membership->labelColor(),
                    row.filled
                        ? Palette::billingOnInverseText()
                        : (row.accent ? Palette::membershipAccent() : Palette::billingSecondaryText()));
                EXPECT_EQ(membership->iconAsset().isEmpty(), !row.icon);
                auto* free = child<BillingButton>(view, "billing.free-plan-action");
                EXPECT_EQ(free->geometry(), QRect(40, 250, 290, 42));
                EXPECT_FALSE(free->isEnabled());
                EXPECT_FALSE(free->isFilled());
                EXPECT_EQ(free->text(), presentation.freeActionTitle);

                auto* expiry = child<BillingText>(view, "billing.membership-expiration");
                EXPECT_EQ(expiry->isVisibleTo(view), row.icon);
                // The plan's name has the whole column; the expiry sits between price and button.
                EXPECT_EQ(child<BillingText>(view, "billing.membership-plan-title")->geometry(),
                    QRect(390, 144, 290, 30));
                EXPECT_EQ(expiry->geometry(), QRect(390, 226, 290, 22));
                EXPECT_LE(expiry->geometry().bottom(), membership->geometry().top() - 1);
                if (row.icon)
                    EXPECT_EQ(expiry->text(),
                        english ? QStringLiteral("Valid until Jan 5, 2026")
                                : QStringLiteral("有效期至 2026年1月5日"));

                auto* price = child<BillingPriceLabel>(view, "billing.membership-price");
                EXPECT_EQ(price->accessibleName(),
                    presentation.membershipPrice.prefix + presentation.membershipPrice.value
                        + presentation.membershipPeriod);
                EXPECT_EQ(child<BillingPriceLabel>(view, "billing.free-price")->accessibleName(),
                    QStringLiteral("\u00A50"));

                const QList<QWidget*> freeRows
                    = view->findChildren<QWidget*>(QStringLiteral("billing.free-benefit"));
                const QList<QWidget*> membershipRows
                    = view->findChildren<QWidget*>(QStringLiteral("billing.membership-benefit"));
                ASSERT_EQ(freeRows.size(), 2);
                ASSERT_EQ(membershipRows.size(), 3);
                // Rows follow one another from 321; a line that wraps makes its row taller
                // rather than smaller, so every benefit is drawn at the same size.
                for (const QList<QWidget*>& rows : { freeRows, membershipRows }) {
                    int top = 321;
                    for (const QWidget* benefit : rows) {
                        EXPECT_EQ(benefit->y(), top);
                        EXPECT_EQ(benefit->width(), 290);
                        EXPECT_GE(benefit->height(), 34);
                        top += benefit->height();
                        const auto* line = benefit->findChild<BillingText*>();
                        ASSERT_NE(line, nullptr);
                        EXPECT_EQ(line->fit().font.pixelSize(), 14) << line->text().toStdString();
                        EXPECT_LE(line->geometry().bottom() + 1, benefit->height()) << "inside its row";
                    }
                    EXPECT_LE(top, 498) << "clear of the back button";
                }
                for (int index = 0; index < 3; ++index) {
                    EXPECT_EQ(membershipRows[index]->x(), 390);
                    EXPECT_EQ(
                        membershipRows[index]->accessibleName(), presentation.membershipBenefits[index]);
                }
                EXPECT_EQ(freeRows[1]->x(), 40);

                auto* back = child<BillingButton>(view, "billing.membership-back");
                EXPECT_EQ(back->geometry(), QRect(592, 498, 88, 42));
                EXPECT_EQ(back->text(), english ? QStringLiteral("Back") : QStringLiteral("返回"));

                root.show();
                ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
                EXPECT_FALSE(test::saveWidgetScreenshot(&root,
                    QStringLiteral("membership-plans-%1-%2-%3")
                        .arg(QString::fromLatin1(row.inputs.name), rawValue(language),
                            scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light")))
                                 .isEmpty());
            }
        }
    }
}

TEST(MembershipPlansViewTest, ButtonsRunTheirActionsAndALanguageSwitchMovesTheHeader)
{
    QWidget root;
    LanguageScope* scope = LanguageScope::apply(&root, VantroLanguage::simplifiedChinese);
    int actions = 0;
    int backs = 0;
    auto* view = new MembershipPlansView(
        presentationFor({ "purchasable", offer(), status(Kind::trial, Entitlement::active), std::nullopt },
            VantroLanguage::simplifiedChinese),
        [&actions]() -> QCoro::Task<> {
            ++actions;
            co_return;
        },
        [&backs] { ++backs; }, &root);
    auto* membership = child<BillingButton>(view, "billing.membership-primary");
    // Two quick presses run the action twice.
    QTest::mouseClick(membership, Qt::LeftButton);
    QTest::mouseClick(membership, Qt::LeftButton);
    test::drain();
    EXPECT_EQ(actions, 2);
    QTest::mouseClick(child<BillingButton>(view, "billing.free-plan-action"), Qt::LeftButton);
    QTest::mouseClick(child<BillingButton>(view, "billing.membership-back"), Qt::LeftButton);
    EXPECT_EQ(actions, 2);
    EXPECT_EQ(backs, 1);

    scope->setLanguage(VantroLanguage::english);
    EXPECT_EQ(child<BillingText>(view, "billing.membership-title")->width(), 116);
    EXPECT_EQ(child<BillingText>(view, "billing.membership-subtitle")->x(), 162);
    EXPECT_EQ(child<BillingButton>(view, "billing.membership-back")->text(), QStringLiteral("Back"));
}

TEST(MembershipPlansViewTest, FollowsTheCoordinatorAndItsButtonRefreshesAfterAnError)
{
    auto service = std::make_shared<UnavailableBillingService>();
    BillingCoordinator coordinator(service);
    QWidget root;
    LanguageScope* scope = LanguageScope::apply(&root, VantroLanguage::english);
    auto* view = new MembershipPlansView(coordinator, nullptr, &root);
    EXPECT_EQ(view->presentation().state, Screen::loading);
    EXPECT_EQ(view->presentation().actionTitle, QStringLiteral("Please Wait"));

    test::runUntilFinished(coordinator.refresh());
    ASSERT_TRUE(coordinator.error().has_value());
    EXPECT_EQ(view->presentation().state, Screen::networkUnavailable);
    auto* membership = child<BillingButton>(view, "billing.membership-primary");
    EXPECT_TRUE(membership->isEnabled());
    EXPECT_EQ(membership->text(), QStringLiteral("Sync Again"));

    // The press refreshes: the coordinator is seen refreshing.
    bool refreshed = false;
    QObject::connect(&coordinator, &BillingCoordinator::isRefreshingChanged,
        [&] { refreshed = refreshed || coordinator.isRefreshing(); });
    QTest::mouseClick(membership, Qt::LeftButton);
    test::drain();
    EXPECT_TRUE(refreshed);
    EXPECT_EQ(coordinator.paymentState(), BillingPaymentState::idle);

    scope->setLanguage(VantroLanguage::simplifiedChinese);
    EXPECT_EQ(membership->text(), QStringLiteral("重新同步"));
}

} // namespace
} // namespace vantro
