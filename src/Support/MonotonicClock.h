#pragma once

#include "Support/Clock.h"

namespace vantro {

// Elapsed time that stops while the computer is suspended (CLOCK_MONOTONIC). Production:
// SystemMonotonicClock; tests: FakeMonotonicClock.
class MonotonicClock : public Clock {
};

} // namespace vantro
