/*
 * Checks the window and surface backdrops by drawing them and comparing single pixels with the
 * theme colours resolved for the same scheme. The parameterised tests run once in light and once
 * in dark, and force the scheme before anything is drawn. Most images come from an off-screen
 * render that keeps transparency, so a rounded corner can be told from a painted one; the framed
 * window is shown and grabbed instead. A last test, without a scheme, asks which widget lies under
 * a point on the border.
 */
#include "UI/Appearance.h"
#include "UI/LanguageScope.h"
#include "UI/VantroSurfaceBackdrop.h"
#include "UI/VantroTheme.h"
#include "UI/VantroWindowBackdrop.h"
#include "support/WidgetScreenshot.h"

#include <gtest/gtest.h>

#include <QTest>

namespace vantro {
namespace {

    // The image is as large as the widget in logical pixels and keeps a pixel ratio of 1, so
    // widget coordinates can be used as pixel coordinates on a high-density screen too. Passing
    // DrawChildren alone leaves out the window background, which would otherwise fill the corners.
    QImage renderAtOneToOne(QWidget* widget)
    {
        QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised memory; without this fill the alpha checks at the
        // corners would read random values.
        image.fill(Qt::transparent);
        widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }

    class VantroBackdropTest : public ::testing::TestWithParam<ColorScheme> { };

