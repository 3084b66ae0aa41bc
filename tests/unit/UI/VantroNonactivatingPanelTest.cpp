// The HUD's panel casts its own shadow: the window is larger than its content by the shadow's
// room, while the owner keeps placing and sizing the content itself.
#include "UI/VantroNonactivatingPanel.h"
#include "UI/DictationOverlayView.h"
#include "UI/VantroSurfaceBackdrop.h"
#include "UI/VantroTheme.h"
#include "support/WidgetScreenshot.h"

#include <gtest/gtest.h>

#include <QTest>

namespace vantro {
namespace {

// The owner speaks in content coordinates and the panel converts them. A frame origin of (500, 40)
// puts the window further left and up by the left and top margins, so the content itself lands on
// the requested point.
TEST(VantroNonactivatingPanel, TheContentKeepsItsSizeAndPlaceInsideTheShadowsRoom)
{
    VantroNonactivatingPanel panel;
    const QMargins room = VantroNonactivatingPanel::shadowMargins;
    panel.setContentSize(DictationOverlayView::cardSize);
    // The panel takes ownership of the content and places it after the margins, at the size set
    // before.
    panel.setContent(std::make_unique<VantroSurfaceBackdrop>(
        360, 80, 18, VantroTheme::Palette::canvas(), VantroTheme::Palette::border()));
    panel.setFrameOrigin(QPoint(500, 40));
    EXPECT_EQ(panel.contentSize(), DictationOverlayView::cardSize);
    EXPECT_EQ(panel.frameOrigin(), QPoint(500, 40));
    EXPECT_EQ(panel.size(), DictationOverlayView::cardSize.grownBy(room));
    EXPECT_EQ(panel.pos(), QPoint(500 - room.left(), 40 - room.top()));
    EXPECT_EQ(
        panel.content()->geometry(), QRect(QPoint(room.left(), room.top()), DictationOverlayView::cardSize));
}

// The panel is drawn without being shown. The image starts transparent, so the alpha read below
// comes from the panel's own painting.
TEST(VantroNonactivatingPanel, PaintsAShadowBelowItsContentAndNothingFarAway)
{
    VantroNonactivatingPanel panel;
    panel.setContentSize(QSize(360, 80));
    panel.setContent(std::make_unique<VantroSurfaceBackdrop>(
        360, 80, 18, VantroTheme::Palette::canvas(), VantroTheme::Palette::border()));
    QImage image(panel.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    panel.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const QMargins room = VantroNonactivatingPanel::shadowMargins;
    // Half of the 360 wide card, far from its rounded corners.
    const int middle = room.left() + 180;
    // The card covers 80 rows from room.top(), so this is the first row beneath it, and the
    // samples are taken 4 rows lower.
    const int cardBottom = room.top() + 80;
    EXPECT_GT(qAlpha(image.pixel(middle, cardBottom + 4)), 20) << "a shadow just below the card";
    EXPECT_LT(qAlpha(image.pixel(middle, cardBottom + 4)), 128) << "a soft one";
    EXPECT_EQ(qAlpha(image.pixel(1, 1)), 0) << "nothing in the far corner";
    EXPECT_EQ(qAlpha(image.pixel(middle, 0)), 0) << "the shadow falls downwards";
    EXPECT_FALSE(test::saveWidgetScreenshot(&panel, QStringLiteral("hud-panel-shadow")).isEmpty());
}

} // namespace
} // namespace vantro
