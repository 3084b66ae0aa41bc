#include "UI/VantroFontRegistry.h"
#include "UI/VantroTheme.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <functional>

namespace vantro {
namespace {

    using Palette = VantroTheme::Palette;

    struct Rgba {
        double red, green, blue, alpha = 1;
    };
    Rgba bytes(int red, int green, int blue, double alpha = 1) { return { red / 255.0, green / 255.0, blue / 255.0, alpha }; }

    struct PaletteRow {
        const char* name;
        std::function<const ThemeColor&()> member;
        bool adaptive;
        Rgba light;
        Rgba dark;
    };

    // The palette in declaration order: the form and the light and dark values of every member.
    const std::vector<PaletteRow>& paletteTable()
    {
        static const std::vector<PaletteRow> rows = {
            { "canvas", Palette::canvas, true, bytes(251, 250, 248), bytes(28, 27, 26) },
            { "raised", Palette::raised, true, bytes(255, 252, 248), bytes(42, 40, 38) },
            { "nodeSurface", Palette::nodeSurface, true, bytes(255, 252, 248), bytes(42, 40, 38) },
            { "primaryText", Palette::primaryText, true, bytes(17, 17, 17), bytes(240, 238, 235) },
            { "secondaryText", Palette::secondaryText, true, bytes(112, 112, 112), bytes(154, 149, 144) },
            { "tertiaryText", Palette::tertiaryText, true, bytes(119, 113, 107), bytes(138, 133, 128) },
            { "warmAccent", Palette::warmAccent, false, { 0.788, 0.584, 0.475 }, { 0.788, 0.584, 0.475 } },
            { "warmSoft", Palette::warmSoft, false, bytes(216, 177, 155), bytes(216, 177, 155) },
            { "membershipAccent", Palette::membershipAccent, true, bytes(201, 149, 121), bytes(216, 177, 155) },
            { "billingCanvas", Palette::billingCanvas, true, bytes(251, 250, 248), bytes(23, 22, 21) },
            { "billingRaised", Palette::billingRaised, true, bytes(255, 252, 248), bytes(33, 31, 29) },
            { "billingPrimaryText", Palette::billingPrimaryText, true, bytes(17, 17, 17), bytes(251, 250, 248) },
            { "billingSecondaryText", Palette::billingSecondaryText, true, bytes(112, 112, 112), bytes(169, 162, 154) },
            { "billingBorder", Palette::billingBorder, true, bytes(222, 216, 208), bytes(58, 55, 51) },
            { "billingInverseSurface", Palette::billingInverseSurface, true, bytes(23, 22, 21), bytes(255, 252, 248) },
            { "billingOnInverseText", Palette::billingOnInverseText, true, bytes(251, 250, 248), bytes(17, 17, 17) },
            { "warmLine", Palette::warmLine, false, { 0.76, 0.48, 0.34 }, { 0.76, 0.48, 0.34 } },
            { "success", Palette::success, false, bytes(49, 168, 83), bytes(49, 168, 83) },
            { "warningLight", Palette::warningLight, false, bytes(199, 125, 41), bytes(199, 125, 41) },
            { "warningDark", Palette::warningDark, false, bytes(214, 148, 80), bytes(214, 148, 80) },
            { "warning", Palette::warning, true, bytes(199, 125, 41), bytes(214, 148, 80) },
            { "smsStatusIconLight", Palette::smsStatusIconLight, false, bytes(180, 106, 31), bytes(180, 106, 31) },
            { "smsStatusIconDark", Palette::smsStatusIconDark, false, bytes(214, 148, 80), bytes(214, 148, 80) },
            { "smsStatusIcon", Palette::smsStatusIcon, true, bytes(180, 106, 31), bytes(214, 148, 80) },
            { "error", Palette::error, false, bytes(184, 41, 36), bytes(184, 41, 36) },
            { "dictionaryDanger", Palette::dictionaryDanger, false, bytes(201, 74, 69), bytes(201, 74, 69) },
            { "border", Palette::border, true, bytes(222, 216, 208), bytes(66, 63, 59) },
            { "controlBorder", Palette::controlBorder, true, bytes(207, 199, 191), bytes(74, 70, 67) },
            { "fieldBorder", Palette::fieldBorder, true, bytes(227, 221, 214), bytes(61, 58, 53) },
            { "fieldInset", Palette::fieldInset, true, bytes(245, 241, 236), bytes(46, 44, 41) },
            { "fieldAction", Palette::fieldAction, true, bytes(240, 235, 227), bytes(58, 54, 51) },
            { "fieldFocus", Palette::fieldFocus, false, { 0.73, 0.54, 0.43 }, { 0.73, 0.54, 0.43 } },
            { "fieldError", Palette::fieldError, false, { 0.91, 0.42, 0.34 }, { 0.91, 0.42, 0.34 } },
            { "fieldActionText", Palette::fieldActionText, true, bytes(139, 96, 74), bytes(218, 177, 156) },
            { "permissionBorder", Palette::permissionBorder, true, bytes(222, 212, 201), bytes(66, 63, 59) },
            { "disabledControl", Palette::disabledControl, true, bytes(199, 194, 186, 0.72), bytes(92, 88, 84, 0.72) },
            { "keycap", Palette::keycap, false, bytes(23, 22, 21), bytes(23, 22, 21) },
            { "inverseSurfaceLight", Palette::inverseSurfaceLight, false, bytes(23, 22, 21), bytes(23, 22, 21) },
            { "inverseSurfaceDark", Palette::inverseSurfaceDark, false, bytes(255, 252, 248), bytes(255, 252, 248) },
            { "inverseTextLight", Palette::inverseTextLight, false, bytes(251, 250, 248), bytes(251, 250, 248) },
            { "inverseTextDark", Palette::inverseTextDark, false, bytes(17, 17, 17), bytes(17, 17, 17) },
            { "inverseSurface", Palette::inverseSurface, true, bytes(23, 22, 21), bytes(255, 252, 248) },
            { "inverseText", Palette::inverseText, true, bytes(251, 250, 248), bytes(17, 17, 17) },
            { "primaryControl", Palette::primaryControl, true, bytes(18, 18, 17), bytes(240, 238, 235) },
            { "onPrimaryControl", Palette::onPrimaryControl, true, bytes(251, 250, 248), bytes(28, 27, 26) },
            { "blueLink", Palette::blueLink, false, bytes(10, 132, 255), bytes(10, 132, 255) },
        };
        return rows;
    }

