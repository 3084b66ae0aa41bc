/*
 * Chooses the desktop portal as the reduce-motion source, built with its default arguments.
 */
#include "Platform/Appearance/SystemReduceMotionSource.h"

#include "Platform/Appearance/PortalReduceMotionSource.h"

namespace vantro {

std::unique_ptr<ReduceMotionSource> makeSystemReduceMotionSource()
{
    return std::make_unique<PortalReduceMotionSource>();
}

} // namespace vantro
