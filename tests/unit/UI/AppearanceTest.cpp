/*
 * Checks how the colour scheme is chosen and how it reaches the widgets. A light or dark
 * preference from the source decides; without one, the lightness of the application palette's
 * window colour does. An installed Appearance passes changes on to existing views and buttons, and
 * force() overrides it for one widget tree. The tests steer a fake source and the application
 * palette, which is shared by the whole process and so is restored after each fixture test. The
 * last two tests check how the portal source reads its values.
 */
#include "UI/Appearance.h"
#include "Platform/Appearance/FakeColorSchemeSource.h"
#include "Platform/Appearance/PortalColorSchemeSource.h"
#include "UI/Controls/RequestCodeButton.h"
#include "UI/Controls/ThemedButton.h"
#include "UI/ThemedView.h"
#include "UI/VantroTheme.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusVariant>
#include <QSignalSpy>

namespace vantro {
namespace {

// Counts appearance changes and remembers the canvas colour it would paint.
class SwatchView final : public ThemedView {
public:
    using ThemedView::ThemedView;
    int appearanceChanges = 0;
    QColor canvas() const { return color(VantroTheme::Palette::canvas()); }

protected:
    void applyAppearance() override { ++appearanceChanges; }
};

// The same for the buttons' base.
class SwatchButton final : public ThemedButton {
public:
    using ThemedButton::ThemedButton;
    int appearanceChanges = 0;
    QColor canvas() const { return color(VantroTheme::Palette::canvas()); }

protected:
    void applyAppearance() override { ++appearanceChanges; }
    // Draws nothing; the tests ask canvas() for the colour instead.
    void paintEvent(QPaintEvent*) override { }
};

class AppearanceTest : public ::testing::Test {
protected:
    // A palette left behind would otherwise decide the scheme in later tests that have no
    // preference.
    void SetUp() override { originalPalette = QApplication::palette(); }
    void TearDown() override { QApplication::setPalette(originalPalette); }

    // Changes only the window colour in a copy; nothing takes effect until the caller sets the
    // palette.
    static QPalette paletteWithWindow(const QColor& colour)
    {
        QPalette palette = QApplication::palette();
        palette.setColor(QPalette::Window, colour);
        return palette;
    }

