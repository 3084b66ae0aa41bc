#pragma once

#include "UI/VantroColor.h"

#include <QFont>
#include <QString>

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

        static const VantroColor& canvas();
        static const VantroColor& raised();
        // The raised colour itself, not a copy with its own values.
        static const VantroColor& nodeSurface();
        static const VantroColor& primaryText();
        static const VantroColor& secondaryText();
        static const VantroColor& tertiaryText();
        static const VantroColor& warmAccent();
        static const VantroColor& warmSoft();
        static const VantroColor& membershipAccent();
        static const VantroColor& billingCanvas();
        static const VantroColor& billingRaised();
        static const VantroColor& billingPrimaryText();
        static const VantroColor& billingSecondaryText();
        static const VantroColor& billingBorder();
        static const VantroColor& billingInverseSurface();
        static const VantroColor& billingOnInverseText();
        static const VantroColor& warmLine();
        static const VantroColor& success();
        static const VantroColor& warningLight();
        static const VantroColor& warningDark();
        static const VantroColor& warning();
        static const VantroColor& smsStatusIconLight();
        static const VantroColor& smsStatusIconDark();
        static const VantroColor& smsStatusIcon();
        static const VantroColor& error();
        static const VantroColor& dictionaryDanger();
        static const VantroColor& border();
        static const VantroColor& controlBorder();
        static const VantroColor& fieldBorder();
        static const VantroColor& fieldInset();
        static const VantroColor& fieldAction();
        static const VantroColor& fieldFocus();
        static const VantroColor& fieldError();
        static const VantroColor& fieldActionText();
        static const VantroColor& permissionBorder();
        static const VantroColor& disabledControl();
        static const VantroColor& keycap();
        static const VantroColor& inverseSurfaceLight();
        static const VantroColor& inverseSurfaceDark();
        static const VantroColor& inverseTextLight();
        static const VantroColor& inverseTextDark();
        static const VantroColor& inverseSurface();
        static const VantroColor& inverseText();
        static const VantroColor& primaryControl();
        static const VantroColor& onPrimaryControl();
        static const VantroColor& blueLink();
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

    // The family every role uses: Noto Sans SC as Debian ships it.
    static QString fontFamily();
    // The face a weight selects: bold for black, heavy (extra bold) and bold; medium for
    // semibold and medium; regular for every other weight.
    static QString postScriptName(QFont::Weight weight);
    // The font of a face name at a fixed pixel size.
    static QFont font(const QString& postScriptName, int pixelSize);
};

} // namespace vantro
