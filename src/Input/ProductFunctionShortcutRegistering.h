#pragma once

#include "Platform/Keyboard/ShortcutRegistrationResult.h"

#include <functional>

namespace vantro {

// Registers the Fn key pressed and released alone.
class ProductFunctionShortcutRegistering {
public:
    virtual ~ProductFunctionShortcutRegistering() = default;
    virtual ShortcutRegistrationResult start(std::function<void()> handler) = 0;
    virtual void stop() = 0;
};

} // namespace vantro
