#pragma once

#include "Platform/Keyboard/ShortcutRegistrationResult.h"
#include "Domain/ProductShortcut.h"

#include <functional>

namespace vantro {

// Registers an ordinary key combination with the system. A combination another client
// holds gives `conflict`, any other refusal `unavailable`, the Fn and right Option keys
// `unsupported`; a failed start leaves nothing registered.
class ProductStandardShortcutRegistering {
public:
    virtual ~ProductStandardShortcutRegistering() = default;
    virtual ShortcutRegistrationResult start(const ProductShortcut& shortcut, std::function<void()> handler)
        = 0;
    virtual void stop() = 0;
};

} // namespace vantro
