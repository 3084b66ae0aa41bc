#pragma once

namespace vantro {

// Which surface the main window shows in the ready phase.
enum class ProductReadySurface {
    statusCenter,
    membership,
    customAISettings,
    dictionary,
};

} // namespace vantro
