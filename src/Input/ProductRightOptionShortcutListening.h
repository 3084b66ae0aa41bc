#pragma once

namespace vantro {

// Would listen for the right Option key pressed alone; the monitor refuses that shortcut
// before reaching it.
class ProductRightOptionShortcutListening {
public:
    virtual ~ProductRightOptionShortcutListening() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
};

} // namespace vantro
