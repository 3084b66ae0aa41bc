#include "UI/Billing/BillingUsageSummaryView.h"
#include "Billing/BillingCoordinator.h"
#include "Billing/BillingFormatting.h"
#include "App/Unconfigured/UnavailableBillingService.h"
#include "UI/Appearance.h"
#include "UI/Billing/BillingButton.h"
#include "UI/Billing/BillingText.h"
#include "UI/Billing/BillingUsageHelpView.h"
#include "UI/Billing/BillingUsageProgressBar.h"
#include "UI/LanguageScope.h"
#include "UI/VantroTheme.h"
#include "support/EventLoop.h"
#include "support/WidgetScreenshot.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>

namespace vantro {
namespace {

using Entitlement = BillingEntitlementState;
using Kind = BillingEntitlementKind;
using Code = BillingServiceError::Code;

BillingOffer offer(qint64 included = 36'000'000)
{
    return { QStringLiteral("vantro-monthly-cloud-10h"), QStringLiteral("Vantro Cloud 10h"), 2990,
        QStringLiteral("CNY"), included, true };
}

BillingStatus status(Kind kind, Entitlement state, qint64 remaining)
{
    return {
        .kind = kind, .state = state, .remainingDurationMilliseconds = remaining, .purchaseAllowed = true
    };
}

template <typename T> T* child(QWidget* root, const char* name)
{
    auto* found = root->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

TEST(BillingUsageSummaryViewTest, ProgressButtonAndAllowanceForEachInput)
{
    struct Row {
        const char* name;
        std::optional<BillingStatus> status;
        std::optional<BillingOffer> offer;
        std::optional<Code> error;
        qreal fill;
        const char* percent;
        bool usageDetails;
    };
    const Row rows[] {
        { "no-status", std::nullopt, offer(), std::nullopt, 0, "0%", false },
        { "trial-half", status(Kind::trial, Entitlement::active, 1'800'000), offer(), std::nullopt, 75, "50%",
            false },
        { "trial-over-full", status(Kind::trial, Entitlement::active, 7'200'000), std::nullopt, std::nullopt,
            150, "100%", false },
        { "trial-1ms", status(Kind::trial, Entitlement::active, 1), std::nullopt, std::nullopt, 6, "0%",
            false },
        { "membership-quarter", status(Kind::monthlyMembership, Entitlement::active, 9'000'000), offer(),
            std::nullopt, 37.5, "25%", true },
        { "membership-exhausted", status(Kind::monthlyMembership, Entitlement::exhausted, 0), offer(),
            std::nullopt, 0, "0%", true },
        { "membership-no-offer", status(Kind::monthlyMembership, Entitlement::active, 9'000'000),
            std::nullopt, std::nullopt, 0, "0%", true },
        { "membership-unusable-offer", status(Kind::monthlyMembership, Entitlement::active, 9'000'000),
            offer(0), std::nullopt, 0, "0%", true },
        { "membership-expired", status(Kind::monthlyMembership, Entitlement::expired, 18'000'000), offer(),
            std::nullopt, 75, "50%", false },
        { "none", status(Kind::none, Entitlement::active, 1'800'000), offer(), std::nullopt, 0, "0%", false },
        { "error-with-membership", status(Kind::monthlyMembership, Entitlement::active, 9'000'000), offer(),
            Code::serviceUnavailable, 0, "0%", true },
    };
    for (const Row& row : rows) {
        for (VantroLanguage language : allVantroLanguages) {
            SCOPED_TRACE(std::string(row.name) + " " + rawValue(language).toStdString());
            QWidget root;
            LanguageScope::apply(&root, language);
            std::optional<BillingServiceError> error;
            if (row.error)
                error = BillingServiceError(*row.error);
            int opened = 0;
            auto* view = new BillingUsageSummaryView(
                row.status, row.offer, error, [&opened] { ++opened; }, &root);
            EXPECT_EQ(view->objectName(), QStringLiteral("billing.usage-summary"));
            EXPECT_EQ(view->size(), QSize(157, 90));

            auto* bar = child<BillingUsageProgressBar>(view, "billing.usage-progress");
            EXPECT_EQ(bar->geometry(), QRect(0, 31, 152, 6));
            EXPECT_DOUBLE_EQ(bar->fillWidth(), row.fill);
            EXPECT_EQ(bar->accessibleDescription(), QString::fromLatin1(row.percent));
            EXPECT_EQ(bar->accessibleName(),
                vantroText(language, QStringLiteral("剩余用量"), QStringLiteral("Usage remaining")));

            auto* allowance = child<BillingText>(view, "billing.usage-allowance");
            EXPECT_EQ(allowance->text(),
                BillingFormatting::allowanceText(row.error ? std::nullopt : row.status, language));

            auto* button = child<BillingButton>(view, "billing.open-membership");
            EXPECT_EQ(button->geometry(), QRect(0, 54, 150, 36));
            EXPECT_EQ(button->text(),
                row.usageDetails
                    ? vantroText(language, QStringLiteral("使用情况"), QStringLiteral("Usage Details"))
                    : vantroText(language, QStringLiteral("获取更多用量"), QStringLiteral("Get More Usage")));
            EXPECT_EQ(button->iconAsset().isEmpty(), row.usageDetails);
            EXPECT_TRUE(button->isEnabled());
            QTest::mouseClick(button, Qt::LeftButton);
            EXPECT_EQ(opened, 1);

            root.resize(200, 120);
            view->move(20, 20);
            QPalette palette = root.palette();
            palette.setColor(QPalette::Window, VantroTheme::Palette::canvas().resolve(ColorScheme::light));
            root.setPalette(palette);
            root.setAutoFillBackground(true);
            root.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
            EXPECT_FALSE(test::saveWidgetScreenshot(&root,
                QStringLiteral("usage-card-%1-%2").arg(QString::fromLatin1(row.name), rawValue(language)))
                             .isEmpty());
        }
    }
}

TEST(BillingUsageSummaryViewTest, HelpButtonTogglesThePopupInTheCardsLanguage)
{
    for (VantroLanguage language : allVantroLanguages) {
        for (ColorScheme scheme : { ColorScheme::light, ColorScheme::dark }) {
            SCOPED_TRACE(rawValue(language).toStdString());
            QWidget root;
            LanguageScope::apply(&root, language);
            Appearance::force(&root, scheme);
            auto* view
                = new BillingUsageSummaryView(std::nullopt, std::nullopt, std::nullopt, nullptr, &root);
            root.resize(view->size());
            root.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
            auto* help = child<QAbstractButton>(view, "billing.usage-help");
            EXPECT_EQ(help->geometry(), QRect(129, -4, 28, 28));
            EXPECT_EQ(help->accessibleName(),
                vantroText(language, QStringLiteral("用量说明"), QStringLiteral("Usage help")));
            EXPECT_FALSE(view->showsHelp());

            help->click();
            ASSERT_TRUE(view->showsHelp());
            QWidget* popup = view->helpPopup();
            ASSERT_NE(popup, nullptr);
            EXPECT_TRUE(popup->isVisible());
            EXPECT_EQ(LanguageScope::languageOf(popup), language);
            auto* content = popup->findChild<BillingUsageHelpView*>();
            ASSERT_NE(content, nullptr);
            EXPECT_EQ(content->width(), 330);
            const QStringList texts = content->texts();
            ASSERT_EQ(texts.size(), 9);
            EXPECT_EQ(
                texts[0], vantroText(language, QStringLiteral("用量说明"), QStringLiteral("About Usage")));
            EXPECT_EQ(texts[7],
                vantroText(language, QStringLiteral("什么时候刷新"), QStringLiteral("When it refreshes")));
            EXPECT_EQ(texts[8],
                vantroText(language,
                    QStringLiteral(
                        "免费额度一次性发放，不自动恢复；会员额度按服务端周期刷新，未用完不结转。"),
                    QStringLiteral(
                        "Free usage is granted once and does not reset. Membership usage refreshes each "
                        "server period and does not roll over.")));
            // Every detail keeps its full height: no line is cut.
            for (BillingText* text : content->findChildren<BillingText*>()) {
                const FittedText fitted = text->fit();
                EXPECT_EQ(fitted.lines.join(QString()).remove(u' '), QString(text->text()).remove(u' '))
                    << text->text().toStdString();
            }
            EXPECT_FALSE(test::saveWidgetScreenshot(popup,
                QStringLiteral("usage-help-%1-%2")
                    .arg(rawValue(language),
                        scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light")))
                             .isEmpty());

            // A second press closes it; closing it from elsewhere clears the state too.
            help->click();
            test::drain();
            EXPECT_FALSE(view->showsHelp());
            EXPECT_EQ(view->helpPopup(), nullptr);
            help->click();
            ASSERT_TRUE(view->showsHelp());
            view->helpPopup()->hide();
            test::drain();
            EXPECT_FALSE(view->showsHelp());
        }
    }
}

TEST(BillingUsageSummaryViewTest, FollowsTheCoordinatorsStatusAndErrors)
{
    BillingCoordinator coordinator(std::make_shared<UnavailableBillingService>());
    QWidget root;
    LanguageScope::apply(&root, VantroLanguage::english);
    auto* view = new BillingUsageSummaryView(coordinator, nullptr, &root);
    test::runUntilFinished(coordinator.refresh());
    ASSERT_TRUE(coordinator.statusError().has_value());
    EXPECT_EQ(child<BillingText>(view, "billing.usage-allowance")->text(),
        BillingFormatting::allowanceText(std::nullopt, VantroLanguage::english));
    EXPECT_EQ(view->progress(), 0);
    EXPECT_EQ(view->actionTitle(), QStringLiteral("Get More Usage"));
}

} // namespace
} // namespace vantro
