/*
 * Defines the palette and font roles as accessors generated by two macros, each returning a
 * reference to its own function-local static. Colours pass through small helpers that pair a light
 * value with a dark one or fix one value for both. Font roles go from weight to face name and from
 * face name back to weight, ending in a QFont that names the interface family first and the design
 * family second.
 */
#include "UI/VantroTheme.h"

namespace vantro {

namespace {

    ThemeColor adaptive(const QColor& light, const QColor& dark) { return ThemeColor::adaptive(light, dark); }
    // Combines two existing colours: the light side of the first and the dark side of the second.
    // The first one's dark value and the second one's light value are dropped.
    ThemeColor adaptive(const ThemeColor& light, const ThemeColor& dark)
    {
        return ThemeColor::adaptive(light.light(), dark.light());
    }
    ThemeColor fixed(const QColor& value) { return ThemeColor::fixed(value); }
    QColor rgb(int red, int green, int blue) { return QColor(red, green, blue); }
    // Channels run from 0 to 1 here, not 0 to 255: 0.788 corresponds to about 201.
    QColor rgbF(double red, double green, double blue) { return QColor::fromRgbF(red, green, blue); }
    // Mixes two scales: colour channels from 0 to 255, alpha from 0 to 1. An alpha of 0.72 lets
    // some of whatever lies behind show through.
    QColor rgba(int red, int green, int blue, double alpha)
    {
        QColor colour(red, green, blue);
        colour.setAlphaF(alpha);
        return colour;
    }

    // postScriptName() hands these names out and font() compares against them, so both must keep
    // using the same constants. They are initialised at program start, so no font role may be
    // requested from another source file's static initialiser, which could run earlier.
    const QString boldFace = QStringLiteral("NotoSansSC-Bold");
    const QString mediumFace = QStringLiteral("NotoSansSC-Medium");
    const QString regularFace = QStringLiteral("NotoSansSC-Regular");