    TEST_P(VantroBackdropTest, WindowBackdropIsTheCanvasWithABorderAtTheWindowEdge)
    {
        const ColorScheme scheme = GetParam();
        VantroWindowBackdrop backdrop;
        Appearance::force(&backdrop, scheme);
        EXPECT_EQ(backdrop.size(), QSize(720, 560));
        EXPECT_EQ(backdrop.radius(), 16);
        EXPECT_EQ(backdrop.fill(), VantroTheme::Palette::canvas());
        EXPECT_EQ(backdrop.stroke(), VantroTheme::Palette::border());

        const QImage image = renderAtOneToOne(&backdrop);
        const QColor canvas = VantroTheme::Palette::canvas().resolve(scheme);
        const QColor border = VantroTheme::Palette::border().resolve(scheme);
        // A QColor built from a pixel value this way ignores its alpha, so these lines compare
        // red, green and blue only. The corners are checked through qAlpha instead.
        EXPECT_EQ(QColor(image.pixel(360, 280)), canvas);
        EXPECT_EQ(QColor(image.pixel(360, 0)), border) << "top edge";
        EXPECT_EQ(QColor(image.pixel(0, 280)), border) << "left edge";
        EXPECT_EQ(QColor(image.pixel(719, 280)), border) << "right edge";
        EXPECT_EQ(QColor(image.pixel(360, 559)), border) << "bottom edge";
        EXPECT_EQ(QColor(image.pixel(360, 1)), canvas) << "the border is one pixel";
        // With a radius of 16 the arc's centre is at (16, 16). The middle of pixel (0, 0) is about
        // 21.9 away from it, so the pixel lies outside the shape.
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "rounded corner";
        EXPECT_EQ(qAlpha(image.pixel(719, 559)), 0) << "rounded corner";

        const QString language = QStringLiteral("zh-Hans");
        const QString name = QStringLiteral("window-backdrop-%1")
                                 .arg(scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light"));
        EXPECT_FALSE(test::saveWidgetScreenshot(&backdrop, name).isEmpty());
    }

    // In a window the window manager frames (the main window), the surface is the canvas from
    // edge to edge: no rounded card with a border of its own inside the frame, and no corner in
    // the window's light default background.
    TEST_P(VantroBackdropTest, InAFramedWindowTheSurfaceIsThePlainCanvasWithoutASecondFrame)
    {
        const ColorScheme scheme = GetParam();
        QWidget window;
        window.setFixedSize(720, 560);
        Appearance::force(&window, scheme);
        // Created after the scheme was forced on the window, so the backdrop has to take the
        // appearance from its parent. The window owns it and deletes it.
        auto* backdrop = new VantroWindowBackdrop(&window);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_TRUE(backdrop->isFramedByWindowManager());
        // A grab has the screen's pixel density, for example 1440 by 1120 at a ratio of 2. Scaling
        // it back makes the coordinates below valid on any screen.
        const QImage image = window.grab().toImage().scaled(720, 560);
        const QColor canvas = VantroTheme::Palette::canvas().resolve(scheme);
        for (const QPoint point : { QPoint(0, 0), QPoint(719, 0), QPoint(0, 559), QPoint(719, 559), QPoint(360, 0),
                 QPoint(0, 280), QPoint(719, 280), QPoint(360, 559), QPoint(8, 8) })
            EXPECT_EQ(QColor(image.pixel(point)), canvas) << point.x() << "," << point.y();

        // A frameless window shows the rounded, bordered surface as its own edge.
        QWidget frameless(nullptr, Qt::FramelessWindowHint);
        frameless.setAttribute(Qt::WA_TranslucentBackground);
        Appearance::force(&frameless, scheme);
        auto* surface = new VantroWindowBackdrop(&frameless);
        frameless.resize(surface->size());
        EXPECT_FALSE(surface->isFramedByWindowManager());
        // Rendered directly, without showing the window, so the alpha of the corner is kept.
        const QImage own = renderAtOneToOne(surface);
        EXPECT_EQ(QColor(own.pixel(360, 0)), VantroTheme::Palette::border().resolve(scheme));
        EXPECT_EQ(qAlpha(own.pixel(0, 0)), 0);
    }

    TEST_P(VantroBackdropTest, SquareSurfaceKeepsItsOnePixelBorder)
    {
        const ColorScheme scheme = GetParam();
        // A radius of 0 leaves the corners square, so the border colour must reach the outermost
        // pixels, (0, 0) and (199, 99), and the fill must begin at (1, 1).
        VantroSurfaceBackdrop surface(
            200, 100, 0, VantroTheme::Palette::raised(), VantroTheme::Palette::controlBorder());
        Appearance::force(&surface, scheme);
        EXPECT_EQ(surface.size(), QSize(200, 100));
        const QImage image = renderAtOneToOne(&surface);
        const QColor stroke = VantroTheme::Palette::controlBorder().resolve(scheme);
        EXPECT_EQ(QColor(image.pixel(0, 0)), stroke) << "square corner";
        EXPECT_EQ(QColor(image.pixel(199, 99)), stroke) << "square corner";
        EXPECT_EQ(QColor(image.pixel(1, 1)), VantroTheme::Palette::raised().resolve(scheme));
    }

    INSTANTIATE_TEST_SUITE_P(BothAppearances, VantroBackdropTest,
        ::testing::Values(ColorScheme::light, ColorScheme::dark),
        [](const auto& info) { return info.param == ColorScheme::dark ? "dark" : "light"; });

    // Records where presses land.
    class PressTarget final : public QWidget {
    public:
        using QWidget::QWidget;
        int presses = 0;

    protected:
        void mousePressEvent(QMouseEvent*) override { ++presses; }
    };

    TEST(VantroBackdropHitTest, ClicksOnTheBorderReachTheSurfaceNotAnOverlay)
    {
        QWidget window;
        // Declared after the window, so it is destroyed first and leaves its parent's child list;
        // the window then does not try to delete an object on the stack.
        VantroWindowBackdrop backdrop(&window);
        window.resize(backdrop.size());
        // childAt skips hidden widgets, and a child becomes visible only when its parent is shown.
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_EQ(backdrop.childAt(360, 0), nullptr) << "the border is drawn, not a widget of its own";
        EXPECT_EQ(window.childAt(360, 0), &backdrop);
        EXPECT_EQ(window.childAt(360, 280), &backdrop);
    }

} // namespace
} // namespace vantro
