/*
 * Defines the update window's colours as adaptive pairs, each built the first time it is asked for
 * and shared from then on.
 */
#include "UI/Updates/SoftwareUpdatePalette.h"

namespace vantro {
namespace {

// Takes the light colour, then the dark one: channels from 0 to 255, alpha from 0 to 1.
ThemeColor colour(int lr, int lg, int lb, double la, int dr, int dg, int db, double da)
{
    QColor light(lr, lg, lb);
    light.setAlphaF(la);
    QColor dark(dr, dg, db);
    dark.setAlphaF(da);
    return ThemeColor::adaptive(light, dark);
}

} // namespace

// Defines one accessor, which must be declared in the struct. The function-local static is
// initialised once, even with several threads calling, and the returned reference stays good until
// the program's statics are destroyed.
#define VANTRO_UPDATE_COLOUR(name, ...)                                                                      \
    const ThemeColor& SoftwareUpdatePalette::name()                                                          \
    {                                                                                                        \
        static const ThemeColor value = colour(__VA_ARGS__);                                                 \
        return value;                                                                                        \
    }

// For example, progressTrack is see-through, at 0.55 in light and 0.70 in dark.
VANTRO_UPDATE_COLOUR(base, 251, 250, 248, 1, 23, 22, 21, 1)
VANTRO_UPDATE_COLOUR(raised, 255, 252, 248, 1, 33, 31, 29, 1)
VANTRO_UPDATE_COLOUR(border, 222, 216, 208, 1, 58, 55, 51, 1)
VANTRO_UPDATE_COLOUR(primary, 17, 17, 17, 1, 251, 250, 248, 1)
VANTRO_UPDATE_COLOUR(secondary, 112, 112, 112, 1, 169, 162, 154, 1)
VANTRO_UPDATE_COLOUR(inverse, 23, 22, 21, 1, 255, 252, 248, 1)
VANTRO_UPDATE_COLOUR(onInverse, 251, 250, 248, 1, 17, 17, 17, 1)
VANTRO_UPDATE_COLOUR(progress, 201, 149, 121, 1, 201, 149, 121, 1)
VANTRO_UPDATE_COLOUR(progressTrack, 231, 209, 197, 0.55, 89, 72, 63, 0.70)
VANTRO_UPDATE_COLOUR(danger, 201, 74, 69, 1, 225, 115, 110, 1)

#undef VANTRO_UPDATE_COLOUR

} // namespace vantro