    // QColor keeps 16 bits per channel, so a component read back is within 1/65535 of the value set.
    void expectColour(const QColor& actual, const Rgba& expected, const std::string& where)
    {
        constexpr double tolerance = 1.0 / 65535;
        EXPECT_NEAR(actual.redF(), expected.red, tolerance) << where;
        EXPECT_NEAR(actual.greenF(), expected.green, tolerance) << where;
        EXPECT_NEAR(actual.blueF(), expected.blue, tolerance) << where;
        EXPECT_NEAR(actual.alphaF(), expected.alpha, 1.0 / 255) << where;
    }

    TEST(VantroThemePalette, EveryMemberResolvesToItsLightAndDarkValues)
    {
        ASSERT_EQ(paletteTable().size(), 46u);
        for (const PaletteRow& row : paletteTable()) {
            const ThemeColor& colour = row.member();
            EXPECT_EQ(colour.isAdaptive(), row.adaptive) << row.name;
            expectColour(colour.resolve(ColorScheme::light), row.light, std::string(row.name) + " light");
            expectColour(colour.resolve(ColorScheme::dark), row.dark, std::string(row.name) + " dark");
            // An appearance that is neither light nor dark resolves like light.
            expectColour(colour.resolve(std::nullopt), row.light, std::string(row.name) + " unknown");
        }
    }

    TEST(VantroThemePalette, DecimalComponentsAreUsedAsWrittenNotRoundedToBytes)
    {
        // 0.788 is not 201/255 (0.78824): the decimal colours keep their own value.
        EXPECT_DOUBLE_EQ(Palette::warmAccent().resolve(ColorScheme::light).redF(), QColor::fromRgbF(0.788, 0, 0).redF());
        EXPECT_NE(Palette::warmAccent().resolve(ColorScheme::light).redF(), QColor(201, 0, 0).redF());
    }

    TEST(VantroThemePalette, SharedMembersAreTheSameObjectsAndAreBuiltOnce)
    {
        EXPECT_EQ(&Palette::nodeSurface(), &Palette::raised());
        EXPECT_EQ(&Palette::canvas(), &Palette::canvas());
        EXPECT_EQ(Palette::onPrimaryControl(), Palette::canvas());
        EXPECT_EQ(&VantroTheme::body(), &VantroTheme::body());
    }

    struct FontRow {
        const char* name;
        std::function<const QFont&()> role;
        int pixelSize;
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
            EXPECT_EQ(font.family(), QStringLiteral("Noto Sans CJK SC")) << row.name;
            EXPECT_EQ(font.pixelSize(), row.pixelSize) << row.name;
            EXPECT_EQ(font.pointSize(), -1) << row.name << " must not follow the text-size setting";
            EXPECT_EQ(font.weight(), row.weight) << row.name;
            EXPECT_EQ(VantroTheme::postScriptName(font.weight()), row.face) << row.name;
        }
    }

    TEST(VantroThemeFonts, RolesResolveToTheBundledFamilyAndFace)
    {
        try {
            VantroFontRegistry::registerBundledFont();
        } catch (const VantroFontRegistry::RegistrationError& error) {
            FAIL() << "the interface font is not available: " << error.what();
        }
        const std::vector<std::pair<const QFont*, QFont::Weight>> roles = {
            { &VantroTheme::title(), QFont::Bold },
            { &VantroTheme::label(), QFont::Medium },
            { &VantroTheme::body(), QFont::Normal },
        };
        for (const auto& [font, weight] : roles) {
            const QFontInfo info(*font);
            EXPECT_EQ(info.family(), QStringLiteral("Noto Sans CJK SC"));
            EXPECT_EQ(info.weight(), weight);
            EXPECT_EQ(info.pixelSize(), font->pixelSize());
            EXPECT_TRUE(info.exactMatch()) << info.family().toStdString() << " " << info.styleName().toStdString();
        }
    }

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