    // The weight is narrowed to one of three faces on the way. QFont::Medium becomes the medium
    // face name, which font() turns back into QFont::Medium; QFont::Black would come back as
    // QFont::Bold.
    QFont role(QFont::Weight weight, int pixelSize)
    {
        return VantroTheme::font(VantroTheme::postScriptName(weight), pixelSize);
    }

} // namespace

// Because the static sits inside the function, an entry may be built from other entries whatever
// their order: warning() calls warningLight() and warningDark(), which are then built on demand.
// An initialiser must never lead back to its own accessor, since re-entering a static's
// initialisation is undefined behaviour.
#define VANTRO_COLOR(member, ...)                                                                            \
    const ThemeColor& VantroTheme::Palette::member()                                                        \
    {                                                                                                        \
        static const ThemeColor colour = __VA_ARGS__;                                                       \
        return colour;                                                                                       \
    }

// In adaptive() the light value comes first and the dark one second; fixed() gives one value for
// both. Some entries repeat the same numbers, such as the light sides of canvas and billingCanvas,
// but they are independent: changing one leaves the other as it was.
VANTRO_COLOR(canvas, adaptive(rgb(251, 250, 248), rgb(28, 27, 26)))
VANTRO_COLOR(raised, adaptive(rgb(255, 252, 248), rgb(42, 40, 38)))
const ThemeColor& VantroTheme::Palette::nodeSurface() { return raised(); }
// Text and surface entries work as pairs, so change them together: inverseText is near white on a
// near black inverseSurface in light, and the reverse in dark. The warning, smsStatusIcon,
// inverseSurface and inverseText entries take their values from their Light and Dark entries, so
// edit those instead.
VANTRO_COLOR(primaryText, adaptive(rgb(17, 17, 17), rgb(240, 238, 235)))
VANTRO_COLOR(secondaryText, adaptive(rgb(112, 112, 112), rgb(154, 149, 144)))
VANTRO_COLOR(tertiaryText, adaptive(rgb(119, 113, 107), rgb(138, 133, 128)))
VANTRO_COLOR(warmAccent, fixed(rgbF(0.788, 0.584, 0.475)))
VANTRO_COLOR(warmSoft, fixed(rgb(216, 177, 155)))
VANTRO_COLOR(membershipAccent, adaptive(rgb(201, 149, 121), rgb(216, 177, 155)))
VANTRO_COLOR(billingCanvas, adaptive(rgb(251, 250, 248), rgb(23, 22, 21)))
VANTRO_COLOR(billingRaised, adaptive(rgb(255, 252, 248), rgb(33, 31, 29)))
VANTRO_COLOR(billingPrimaryText, adaptive(rgb(17, 17, 17), rgb(251, 250, 248)))
VANTRO_COLOR(billingSecondaryText, adaptive(rgb(112, 112, 112), rgb(169, 162, 154)))
VANTRO_COLOR(billingBorder, adaptive(rgb(222, 216, 208), rgb(58, 55, 51)))
VANTRO_COLOR(billingInverseSurface, adaptive(rgb(23, 22, 21), rgb(255, 252, 248)))
VANTRO_COLOR(billingOnInverseText, adaptive(rgb(251, 250, 248), rgb(17, 17, 17)))
VANTRO_COLOR(warmLine, fixed(rgbF(0.76, 0.48, 0.34)))
VANTRO_COLOR(success, fixed(rgb(49, 168, 83)))
VANTRO_COLOR(warningLight, fixed(rgb(199, 125, 41)))
VANTRO_COLOR(warningDark, fixed(rgb(214, 148, 80)))
VANTRO_COLOR(warning, adaptive(warningLight(), warningDark()))
VANTRO_COLOR(smsStatusIconLight, fixed(rgb(180, 106, 31)))
VANTRO_COLOR(smsStatusIconDark, fixed(rgb(214, 148, 80)))
VANTRO_COLOR(smsStatusIcon, adaptive(smsStatusIconLight(), smsStatusIconDark()))
VANTRO_COLOR(error, fixed(rgb(184, 41, 36)))
VANTRO_COLOR(dictionaryDanger, fixed(rgb(201, 74, 69)))
VANTRO_COLOR(border, adaptive(rgb(222, 216, 208), rgb(66, 63, 59)))
VANTRO_COLOR(controlBorder, adaptive(rgb(207, 199, 191), rgb(74, 70, 67)))
VANTRO_COLOR(fieldBorder, adaptive(rgb(227, 221, 214), rgb(61, 58, 53)))
VANTRO_COLOR(fieldInset, adaptive(rgb(245, 241, 236), rgb(46, 44, 41)))
VANTRO_COLOR(fieldAction, adaptive(rgb(240, 235, 227), rgb(58, 54, 51)))
VANTRO_COLOR(fieldFocus, fixed(rgbF(0.73, 0.54, 0.43)))
VANTRO_COLOR(fieldError, fixed(rgbF(0.91, 0.42, 0.34)))
VANTRO_COLOR(fieldActionText, adaptive(rgb(139, 96, 74), rgb(218, 177, 156)))
VANTRO_COLOR(permissionBorder, adaptive(rgb(222, 212, 201), rgb(66, 63, 59)))
VANTRO_COLOR(disabledControl, adaptive(rgba(199, 194, 186, 0.72), rgba(92, 88, 84, 0.72)))
VANTRO_COLOR(keycap, fixed(rgb(23, 22, 21)))
VANTRO_COLOR(inverseSurfaceLight, fixed(rgb(23, 22, 21)))
VANTRO_COLOR(inverseSurfaceDark, fixed(rgb(255, 252, 248)))
VANTRO_COLOR(inverseTextLight, fixed(rgb(251, 250, 248)))
VANTRO_COLOR(inverseTextDark, fixed(rgb(17, 17, 17)))
VANTRO_COLOR(inverseSurface, adaptive(inverseSurfaceLight(), inverseSurfaceDark()))
VANTRO_COLOR(inverseText, adaptive(inverseTextLight(), inverseTextDark()))
VANTRO_COLOR(primaryControl, adaptive(rgb(18, 18, 17), rgb(240, 238, 235)))
VANTRO_COLOR(onPrimaryControl, adaptive(rgb(251, 250, 248), rgb(28, 27, 26)))
VANTRO_COLOR(blueLink, fixed(rgb(10, 132, 255)))

#undef VANTRO_COLOR

#define VANTRO_FONT(member, weight, pixelSize)                                                               \
    const QFont& VantroTheme::member()                                                                       \
    {                                                                                                        \
        static const QFont font = role(weight, pixelSize);                                                   \
        return font;                                                                                         \
    }

VANTRO_FONT(loginDisplay, QFont::Bold, 38)
VANTRO_FONT(headline, QFont::Bold, 36)
VANTRO_FONT(title, QFont::Bold, 28)
VANTRO_FONT(readerTitle, QFont::Bold, 23)
VANTRO_FONT(readerHeading, QFont::Medium, 15)
VANTRO_FONT(readerBody, QFont::Normal, 14)
VANTRO_FONT(bodyEmphasis, QFont::Medium, 17)
VANTRO_FONT(dialogBody, QFont::Normal, 16)
VANTRO_FONT(bodyControl, QFont::Medium, 15)
VANTRO_FONT(body, QFont::Normal, 15)
VANTRO_FONT(compactBody, QFont::Normal, 14)
VANTRO_FONT(status, QFont::Normal, 13)
VANTRO_FONT(hudLabel, QFont::Medium, 13)
VANTRO_FONT(hudCaption, QFont::Normal, 11)
VANTRO_FONT(hudAction, QFont::Medium, 12)
VANTRO_FONT(control, QFont::Medium, 13)
VANTRO_FONT(label, QFont::Medium, 14)
VANTRO_FONT(caption, QFont::Normal, 12)
VANTRO_FONT(compactCaption, QFont::Normal, 11)

#undef VANTRO_FONT

QString VantroTheme::fontFamily() { return QStringLiteral("Noto Sans CJK SC"); }

QString VantroTheme::interfaceFontFamily() { return QStringLiteral("Vantro Interface Sans SC"); }

// Qt tries the families in list order, so swapping them would make the system's collection the
// first choice for every character.
QStringList VantroTheme::fontFamilies() { return { interfaceFontFamily(), fontFamily() }; }

QString VantroTheme::postScriptName(QFont::Weight weight)
{
    // Compares with exact enumerators, not ranges: a numeric weight of 650 matches neither test
    // and gets the regular face, not the nearest one.
    if (weight == QFont::Black || weight == QFont::ExtraBold || weight == QFont::Bold)
        return boldFace;
    if (weight == QFont::DemiBold || weight == QFont::Medium)
        return mediumFace;
    return regularFace;
}

QFont VantroTheme::font(const QString& postScriptName, int pixelSize)
{
    // A character the interface family lacks (a user's text, a missing face) is drawn by the
    // design family in the same weight: the same glyphs, only read from the system's collection.
    QFont font;
    font.setFamilies(fontFamilies());
    // A pixel size is independent of the screen's DPI, unlike a point size. It must be greater
    // than zero.
    font.setPixelSize(pixelSize);
    // The face name itself never reaches QFont; it only selects the weight that, with the family,
    // determines the face. An unknown or empty name ends up as normal weight without any error.
    if (postScriptName == boldFace)
        font.setWeight(QFont::Bold);
    else if (postScriptName == mediumFace)
        font.setWeight(QFont::Medium);
    else
        font.setWeight(QFont::Normal);
    font.setStyleStrategy(QFont::PreferQuality);
    return font;
}

} // namespace vantro
