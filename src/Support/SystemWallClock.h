#pragma once

#include "Support/WallClock.h"

namespace vantro {

// The system's calendar clock (CLOCK_REALTIME).
class SystemWallClock final : public WallClock {
public:
    std::chrono::system_clock::time_point now() const override;

    // A process-wide instance for callers that have no clock injected.
    static SystemWallClock& shared();
};

} // namespace vantro
