// A membership bought as a person buys it, against the local service: the ready screen's
// usage summary opens the plans, "Buy with WeChat" creates an order whose payment link the
// dialog shows as a QR code (read off the screen with zbarimg), the order is paid on the
// service's side, and the application follows the order up to a successful payment and an
// active membership.
#include "AccessibleSnapshot.h"
#include "DesktopApplicationHarness.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <iostream>

namespace vantro {
namespace {

using namespace std::chrono_literals;
using test::DesktopApplicationHarness;

bool shows(qint64 pid, const QStringList& names)
{
    const QList<test::AccessibleNode> nodes = test::accessibleSnapshot(pid);
    return std::any_of(nodes.begin(), nodes.end(), [&](const test::AccessibleNode& node) {
        return names.contains(node.name) || names.contains(node.text);
    });
}

// What zbarimg reads off a screenshot of the whole screen (empty when it finds no code).
QString qrCodeOnScreen(const QString& directory)
{
    const QString shot = directory + QStringLiteral("/screen.png");
    DesktopApplicationHarness::run(
        QStringLiteral("import"), { QStringLiteral("-window"), QStringLiteral("root"), shot });
    int exitCode = -1;
    const QByteArray read = DesktopApplicationHarness::run(
        QStringLiteral("zbarimg"), { QStringLiteral("--raw"), QStringLiteral("-q"), shot }, &exitCode);
    // One code per line; the first is the dialog's (the tool may add a warning of its own).
    return exitCode == 0 ? QString::fromUtf8(read.split('\n').value(0)).trimmed() : QString();
}

TEST(MembershipPurchaseEndToEndTest, AnOrderPaidOnTheServiceMakesTheMembershipActive)
{
    for (const char* tool : { "zbarimg", "import" }) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) {
            if (qEnvironmentVariable("CI") == u"true")
                GTEST_FAIL() << tool << " is not installed";
            GTEST_SKIP() << tool << " is not installed";
        }
    }
    if (const QString missing = DesktopApplicationHarness::missingFacility(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    QString error;
    DesktopApplicationHarness* app = DesktopApplicationHarness::signedInAndReady(&error);
    ASSERT_NE(app, nullptr) << error.toStdString();
    const qint64 pid = app->application().processId();
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());

    const QStringList openPlans { QStringLiteral("获取更多用量"), QStringLiteral("Get More Usage"),
        QStringLiteral("使用情况"), QStringLiteral("Usage Details") };
    const QStringList buy { QStringLiteral("微信扫码购买"), QStringLiteral("Buy with WeChat") };
    ASSERT_TRUE(DesktopApplicationHarness::waitFor(
        [&] { return shows(pid, buy) || (test::pressAccessibleButton(pid, openPlans) && shows(pid, buy)); },
        20s))
        << "the membership plans did not open";
    DesktopApplicationHarness::screenshot(QStringLiteral("membership-plans"));
    ASSERT_TRUE(test::pressAccessibleButton(pid, buy));
    ASSERT_TRUE(app->serviceSaw(QStringLiteral("POST /v1/billing/orders 201"), 20s))
        << "no order was created";
    const QJsonObject order
        = app->emulator().status().value(QStringLiteral("orders")).toArray().last().toObject();
    const QString orderId = order.value(QStringLiteral("orderId")).toString();
    const QString link = order.value(QStringLiteral("codeUrl")).toString();
    ASSERT_FALSE(link.isEmpty()) << QJsonDocument(order).toJson().toStdString();

    // The dialog's QR code carries exactly the order's payment link.
    QString scanned;
    EXPECT_TRUE(DesktopApplicationHarness::waitFor(
        [&] {
            scanned = qrCodeOnScreen(scratch.path());
            return scanned == link;
        },
        20s))
        << "the screen's QR code reads \"" << scanned.toStdString() << "\", the order's link is "
        << link.toStdString();
    DesktopApplicationHarness::screenshot(QStringLiteral("payment-qr"));

    const int statusReadsBefore = app->serviceCount(QStringLiteral("GET /v1/billing/status 200"));
    ASSERT_EQ(app->emulator().pay(), QStringLiteral("paid ") + orderId);

    // The application notices the payment by itself and shows it, then the membership.
    const bool succeeded = DesktopApplicationHarness::waitFor(
        [&] {
            return shows(pid, { QStringLiteral("支付成功"), QStringLiteral("Payment successful") });
        },
        60s);
    DesktopApplicationHarness::screenshot(QStringLiteral("payment-success"));
    EXPECT_TRUE(succeeded) << "the payment never showed as successful";
    EXPECT_GE(
        app->serviceCount(QStringLiteral("GET /v1/billing/orders/") + orderId + QStringLiteral(" 200")), 1);
    EXPECT_TRUE(DesktopApplicationHarness::waitFor(
        [&] { return app->serviceCount(QStringLiteral("GET /v1/billing/status 200")) > statusReadsBefore; },
        30s))
        << "the membership was never read again";
    // The plans behind the dialog now show the membership as the current plan.
    EXPECT_TRUE(DesktopApplicationHarness::waitFor(
        [&] {
            return shows(pid, { QStringLiteral("当前方案"), QStringLiteral("Current Plan") });
        },
        20s))
        << "the membership never showed as the current plan";
    if (::testing::Test::HasFailure())
        std::cerr << QJsonDocument(app->emulator().status()).toJson().toStdString();
}

} // namespace
} // namespace vantro
