/*
 * Offers the update window's colours through static accessors that return references, so a caller
 * resolves each one for the appearance it is drawing in.
 */
#pragma once

#include "UI/ThemeColor.h"

namespace vantro {

// The update window's own colours, light and dark.
struct SoftwareUpdatePalette {
    static const ThemeColor& base();
    static const ThemeColor& raised();
    static const ThemeColor& border();
    static const ThemeColor& primary();
    static const ThemeColor& secondary();
    static const ThemeColor& inverse();
    static const ThemeColor& onInverse();
    static const ThemeColor& progress();
    static const ThemeColor& progressTrack();
    static const ThemeColor& danger();
};

} // namespace vantro
