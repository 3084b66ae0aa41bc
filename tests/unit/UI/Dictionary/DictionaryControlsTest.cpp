/*
 * Draws the toggle and the action buttons off screen and compares single pixels with palette
 * colours resolved for a forced light or dark scheme. Sizes, accessible texts and the toggle's
 * callback are checked directly on the widgets. The toggle is driven by a click and then by its
 * setter, because the click alone must leave its state as it was. The last test lays out both
 * kinds of control in one row and hands that row to the screenshot helper.
 */
#include "UI/Appearance.h"
#include "UI/Dictionary/DictionaryActionButton.h"
#include "UI/Dictionary/DictionaryToggle.h"
#include "UI/VantroTheme.h"

#include "../ControlScreenshots.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

namespace vantro {
namespace {

// render() also works on a widget that was never shown, so no window is needed. The image has the
// widget's own size, so a point here is a point in widget coordinates. The transparent fill keeps
// unpainted areas from holding random memory.
QColor pixelAt(QWidget& widget, QPoint point)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image);
    return image.pixelColor(point);
}

TEST(DictionaryToggle, AClickHandsTheNegatedValueAndTheSwitchShowsWhatItIsGiven)
{
    QList<bool> handed;
    DictionaryToggle toggle(true, QStringLiteral("Enable this entry"), [&](bool value) { handed << value; });
    Appearance::force(&toggle, ColorScheme::light);
    EXPECT_EQ(toggle.size(), QSize(52, 28));
    EXPECT_EQ(toggle.accessibleName(), u"Enable this entry");
    EXPECT_EQ(toggle.accessibleDescription(), u"1");
    const QColor on = VantroTheme::Palette::inverseSurface().resolve(ColorScheme::light);
    const QColor off = VantroTheme::Palette::fieldAction().resolve(ColorScheme::light);
    const QColor knob = VantroTheme::Palette::raised().resolve(ColorScheme::light);
    // On: the knob at the trailing end, the capsule showing at the leading end.
    EXPECT_EQ(pixelAt(toggle, QPoint(38, 14)), knob);
    // The capsule is 52 wide, so these points mirror the ones used for off: 38 = 52 - 14 for the
    // knob and 10 = 52 - 42 for the bare capsule.
    EXPECT_EQ(pixelAt(toggle, QPoint(10, 14)), on);

    QTest::mouseClick(&toggle, Qt::LeftButton);
    EXPECT_EQ(handed, QList<bool> { false });
    // Nothing changes until the owner gives the new value.
    EXPECT_TRUE(toggle.isOn());
    toggle.setOn(false);
    EXPECT_EQ(toggle.accessibleDescription(), u"0");
    EXPECT_EQ(pixelAt(toggle, QPoint(14, 14)), knob);
    EXPECT_EQ(pixelAt(toggle, QPoint(42, 14)), off);
}

TEST(DictionaryActionButton, EachStyleDrawsItsColoursAndOnlyPrimaryFollowsTheEnabledState)
{
    struct Case {
        DictionaryActionButton::Style style;
        const ThemeColor& fill;
        // Equal to fill for secondary and destructive, which keep their colour when disabled.
        const ThemeColor& disabledFill;
    };
    const Case cases[] = {
        { DictionaryActionButton::Style::primary, VantroTheme::Palette::inverseSurface(),
            VantroTheme::Palette::fieldAction() },
        { DictionaryActionButton::Style::secondary, VantroTheme::Palette::raised(),
            VantroTheme::Palette::raised() },
        { DictionaryActionButton::Style::destructive, VantroTheme::Palette::raised(),
            VantroTheme::Palette::raised() },
    };
    for (const ColorScheme scheme : { ColorScheme::light, ColorScheme::dark }) {
        for (const Case& c : cases) {
            DictionaryActionButton button(QStringLiteral("Save"), c.style);
            Appearance::force(&button, scheme);
            EXPECT_EQ(button.size(), QSize(88, 42));
            EXPECT_EQ(button.font().pixelSize(), 14);
            // Half of the height 42 is 21, and x = 12 is close to the leading end, well left of
            // the centre at 44.
            EXPECT_EQ(pixelAt(button, QPoint(12, 21)), c.fill.resolve(scheme));
            button.setEnabled(false);
            EXPECT_EQ(pixelAt(button, QPoint(12, 21)), c.disabledFill.resolve(scheme));
        }
    }
    DictionaryActionButton destructive(QStringLiteral("Delete"), DictionaryActionButton::Style::destructive);
    Appearance::force(&destructive, ColorScheme::light);
    // The middle of the top edge, 88 / 2 = 44. Destructive shares its fill with secondary, so only
    // this edge pixel tells the two apart.
    EXPECT_EQ(pixelAt(destructive, QPoint(44, 0)),
        VantroTheme::Palette::dictionaryDanger().resolve(ColorScheme::light));
}

TEST(DictionaryControls, Screenshots)
{
    test::saveControlScreenshots(QStringLiteral("dictionary-buttons"), [](QWidget* host) {
        auto* row = new QWidget(host);
        const auto language = LanguageScope::languageOf(host);
        new DictionaryActionButton(vantroText(language, QStringLiteral("保存"), QStringLiteral("Save")),
            DictionaryActionButton::Style::primary, row);
        auto* disabled
            = new DictionaryActionButton(vantroText(language, QStringLiteral("保存"), QStringLiteral("Save")),
                DictionaryActionButton::Style::primary, row);
        disabled->setEnabled(false);
        // Each button is 88 wide and starts 96 after the last, which leaves 8 between them.
        disabled->move(96, 0);
        auto* secondary = new DictionaryActionButton(
            vantroText(language, QStringLiteral("取消"), QStringLiteral("Cancel")),
            DictionaryActionButton::Style::secondary, row);
        secondary->move(192, 0);
        auto* destructive = new DictionaryActionButton(
            vantroText(language, QStringLiteral("删除"), QStringLiteral("Delete")),
            DictionaryActionButton::Style::destructive, row);
        destructive->move(288, 0);
        auto* on = new DictionaryToggle(true, QString(), {}, row);
        // The toggles keep the gap of 8: 288 + 88 + 8 = 384 and 384 + 52 + 8 = 444, ending at the
        // row width of 496. The y of 7 centres a height of 28 in 42.
        on->move(384, 7);
        auto* off = new DictionaryToggle(false, QString(), {}, row);
        off->move(444, 7);
        row->resize(496, 42);
        return row;
    });
}

} // namespace
} // namespace vantro
