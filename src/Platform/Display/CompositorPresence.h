#pragma once

namespace vantro {

// Whether a compositing manager draws the desktop. Only then does a window's transparency blend
// with what lies behind it: without one, the transparent corners of a rounded frameless window
// show as black (or whatever the server leaves there), so such windows take a shape instead.
class CompositorPresence {
public:
    virtual ~CompositorPresence() = default;

    virtual bool isCompositing() const = 0;
};

} // namespace vantro
