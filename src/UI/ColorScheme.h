#pragma once

namespace vantro {

// The desktop's light or dark appearance, as the views resolve adaptive colours for it.
enum class ColorScheme { light, dark };

} // namespace vantro
