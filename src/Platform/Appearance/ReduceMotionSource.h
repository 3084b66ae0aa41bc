#pragma once

namespace vantro {

// Whether the desktop asks applications to reduce motion (animations off).
class ReduceMotionSource {
public:
    virtual ~ReduceMotionSource() = default;

    // The desktop's setting as it stands now; false when the desktop says nothing.
    virtual bool reducesMotion() const = 0;
};

} // namespace vantro
