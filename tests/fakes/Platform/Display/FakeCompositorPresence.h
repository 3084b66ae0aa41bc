#pragma once

#include "Platform/Display/CompositorPresence.h"

namespace vantro {

// A compositor a test turns on and off.
class FakeCompositorPresence final : public CompositorPresence {
public:
    explicit FakeCompositorPresence(bool compositing = true)
        : m_compositing(compositing)
    {
    }

    bool isCompositing() const override { return m_compositing; }
    void setCompositing(bool compositing) { m_compositing = compositing; }

private:
    bool m_compositing;
};

} // namespace vantro
