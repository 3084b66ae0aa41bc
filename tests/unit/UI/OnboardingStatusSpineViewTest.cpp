/*
 * Paints the spine widget into an off-screen image and checks the pixels, so these tests judge
 * what is drawn and not what the widget says of itself. render() makes the image on a known
 * background; distance() and pixelsNear() turn it into numbers, which are compared with thresholds
 * loose enough for antialiased edges. Geometry that pixels show badly, such as the curve's points
 * and the title origins, is read from the widget directly. The spines are built with 12 as the
 * nodes' x and screenNodeY as their heights, and the sampled coordinates follow from those values.
 */
#include "UI/OnboardingStatusSpineView.h"
#include "Product/ProductPresentation.h"
#include "UI/Appearance.h"
#include "UI/VantroTheme.h"
#include "support/WidgetScreenshot.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

namespace vantro {
namespace {

using State = OnboardingSpineState;
// Node centres, 95 apart. Literals further down derive from these, such as rows 17, 112 and 302
// and the title tops 9 and 104, so they have to change together.
const QList<qreal> screenNodeY { 17, 112, 207, 302 };

// The spine drawn on the light canvas, at one pixel per point.
QImage render(OnboardingStatusSpineView& spine)
{
    // Forced before painting, because the expected colours come from light() and a dark desktop
    // would otherwise change what is drawn.
    Appearance::force(&spine, ColorScheme::light);
    QImage image(spine.size(), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels. DrawChildren leaves out the window background, so this
    // fill stays visible wherever the spine paints nothing.
    image.fill(VantroTheme::Palette::canvas().light());
    QPainter painter(&image);
    spine.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Sum of the three channel differences: 0 for equal colours, 765 for black against white, alpha
// ignored. (10, 20, 30) against (20, 20, 25) gives 10 + 0 + 5 = 15.
int distance(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// How many pixels within `radius` of the centre are close to the colour.
int pixelsNear(const QImage& image, QPointF centre, int radius, QColor colour, int tolerance = 40)
{
    // The area is a square around the truncated centre: radius 5 covers 11 by 11, or 121 pixels.
    // Positions outside the image are skipped, since pixelColor() needs valid coordinates.
    int count = 0;
    for (int y = int(centre.y()) - radius; y <= int(centre.y()) + radius; ++y)
        for (int x = int(centre.x()) - radius; x <= int(centre.x()) + radius; ++x)
            if (image.rect().contains(x, y) && distance(image.pixelColor(x, y), colour) <= tolerance)
                ++count;
    return count;
}

TEST(OnboardingStatusSpineView, EveryStepDrawsItsNodesByState)
{
    const QColor success = VantroTheme::Palette::success().light();
    const QColor warm = VantroTheme::Palette::warmAccent().light();
    for (ProductOnboardingStep step : allProductOnboardingSteps) {
        SCOPED_TRACE(debugName(step));
        const OnboardingPresentation presentation = ProductPresentation::onboarding(
            step, ProductShortcut::defaultFn(), {}, VantroLanguage::english);
        OnboardingStatusSpineView spine(presentation.spine, 12, screenNodeY);
        EXPECT_EQ(spine.size(), QSize(132, 340));
        const QImage image = render(spine);
        for (int i = 0; i < presentation.spine.size(); ++i) {
            SCOPED_TRACE(i);
            const QPointF centre(12, screenNodeY[i]);
            // A sample beside the mark in the middle of the disc. The upcoming case uses it as the
            // reference for the disc's own colour.
            const QColor disc = image.pixelColor(QPoint(12 + 7, int(screenNodeY[i])));
            switch (presentation.spine[i].state) {
            case State::complete:
                // Four matches among 121 pixels are enough, because a thin antialiased stroke has
                // few pixels of the full colour.
                EXPECT_GE(pixelsNear(image, centre, 5, success), 4) << "a check mark in the success colour";
                EXPECT_EQ(pixelsNear(image, centre, 5, warm, 30), 0);
                break;
            case State::current:
                EXPECT_LE(distance(image.pixelColor(centre.toPoint()), warm), 30) << "the warm dot";
                EXPECT_EQ(pixelsNear(image, centre, 5, success), 0);
                break;
            case State::upcoming:
                EXPECT_EQ(pixelsNear(image, centre, 5, success), 0);
                EXPECT_EQ(pixelsNear(image, centre, 5, warm, 30), 0);
                // The centre must differ from the disc while a point 3 to the right must already
                // match it. Together they prove that a dot exists and limit its size.
                EXPECT_GT(distance(image.pixelColor(centre.toPoint()), disc), 4) << "a small grey dot";
                EXPECT_LE(distance(image.pixelColor(QPoint(12 + 3, int(screenNodeY[i]))), disc), 4)
                    << "no larger than 4 across";
                break;
            }
        }
        test::saveWidgetScreenshot(
            &spine, QStringLiteral("spine-%1").arg(QLatin1StringView(debugName(step))));
    }
}

TEST(OnboardingStatusSpineView, UpcomingDiscsArePalerThanTheOthers)
{
    OnboardingStatusSpineView spine(
        { { QStringLiteral("A"), State::current }, { QStringLiteral("B"), State::upcoming } }, 12,
        screenNodeY);
    Appearance::force(&spine, ColorScheme::light);
    QImage image(spine.size(), QImage::Format_ARGB32);
    // render() is not used here because its light canvas would hide the difference in opacity.
    // Over black, opacity turns into lightness: a white at 96 % comes out near 245 and at 52 %
    // near 133.
    image.fill(Qt::black);
    QPainter painter(&image);
    spine.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    painter.end();
    // On black, the 96 % disc is brighter than the 52 % one.
    const QColor current = image.pixelColor(12 + 7, 17);
    const QColor upcoming = image.pixelColor(12 + 7, 112);
    EXPECT_GT(current.lightness(), upcoming.lightness() + 40);
}

TEST(OnboardingStatusSpineView, TheLineRunsThroughAllFourPositionsWhateverTheItems)
{
    OnboardingStatusSpineView spine({ { QStringLiteral("Microphone"), State::current } }, 12, screenNodeY);
    const QPainterPath path = spine.spinePath();
    // The start is one element and a cubic segment adds three, so 1 + 3 * 3 = 10. The segment ends
    // therefore sit at indices 0, 3, 6 and 9, which the loop compares with the node positions.
    EXPECT_EQ(path.elementCount(), 10) << "a start and three cubic segments";
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(path.elementAt(i * 3), QPointF(12, screenNodeY[i]));
    // Where there is no node the line itself shows at the last position's neighbourhood.
    const QImage image = render(spine);
    const QColor canvas = VantroTheme::Palette::canvas().light();
    int lineRows = 0;
    // These 40 rows lie between the nodes at 207 and 302. A row counts once if any x below 40 is
    // drawn, so the curve may bend away from x 12, while a single gap makes the total fall short.
    for (int y = 260; y < 300; ++y) {
        bool drawn = false;
        for (int x = 0; x < 40; ++x)
            drawn = drawn || distance(image.pixelColor(x, y), canvas) > 20;
        lineRows += drawn ? 1 : 0;
    }
    EXPECT_EQ(lineRows, 40);
    // Nothing is drawn for the missing items: no title beside the last position.
    for (int x = 34; x < 120; ++x)
        EXPECT_EQ(image.pixelColor(x, 302), canvas) << x;
}

TEST(OnboardingStatusSpineView, TitlesSitBesideTheirNodesAndLongOnesRunPastTheFrame)
{
    const QString longTitle = QStringLiteral("A very long onboarding stage title indeed");
    OnboardingStatusSpineView spine(
        { { QStringLiteral("Microphone"), State::complete }, { longTitle, State::current } }, 12,
        screenNodeY);
    // The origin is 22 right of the node's x and 8 above its centre: 12 + 22 = 34 and 17 - 8 = 9.
    EXPECT_EQ(spine.titleOrigin(0), QPointF(34, 9));
    EXPECT_EQ(spine.titleOrigin(1), QPointF(34, 104));
    const qreal longWidth = QFontMetricsF(VantroTheme::caption()).horizontalAdvance(longTitle);
    // Guards the premise: with a font so narrow that the title fitted into 132, the checks below
    // would prove nothing.
    ASSERT_GT(34 + longWidth, 132);
    EXPECT_GE(spine.width(), 34 + longWidth) << "the title runs to its full width";
    EXPECT_EQ(spine.height(), 340);
    const QImage image = render(spine);
    const QColor canvas = VantroTheme::Palette::canvas().light();
    bool drawnBeyondFrame = false;
    // The rows start at the second title's top, and x starts 8 beyond the usual width of 132, so a
    // drawn pixel here must come from the part that runs over.
    for (int y = 104; y < 120; ++y)
        for (int x = 140; x < spine.width(); ++x)
            drawnBeyondFrame = drawnBeyondFrame || distance(image.pixelColor(x, y), canvas) > 60;
    EXPECT_TRUE(drawnBeyondFrame);
}

} // namespace
} // namespace vantro
