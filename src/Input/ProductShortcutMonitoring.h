#pragma once

#include "Platform/Keyboard/ShortcutRegistrationResult.h"
#include "Domain/ProductShortcut.h"

#include <functional>

namespace vantro {

// Makes one shortcut live and delivers each activation to one callback. Main thread only;
// the callback is called on the main thread.
class ProductShortcutMonitoring {
public:
    using Handler = std::function<void()>;

    virtual ~ProductShortcutMonitoring() = default;

    // Removes whatever was registered, then registers `shortcut`. After a failed start
    // nothing is registered.
    virtual ShortcutRegistrationResult start(const ProductShortcut& shortcut, Handler handler) = 0;
    // Removes whatever is registered.
    virtual void stop() = 0;
};

} // namespace vantro
