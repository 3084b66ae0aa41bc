#pragma once

#include <functional>

namespace vantro {

// What a keyboard tap does once the system stopped delivering events to it (the kernel
// dropped events, a device failed). The platform tap only reports; when and whether it is
// installed again is the product's policy, handed to the tap from above.
class HotkeyTapRecovering {
public:
    // Whether the tap may run at all (its devices can be read).
    using TrustCheck = std::function<bool()>;

    virtual ~HotkeyTapRecovering() = default;

    // The tap stopped receiving: `stop` runs at once, `restart` later if at all (its result is
    // not looked at).
    virtual void handleTapDisabled(const std::function<void()>& stop, std::function<bool()> restart) = 0;
    // A start or stop of the tap: whatever was pending is void.
    virtual void reset() = 0;
    // An event arrived: the tap is healthy.
    virtual void noteHealthyEvent() = 0;
};

} // namespace vantro
