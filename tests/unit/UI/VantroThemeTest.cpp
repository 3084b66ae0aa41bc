/*
 * Checks the colours and fonts of the theme against tables of expected values. Colours are
 * resolved per scheme and compared by component, or by address where two names must share one
 * object. Fonts are checked in two stages: first what each role asks for, then which face Qt
 * really finds and which glyphs it draws. The second stage registers the bundled font first and
 * also needs Noto Sans CJK SC on the system, because characters missing from the interface faces
 * must come from there.
 */
#include "UI/VantroTheme.h"
#include "UI/VantroFontRegistry.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QMap>
#include <QRawFont>
#include <QTextLayout>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vantro {
namespace {

using Palette = VantroTheme::Palette;

// Components are shares from 0 to 1 kept as doubles, not as a QColor, so that the expected value
// is not rounded in the same way as the value under test.
struct Rgba {
    double red, green, blue, alpha = 1;
};
// Red, green and blue are given from 0 to 255, alpha already as a share: bytes(199, 194, 186,
// 0.72) has a red of 0.7804 and an alpha of 0.72.
Rgba bytes(int red, int green, int blue, double alpha = 1)
{
    return { red / 255.0, green / 255.0, blue / 255.0, alpha };
}

// QColor keeps 16 bits per channel, so a component read back is within 1/65535 of the value set.
void expectColour(const QColor& actual, const Rgba& expected, const std::string& where)
{
    constexpr double tolerance = 1.0 / 65535;
    EXPECT_NEAR(actual.redF(), expected.red, tolerance) << where;
    EXPECT_NEAR(actual.greenF(), expected.green, tolerance) << where;
    EXPECT_NEAR(actual.blueF(), expected.blue, tolerance) << where;
    // Alpha gets a wider tolerance, so one that was rounded to a byte still passes: 0.72 becomes
    // 184/255 = 0.7216, which is 0.0016 away and below 1/255 = 0.0039.
    EXPECT_NEAR(actual.alphaF(), expected.alpha, 1.0 / 255) << where;
}

TEST(ThemeColorResolution, AdaptiveColoursFollowTheSchemeAndFixedOnesDoNot)
{
    const QColor light(10, 20, 30);
    const QColor dark(200, 210, 220);
    const ThemeColor adaptive = ThemeColor::adaptive(light, dark);
    const ThemeColor fixed = ThemeColor::fixed(light);
    struct Case {
        const char* name;
        // Refers to one of the two colours above, which live until the test ends, so the table
        // makes no copies.
        const ThemeColor& colour;
        std::optional<ColorScheme> scheme;
        QColor expected;
    };
    const Case cases[] = {
        { "adaptive in light", adaptive, ColorScheme::light, light },
        { "adaptive in dark", adaptive, ColorScheme::dark, dark },
        // An appearance that is neither light nor dark resolves like light.
        { "adaptive in an unknown appearance", adaptive, std::nullopt, light },
        { "fixed in light", fixed, ColorScheme::light, light },
        { "fixed in dark", fixed, ColorScheme::dark, light },
        { "fixed in an unknown appearance", fixed, std::nullopt, light },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.colour.resolve(c.scheme), c.expected) << c.name;
    EXPECT_TRUE(adaptive.isAdaptive());
    EXPECT_FALSE(fixed.isAdaptive());
}

TEST(VantroThemePalette, SpotChecksResolvePerScheme)
{
    struct Case {
        const char* name;
        // Holds the accessor and not the colour; the accessor is called when the loop reaches the
        // row.
        std::function<const ThemeColor&()> member;
        ColorScheme scheme;
        Rgba expected;
    };
    const std::vector<Case> cases = {
        { "canvas", Palette::canvas, ColorScheme::light, bytes(251, 250, 248) },
        { "primaryText", Palette::primaryText, ColorScheme::light, bytes(17, 17, 17) },
        { "disabledControl", Palette::disabledControl, ColorScheme::light, bytes(199, 194, 186, 0.72) },
        { "canvas", Palette::canvas, ColorScheme::dark, bytes(28, 27, 26) },
        { "primaryText", Palette::primaryText, ColorScheme::dark, bytes(240, 238, 235) },
        { "disabledControl", Palette::disabledControl, ColorScheme::dark, bytes(92, 88, 84, 0.72) },
        // Fixed colours look the same in both.
        { "blueLink", Palette::blueLink, ColorScheme::light, bytes(10, 132, 255) },
        { "blueLink", Palette::blueLink, ColorScheme::dark, bytes(10, 132, 255) },
        { "warmAccent", Palette::warmAccent, ColorScheme::dark, { 0.788, 0.584, 0.475 } },
    };
    for (const Case& c : cases) {
        const std::string where = std::string(c.name) + (c.scheme == ColorScheme::dark ? " dark" : " light");
        expectColour(c.member().resolve(c.scheme), c.expected, where);
    }
    EXPECT_TRUE(Palette::canvas().isAdaptive());
    EXPECT_FALSE(Palette::blueLink().isAdaptive());
}

// Guards against the two forms drifting apart: a change to one half must show up in the adaptive
// colour as well.
TEST(VantroThemePalette, SchemeColoursAreMadeOfTheirFixedLightAndDarkHalves)
{
    struct Case {
        const char* name;
        std::function<const ThemeColor&()> adaptive;
        std::function<const ThemeColor&()> lightHalf;
        std::function<const ThemeColor&()> darkHalf;
    };
    const std::vector<Case> cases = {
        { "warning", Palette::warning, Palette::warningLight, Palette::warningDark },
        { "smsStatusIcon", Palette::smsStatusIcon, Palette::smsStatusIconLight, Palette::smsStatusIconDark },
        { "inverseSurface", Palette::inverseSurface, Palette::inverseSurfaceLight,
            Palette::inverseSurfaceDark },
        { "inverseText", Palette::inverseText, Palette::inverseTextLight, Palette::inverseTextDark },
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(c.adaptive().isAdaptive()) << c.name;
        EXPECT_FALSE(c.lightHalf().isAdaptive()) << c.name;
        EXPECT_FALSE(c.darkHalf().isAdaptive()) << c.name;
        EXPECT_EQ(c.adaptive().resolve(ColorScheme::light), c.lightHalf().resolve(ColorScheme::light))
            << c.name;
        EXPECT_EQ(c.adaptive().resolve(ColorScheme::dark), c.darkHalf().resolve(ColorScheme::dark)) << c.name;
        // Without this, a pair whose two halves were the same colour would pass all the checks
        // above.
        EXPECT_NE(c.adaptive().resolve(ColorScheme::light), c.adaptive().resolve(ColorScheme::dark))
            << c.name;
    }
}

// Both expected values go through QColor, so they carry the same 16-bit rounding as the theme's
// colour. At that depth 0.788 is stored as 51642 and 201/255 as 51657, far enough apart to tell
// them from each other.
TEST(VantroThemePalette, DecimalComponentsAreUsedAsWrittenNotRoundedToBytes)
{
    // 0.788 is not 201/255 (0.78824): the decimal colours keep their own value.
    EXPECT_DOUBLE_EQ(
        Palette::warmAccent().resolve(ColorScheme::light).redF(), QColor::fromRgbF(0.788, 0, 0).redF());
    EXPECT_NE(Palette::warmAccent().resolve(ColorScheme::light).redF(), QColor(201, 0, 0).redF());
}

TEST(VantroThemePalette, SharedMembersAreTheSameObjectsAndAreBuiltOnce)
{
    // Comparing addresses proves that both names return one object, and that a second call does
    // not build a new one. The onPrimaryControl line compares values only, so that colour may be
    // an object of its own.
    EXPECT_EQ(&Palette::nodeSurface(), &Palette::raised());
    EXPECT_EQ(&Palette::canvas(), &Palette::canvas());
    EXPECT_EQ(Palette::onPrimaryControl(), Palette::canvas());
    EXPECT_EQ(&VantroTheme::body(), &VantroTheme::body());
}

struct FontRow {
    const char* name;
    std::function<const QFont&()> role;
    int pixelSize;
    // Not read from the font: it is the name that postScriptName() must give for the font's
    // weight.
    QString face;
    QFont::Weight weight;
};

TEST(VantroThemeFonts, EveryRoleNamesItsFaceWeightAndFixedPixelSize)
{
    const QString bold = QStringLiteral("NotoSansSC-Bold");
    const QString medium = QStringLiteral("NotoSansSC-Medium");
    const QString regular = QStringLiteral("NotoSansSC-Regular");
    const std::vector<FontRow> rows = {
        { "loginDisplay", VantroTheme::loginDisplay, 38, bold, QFont::Bold },
        { "headline", VantroTheme::headline, 36, bold, QFont::Bold },
        { "title", VantroTheme::title, 28, bold, QFont::Bold },
        { "readerTitle", VantroTheme::readerTitle, 23, bold, QFont::Bold },
        { "readerHeading", VantroTheme::readerHeading, 15, medium, QFont::Medium },
        { "readerBody", VantroTheme::readerBody, 14, regular, QFont::Normal },
        { "bodyEmphasis", VantroTheme::bodyEmphasis, 17, medium, QFont::Medium },
        { "dialogBody", VantroTheme::dialogBody, 16, regular, QFont::Normal },
        { "bodyControl", VantroTheme::bodyControl, 15, medium, QFont::Medium },
        { "body", VantroTheme::body, 15, regular, QFont::Normal },
        { "compactBody", VantroTheme::compactBody, 14, regular, QFont::Normal },
        { "status", VantroTheme::status, 13, regular, QFont::Normal },
        { "hudLabel", VantroTheme::hudLabel, 13, medium, QFont::Medium },
        { "hudCaption", VantroTheme::hudCaption, 11, regular, QFont::Normal },
        { "hudAction", VantroTheme::hudAction, 12, medium, QFont::Medium },
        { "control", VantroTheme::control, 13, medium, QFont::Medium },
        { "label", VantroTheme::label, 14, medium, QFont::Medium },
        { "caption", VantroTheme::caption, 12, regular, QFont::Normal },
        { "compactCaption", VantroTheme::compactCaption, 11, regular, QFont::Normal },
    };
    for (const FontRow& row : rows) {
        const QFont& font = row.role();
        // The order matters: Qt tries the interface family first and turns to the second for
        // characters the first one lacks.
        EXPECT_EQ(font.families(), QStringList({ QStringLiteral("Vantro Interface Sans SC"),
                                       QStringLiteral("Noto Sans CJK SC") }))
            << row.name;
        EXPECT_EQ(font.pixelSize(), row.pixelSize) << row.name;
        // QFont reports a point size of -1 when its size was set in pixels.
        EXPECT_EQ(font.pointSize(), -1) << row.name << " must not follow the text-size setting";
        EXPECT_EQ(font.weight(), row.weight) << row.name;
        EXPECT_EQ(VantroTheme::postScriptName(font.weight()), row.face) << row.name;
    }
}

// A missing font is a failure here, unlike in a test of geometry, since these tests are about the
// face itself. FAIL() returns from this helper alone, so the calling test still runs on and may
// report more failures.
void registerTheBundledFont()
{
    try {
        VantroFontRegistry::registerBundledFont();
    } catch (const VantroFontRegistry::RegistrationError& error) {
        FAIL() << "the interface font is not available: " << error.what();
    }
}

// Lays the text out as a single line and returns the glyphs grouped by the font that draws them,
// which makes a fallback visible. The runs can be read only after the layout has been closed.
QList<QGlyphRun> glyphRuns(const QString& text, const QFont& font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    return layout.glyphRuns();
}

struct WeightRow {
    // Points at the theme's own font, which the accessor returns by reference.
    const QFont* role;
    QFont::Weight weight;
    QString style;
};

// The roles use no weights but these three, and the face follows from the weight, so one role for
// each covers them all.
std::vector<WeightRow> oneRolePerWeight()
{
    return {
        { &VantroTheme::title(), QFont::Bold, QStringLiteral("Bold") },
        { &VantroTheme::label(), QFont::Medium, QStringLiteral("Medium") },
        { &VantroTheme::body(), QFont::Normal, QStringLiteral("Regular") },
    };
}

TEST(VantroThemeFonts, RolesResolveToTheInterfaceFamilyAndFace)
{
    registerTheBundledFont();
    for (const auto& [font, weight, style] : oneRolePerWeight()) {
        // QFontInfo describes the font that was matched, while QFont only repeats the request. A
        // missing family would show up here and not in the table of roles.
        const QFontInfo info(*font);
        EXPECT_EQ(info.family().toStdString(), "Vantro Interface Sans SC");
        EXPECT_EQ(info.styleName().toStdString(), style.toStdString());
        EXPECT_EQ(info.weight(), weight);
        EXPECT_EQ(info.pixelSize(), font->pixelSize());
        // Not QFontInfo::exactMatch: Qt 6.4 compares the requested families with the matched
        // face's one by index, reading past the end of the latter for a list of two.
    }
}

// The interface faces hold only the interface's own characters. Any other (a user's text) is
// drawn by Noto Sans CJK SC in the same weight, and the interface faces draw exactly as that
// family does: same advances, same kerning.
TEST(VantroThemeFonts, WhatTheInterfaceFacesLackComesFromNotoSansCJKSCInTheSameWeight)
{
    registerTheBundledFont();
    // In no text of the interface; the system's Noto Sans CJK SC (fonts-noto-cjk) holds it.
    const QString rare = QStringLiteral("鼎");
    const QString interfaceText = QStringLiteral("登录 Vantro，设置");
    for (const auto& [font, weight, style] : oneRolePerWeight()) {
        SCOPED_TRACE(style.toStdString());
        QFont interfaceOnly = *font;
        // Cut down to one family so that the next checks speak of the interface face alone. If
        // that face held the rare character, nothing would fall back and the rest of the test
        // would prove nothing.
        interfaceOnly.setFamilies({ VantroTheme::interfaceFontFamily() });
        ASSERT_EQ(QFontInfo(interfaceOnly).family(), VantroTheme::interfaceFontFamily());
        ASSERT_FALSE(QRawFont::fromFont(interfaceOnly).supportsCharacter(rare.front()))
            << "the interface faces now hold the test's rare character: pick another";

        // One run per face, in no particular order.
        QMap<QString, QGlyphRun> runs;
        for (const QGlyphRun& run : glyphRuns(interfaceText + rare, *font)) {
            // A second run from the same family is reported here, because insert() would silently
            // replace the first one.
            EXPECT_FALSE(runs.contains(run.rawFont().familyName())) << run.rawFont().familyName().toStdString();
            runs.insert(run.rawFont().familyName(), run);
        }
        // QMap sorts its keys, so the expected list is in alphabetical order, whichever face comes
        // first in the text.
        ASSERT_EQ(runs.keys(), QStringList({ QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Vantro Interface Sans SC") }))
            << runs.keys().join(u',').toStdString();
        const QGlyphRun& ownRun = runs[VantroTheme::interfaceFontFamily()];
        EXPECT_EQ(ownRun.rawFont().styleName().toStdString(), style.toStdString());
        // One glyph for each character, the space included: 12 for this text.
        EXPECT_EQ(ownRun.glyphIndexes().size(), interfaceText.size());
        // Glyph index 0 is the one a font uses for characters it does not have.
        EXPECT_FALSE(ownRun.glyphIndexes().contains(0));
        const QGlyphRun& fallbackRun = runs[VantroTheme::fontFamily()];
        EXPECT_EQ(fallbackRun.rawFont().styleName().toStdString(), style.toStdString());
        ASSERT_EQ(fallbackRun.glyphIndexes().size(), 1);
        EXPECT_NE(fallbackRun.glyphIndexes().first(), 0u) << "drawn as the missing-glyph box";

        // The same role with the interface family taken out, as the measure to compare with. Its
        // style name is asserted first, since a system without this weight would supply another
        // face and make the widths meaningless.
        QFont design = *font;
        design.setFamilies({ VantroTheme::fontFamily() });
        ASSERT_EQ(QFontInfo(design).styleName().toStdString(), style.toStdString());
        // Compared without a tolerance: text must take the same width whichever of the two
        // families draws it.
        EXPECT_EQ(QFontMetricsF(*font).horizontalAdvance(interfaceText),
            QFontMetricsF(design).horizontalAdvance(interfaceText));
        EXPECT_EQ(QFontMetricsF(*font).height(), QFontMetricsF(design).height());
    }
}

// Named weights are matched one by one, not by range or by the nearest. 650 lies between DemiBold
// (600) and Bold (700), yet it gets the Regular face like the light weights.
TEST(VantroThemeFonts, WeightsSelectFaces)
{
    const std::vector<std::pair<QFont::Weight, QString>> cases = {
        { QFont::Black, QStringLiteral("NotoSansSC-Bold") },
        { QFont::ExtraBold, QStringLiteral("NotoSansSC-Bold") },
        { QFont::Bold, QStringLiteral("NotoSansSC-Bold") },
        { QFont::DemiBold, QStringLiteral("NotoSansSC-Medium") },
        { QFont::Medium, QStringLiteral("NotoSansSC-Medium") },
        { QFont::Normal, QStringLiteral("NotoSansSC-Regular") },
        { QFont::Light, QStringLiteral("NotoSansSC-Regular") },
        { QFont::ExtraLight, QStringLiteral("NotoSansSC-Regular") },
        { QFont::Thin, QStringLiteral("NotoSansSC-Regular") },
        { static_cast<QFont::Weight>(650), QStringLiteral("NotoSansSC-Regular") },
    };
    for (const auto& [weight, face] : cases)
        EXPECT_EQ(VantroTheme::postScriptName(weight), face) << weight;
}

} // namespace
} // namespace vantro
