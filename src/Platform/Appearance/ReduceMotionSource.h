#pragma once

namespace vantro {

// Whether the desktop asks applications to reduce motion (animations off).
class ReduceMotionSource {
public:
    virtual ~ReduceMotionSource() = default;

    // Read afresh on every call; false when the desktop says nothing.
    virtual bool reducesMotion() const = 0;
};

} // namespace vantro
