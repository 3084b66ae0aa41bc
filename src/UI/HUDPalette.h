/*
 * Holds the HUD's colours as constants and maps each visual state to the colour of its status dot.
 * The functions take no theme or widget, so callers get the same values under a light and a dark
 * scheme.
 */
#pragma once

#include "Product/OverlayPresentation.h"

#include <QColor>

namespace vantro {

// The HUD's fixed colours: the card stays dark whatever the desktop's appearance.
struct HUDPalette {
    // The struct is a namespace for static functions and cannot be instantiated.
    HUDPalette() = delete;

    static QColor backgroundLeading() { return QColor(37, 36, 34); }
    static QColor backgroundTrailing() { return QColor(23, 22, 21); }
    static QColor outline() { return QColor(62, 58, 54); }
    static QColor title() { return QColor(251, 250, 248); }
    static QColor detail() { return QColor(169, 162, 154); }
    static QColor bar() { return QColor(216, 177, 155); }
    static QColor cancelFill() { return QColor(255, 252, 248); }
    static QColor cancelOutline() { return QColor(222, 216, 208); }
    static QColor cancelGlyph() { return QColor(23, 22, 21); }
    // fromRgbF() expects channels from 0 to 1, hence the division by 255; 120 becomes about 0.47.
    // The last argument is the opacity, so what lies behind shows through at 0.4.
    static QColor actionBackground() { return QColor::fromRgbF(120 / 255.0, 115 / 255.0, 110 / 255.0, 0.4); }
    static QColor actionText() { return QColor(240, 238, 235); }
    static QColor badgeFill() { return QColor(255, 252, 248); }
    static QColor badgeOutline() { return QColor(229, 222, 214); }
    static QColor badgeShadow() { return QColor::fromRgbF(111 / 255.0, 102 / 255.0, 94 / 255.0, 0.16); }
    static QColor completedCheckmark() { return QColor(47, 138, 76); }
    static QColor failedDot() { return QColor(201, 74, 69); }

    // The status dot's colour for a visual state.
    static QColor status(OverlayVisualState state)
    {
        // The states share four colours. There is no default label, so a compiler with switch
        // warnings can point out a newly added state that has no case.
        switch (state) {
        case OverlayVisualState::listening:
        case OverlayVisualState::failed:
        case OverlayVisualState::unavailable:
            return QColor(225, 115, 110);
        case OverlayVisualState::inserting:
        case OverlayVisualState::resultFallback:
            return QColor(201, 149, 121);
        case OverlayVisualState::completed:
            return QColor(101, 185, 121);
        case OverlayVisualState::starting:
        case OverlayVisualState::finalizing:
        case OverlayVisualState::organizing:
        case OverlayVisualState::cancelled:
            return QColor(214, 148, 80);
        }
        // Reached only by a value outside the listed cases; it gets the same colour as starting
        // and cancelled.
        return QColor(214, 148, 80);
    }
};

} // namespace vantro
