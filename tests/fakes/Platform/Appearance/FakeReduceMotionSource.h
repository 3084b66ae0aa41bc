#pragma once

#include "Platform/Appearance/ReduceMotionSource.h"

namespace vantro {

// A reduce-motion setting a test or the unconfigured runtime sets directly.
class FakeReduceMotionSource final : public ReduceMotionSource {
public:
    explicit FakeReduceMotionSource(bool reduces = false)
        : m_reduces(reduces)
    {
    }

    bool reducesMotion() const override { return m_reduces; }
    void setReducesMotion(bool reduces) { m_reduces = reduces; }

private:
    bool m_reduces;
};

} // namespace vantro
