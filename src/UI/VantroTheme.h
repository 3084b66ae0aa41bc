#pragma once

#include "UI/ThemeColor.h"

#include <QFont>
#include <QString>
#include <QStringList>

namespace vantro {

// The one place the application's look is fixed: the palette and the font roles. Every member is
// built once, on first use (thread-safe), and shared for the life of the process; views take
// colours and fonts from here by role name and never build their own for these roles.
class VantroTheme {
public:
    VantroTheme() = delete;

    class Palette {
    public:
        Palette() = delete;

        static const ThemeColor& canvas();
        static const ThemeColor& raised();
        // The raised colour itself, not a copy with its own values.
        static const ThemeColor& nodeSurface();
        static const ThemeColor& primaryText();
        static const ThemeColor& secondaryText();
        static const ThemeColor& tertiaryText();
        static const ThemeColor& warmAccent();
        static const ThemeColor& warmSoft();
        static const ThemeColor& membershipAccent();
        static const ThemeColor& billingCanvas();
        static const ThemeColor& billingRaised();
        static const ThemeColor& billingPrimaryText();
        static const ThemeColor& billingSecondaryText();
        static const ThemeColor& billingBorder();
        static const ThemeColor& billingInverseSurface();
        static const ThemeColor& billingOnInverseText();
        static const ThemeColor& warmLine();
        static const ThemeColor& success();
        static const ThemeColor& warningLight();
        static const ThemeColor& warningDark();
        static const ThemeColor& warning();
        static const ThemeColor& smsStatusIconLight();
        static const ThemeColor& smsStatusIconDark();
        static const ThemeColor& smsStatusIcon();
        static const ThemeColor& error();
        static const ThemeColor& dictionaryDanger();
        static const ThemeColor& border();
        static const ThemeColor& controlBorder();
        static const ThemeColor& fieldBorder();
        static const ThemeColor& fieldInset();
        static const ThemeColor& fieldAction();
        static const ThemeColor& fieldFocus();
        static const ThemeColor& fieldError();
        static const ThemeColor& fieldActionText();
        static const ThemeColor& permissionBorder();
        static const ThemeColor& disabledControl();
        static const ThemeColor& keycap();
        static const ThemeColor& inverseSurfaceLight();
        static const ThemeColor& inverseSurfaceDark();
        static const ThemeColor& inverseTextLight();
        static const ThemeColor& inverseTextDark();
        static const ThemeColor& inverseSurface();
        static const ThemeColor& inverseText();
        static const ThemeColor& primaryControl();
        static const ThemeColor& onPrimaryControl();
        static const ThemeColor& blueLink();
    };

    // Font roles: fixed pixel sizes (device-independent pixels equal to the design's points) that
    // do not follow the desktop's text-size setting; the weight only selects the face.
    static const QFont& loginDisplay();
    static const QFont& headline();
    static const QFont& title();
    static const QFont& readerTitle();
    static const QFont& readerHeading();
    static const QFont& readerBody();
    static const QFont& bodyEmphasis();
    static const QFont& dialogBody();
    static const QFont& bodyControl();
    static const QFont& body();
    static const QFont& compactBody();
    static const QFont& status();
    static const QFont& hudLabel();
    static const QFont& hudCaption();
    static const QFont& hudAction();
    static const QFont& control();
    static const QFont& label();
    static const QFont& caption();
    static const QFont& compactCaption();

    // The design every role uses: the system's Noto Sans CJK SC (Debian's fonts-noto-cjk), found
    // through fontconfig. It draws whatever the interface family lacks, and everything when that
    // family is not registered.
    static QString fontFamily();
    // The interface's own cut of that design (VantroFontRegistry registers it): the characters
    // the interface's texts hold, in faces small enough that drawing them reads nothing of the
    // system's large CJK collections.
    static QString interfaceFontFamily();
    // The families a role names, in order: the interface family, then the design family.
    static QStringList fontFamilies();
    // The face a weight selects: bold for black, heavy (extra bold) and bold; medium for
    // semibold and medium; regular for every other weight.
    static QString postScriptName(QFont::Weight weight);
    // The font of a face name at a fixed pixel size.
    static QFont font(const QString& postScriptName, int pixelSize);
};

} // namespace vantro
