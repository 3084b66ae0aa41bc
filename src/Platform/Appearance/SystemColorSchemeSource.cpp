/*
 * Chooses the desktop portal as the colour scheme source, built with its default arguments.
 */
#include "Platform/Appearance/SystemColorSchemeSource.h"

#include "Platform/Appearance/PortalColorSchemeSource.h"

namespace vantro {

std::unique_ptr<ColorSchemeSource> makeSystemColorSchemeSource()
{
    return std::make_unique<PortalColorSchemeSource>();
}

} // namespace vantro
