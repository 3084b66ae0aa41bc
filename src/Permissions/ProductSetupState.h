#pragma once

namespace vantro {

// The state of one prerequisite of dictation.
enum class ProductSetupState {
    ready,
    needsSetup,
};

} // namespace vantro
