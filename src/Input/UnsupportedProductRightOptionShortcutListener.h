#pragma once

#include "Input/ProductRightOptionShortcutListening.h"

namespace vantro {

// The right Option key alone cannot be monitored: a listener that does nothing.
class UnsupportedProductRightOptionShortcutListener final : public ProductRightOptionShortcutListening {
public:
    void start() override { }
    void stop() override { }
};

} // namespace vantro
