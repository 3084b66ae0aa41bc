#pragma once

#include "UI/ThemeColor.h"

namespace vantro {

// The consent window's own colours, each with a light and a dark value.
class DiagnosticReportPalette {
public:
    DiagnosticReportPalette() = delete;

    static const ThemeColor& surface();
    static const ThemeColor& primary();
    static const ThemeColor& secondary();
    static const ThemeColor& border();
    static const ThemeColor& inverseSurface();
    static const ThemeColor& onInverse();
    static const ThemeColor& success();
    static const ThemeColor& danger();
};

} // namespace vantro
