/*
 * Holds the colours as pairs of light and dark RGB values. Each accessor builds its pair on first
 * call in a function-local static, so the returned reference stays valid until the program exits.
 */
#include "UI/DiagnosticReportPalette.h"

namespace vantro {
namespace {

// The light triple comes first, then the dark one; components must lie in 0 to 255, or QColor is
// invalid.
ThemeColor colour(int lr, int lg, int lb, int dr, int dg, int db)
{
    return ThemeColor::adaptive(QColor(lr, lg, lb), QColor(dr, dg, db));
}

} // namespace

const ThemeColor& DiagnosticReportPalette::surface()
{
    static const ThemeColor value = colour(255, 252, 248, 33, 31, 29);
    return value;
}

const ThemeColor& DiagnosticReportPalette::primary()
{
    static const ThemeColor value = colour(17, 17, 17, 251, 250, 248);
    return value;
}

const ThemeColor& DiagnosticReportPalette::secondary()
{
    static const ThemeColor value = colour(112, 112, 112, 169, 162, 154);
    return value;
}

const ThemeColor& DiagnosticReportPalette::border()
{
    static const ThemeColor value = colour(222, 216, 208, 58, 55, 51);
    return value;
}

const ThemeColor& DiagnosticReportPalette::inverseSurface()
{
    static const ThemeColor value = colour(23, 22, 21, 255, 252, 248);
    return value;
}

// Mirrors primary(): its light value is primary's dark one and the reverse, so text stays readable
// on inverseSurface(). Change these colours together.
const ThemeColor& DiagnosticReportPalette::onInverse()
{
    static const ThemeColor value = colour(251, 250, 248, 17, 17, 17);
    return value;
}

const ThemeColor& DiagnosticReportPalette::success()
{
    static const ThemeColor value = colour(47, 138, 76, 101, 185, 121);
    return value;
}

const ThemeColor& DiagnosticReportPalette::danger()
{
    static const ThemeColor value = colour(201, 74, 69, 225, 115, 110);
    return value;
}

} // namespace vantro
