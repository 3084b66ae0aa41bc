#pragma once

#include "Platform/Appearance/ReduceMotionSource.h"

#include <memory>

namespace vantro {

// The desktop's reduce-motion setting as the desktop portal on the session bus gives it.
std::unique_ptr<ReduceMotionSource> makeSystemReduceMotionSource();

} // namespace vantro
