// The shape a frameless window takes when no compositor runs, over a compositor check the test
// turns on and off.
#include "UI/WindowShape.h"
#include "Platform/Display/FakeCompositorPresence.h"
#include "UI/FloatingWindow.h"
#include "UI/Shadow.h"
#include "UI/VantroSurfaceBackdrop.h"
#include "UI/VantroTheme.h"

#include <gtest/gtest.h>

#include <QTest>

namespace vantro {
namespace {

// A rounded 200 × 100 card with a soft shadow, inside a window with room for the shadow.
std::unique_ptr<QWidget> shadowedCard(QSize window)
{
    auto host = std::make_unique<QWidget>();
    host->setAttribute(Qt::WA_TranslucentBackground);
    host->setFixedSize(window);
    auto* card = new VantroSurfaceBackdrop(
        200, 100, 18, VantroTheme::Palette::canvas(), VantroTheme::Palette::border(), host.get());
    card->move(20, 14);
    applyVantroShadow(card, 0.3, 12, QPointF(0, 6));
    return host;
}

class WindowShapeTest : public ::testing::Test {
protected:
    void SetUp() override { WindowShape::setCompositorPresence(presence); }
    void TearDown() override { WindowShape::setCompositorPresence(nullptr); }

    std::shared_ptr<FakeCompositorPresence> presence = std::make_shared<FakeCompositorPresence>(false);
};

TEST_F(WindowShapeTest, TheOpaqueRegionIsTheCardWithoutItsCornersOrShadow)
{
    const auto host = shadowedCard(QSize(240, 140));
    const QRegion region = WindowShape::opaqueRegion(host.get());
    struct Point {
        const char* name;
        QPoint point;
        bool inside;
    };
    const Point points[] = {
        { "card centre", { 120, 64 }, true },
        { "card top edge", { 120, 14 }, true },
        { "card left edge", { 20, 64 }, true },
        { "outside the rounded top-left corner", { 21, 15 }, false },
        { "outside the rounded bottom-right corner", { 218, 112 }, false },
        { "the shadow below the card", { 120, 118 }, false },
        { "the margin", { 2, 2 }, false },
    };
    for (const Point& row : points)
        EXPECT_EQ(region.contains(row.point), row.inside) << row.name;
}

TEST_F(WindowShapeTest, AWindowIsShapedWithoutACompositorAndUnshapedWithOne)
{
    FloatingWindow window(QSize(240, 140), QStringLiteral("shape.test"));
    window.setContent(shadowedCard(window.size()));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QRegion shaped = window.mask();
    EXPECT_EQ(shaped, WindowShape::opaqueRegion(&window));
    EXPECT_FALSE(shaped.contains(QPoint(0, 0)));
    EXPECT_TRUE(shaped.contains(QPoint(120, 64)));

    // A compositor appears: the next showing drops the shape.
    window.hide();
    presence->setCompositing(true);
    window.show();
    EXPECT_TRUE(window.mask().isEmpty());

    // It goes again: a resize is enough to take the shape anew, of the new size.
    presence->setCompositing(false);
    window.setFixedSize(260, 150);
    EXPECT_FALSE(window.mask().isEmpty());
    EXPECT_EQ(window.mask(), WindowShape::opaqueRegion(&window));
}

TEST_F(WindowShapeTest, WithoutACheckEveryWindowCountsAsComposited)
{
    WindowShape::setCompositorPresence(nullptr);
    FloatingWindow window(QSize(240, 140), QStringLiteral("shape.unchecked"));
    window.setContent(shadowedCard(window.size()));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(window.mask().isEmpty());
}

} // namespace
} // namespace vantro
