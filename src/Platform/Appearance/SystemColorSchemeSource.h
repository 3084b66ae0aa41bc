#pragma once

#include "Platform/Appearance/ColorSchemeSource.h"

#include <memory>

namespace vantro {

// The desktop's light or dark preference as the desktop portal on the session bus gives it.
std::unique_ptr<ColorSchemeSource> makeSystemColorSchemeSource();

} // namespace vantro