    QPalette originalPalette;
};

TEST_F(AppearanceTest, PortalPreferenceWinsOverThePalette)
{
    // The palette and the source disagree in both halves: white with preferDark has to give dark,
    // near black with preferLight has to give light. Only the source can explain both results.
    QApplication::setPalette(paletteWithWindow(Qt::white));
    FakeColorSchemeSource source(ColorSchemePreference::preferDark);
    Appearance appearance(&source);
    EXPECT_EQ(appearance.colorScheme(), ColorScheme::dark);

    source.setPreference(ColorSchemePreference::preferLight);
    QApplication::setPalette(paletteWithWindow(QColor(20, 20, 20)));
    EXPECT_EQ(appearance.colorScheme(), ColorScheme::light);
}

TEST_F(AppearanceTest, WithoutAPreferenceThePaletteLightnessDecides)
{
    QApplication::setPalette(paletteWithWindow(QColor(240, 240, 240)));
    // Declared before the appearance that gets its address, so it is destroyed after it.
    FakeColorSchemeSource source(ColorSchemePreference::noPreference);
    Appearance appearance(&source);
    EXPECT_EQ(appearance.colorScheme(), ColorScheme::light);

    QSignalSpy changes(&appearance, &Appearance::colorSchemeChanged);
    // From 240 to 30 the window colour turns from light to dark. The results are read without
    // running the event loop, so the change and its one signal have to arrive within this call.
    QApplication::setPalette(paletteWithWindow(QColor(30, 30, 30)));
    EXPECT_EQ(appearance.colorScheme(), ColorScheme::dark);
    EXPECT_EQ(changes.size(), 1);

    // Made without any source; the palette still has the dark window colour, so that decides.
    Appearance withoutPortal;
    EXPECT_EQ(withoutPortal.colorScheme(), ColorScheme::dark);
}

TEST_F(AppearanceTest, InstalledAppearanceReachesLiveViewsAndTheirColoursFollow)
{
    FakeColorSchemeSource source(ColorSchemePreference::preferLight);
    Appearance appearance(&source);
    appearance.install();
    ASSERT_EQ(Appearance::installed(), &appearance);

    QWidget window;
    auto* view = new SwatchView(&window);
    EXPECT_EQ(view->canvas(), QColor(251, 250, 248));
    // A baseline, so calls made while the view was being set up do not matter: one change of
    // scheme has to add exactly one.
    const int before = view->appearanceChanges;

    source.setPreference(ColorSchemePreference::preferDark);
    EXPECT_EQ(view->colorScheme(), ColorScheme::dark);
    EXPECT_EQ(view->canvas(), QColor(28, 27, 26));
    EXPECT_EQ(view->appearanceChanges, before + 1);
}

TEST_F(AppearanceTest, ButtonsFollowTheAppearanceAsViewsDo)
{
    FakeColorSchemeSource source(ColorSchemePreference::preferLight);
    Appearance appearance(&source);
    appearance.install();

    QWidget window;
    auto* button = new SwatchButton(&window);
    auto* requestCode = new RequestCodeButton(&window);
    requestCode->setText(QStringLiteral("Get Code"));
    EXPECT_EQ(button->canvas(), QColor(251, 250, 248));
    const int before = button->appearanceChanges;
    // Rendered before the switch. The later comparison asks only that the picture differs, not for
    // particular colours.
    const QImage light = requestCode->grab().toImage();

    source.setPreference(ColorSchemePreference::preferDark);
    EXPECT_EQ(button->colorScheme(), ColorScheme::dark);
    EXPECT_EQ(button->canvas(), QColor(28, 27, 26));
    EXPECT_EQ(button->appearanceChanges, before + 1);
    // A real control paints its box and title in the new scheme's colours.
    EXPECT_NE(requestCode->grab().toImage(), light);
}

TEST_F(AppearanceTest, ForcedSchemeHoldsForItsTreeOnly)
{
    FakeColorSchemeSource source(ColorSchemePreference::preferLight);
    Appearance appearance(&source);
    appearance.install();
    QWidget window;
    auto* forced = new QWidget(&window);
    auto* view = new SwatchView(forced);
    auto* sibling = new SwatchView(&window);

    // The scheme is forced on a plain QWidget, so the view has to find it through its parent. The
    // sibling outside that widget keeps the installed scheme.
    Appearance::force(forced, ColorScheme::dark);
    EXPECT_EQ(view->colorScheme(), ColorScheme::dark);
    EXPECT_EQ(sibling->colorScheme(), ColorScheme::light);
    EXPECT_GE(view->appearanceChanges, 1);

    // An empty value lifts the override, and the view returns to the installed light scheme.
    Appearance::force(forced, std::nullopt);
    EXPECT_EQ(view->colorScheme(), ColorScheme::light);
}

TEST(PortalColorSchemeSource, PortalValues)
{
    // Only the unsigned numbers 1 and 2 carry a preference. They are found inside one or two
    // layers of QDBusVariant too, while 0, the unknown 3, a text and an invalid QVariant all give
    // none.
    const std::vector<std::pair<QVariant, ColorSchemePreference>> cases = {
        { QVariant(uint(0)), ColorSchemePreference::noPreference },
        { QVariant(uint(1)), ColorSchemePreference::preferDark },
        { QVariant(uint(2)), ColorSchemePreference::preferLight },
        { QVariant(uint(3)), ColorSchemePreference::noPreference },
        { QVariant::fromValue(QDBusVariant(QVariant(uint(1)))), ColorSchemePreference::preferDark },
        { QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant(uint(2)))))),
            ColorSchemePreference::preferLight },
        { QVariant(QStringLiteral("dark")), ColorSchemePreference::noPreference },
        { QVariant(), ColorSchemePreference::noPreference },
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(PortalColorSchemeSource::fromPortalValue(value), expected)
            << value.toString().toStdString();
}

TEST(PortalColorSchemeSource, WithoutASessionBusThereIsNoPreference)
{
    // A QDBusConnection built from a name that was never connected is a disconnected one, so the
    // test does not depend on a session bus.
    PortalColorSchemeSource source(QDBusConnection(QStringLiteral("vantro-not-connected")));
    EXPECT_EQ(source.preference(), ColorSchemePreference::noPreference);
}

} // namespace
} // namespace vantro
