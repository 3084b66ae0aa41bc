#pragma once

#include "Support/Clock.h"

namespace vantro {

// Elapsed time that keeps counting while the computer is suspended (CLOCK_BOOTTIME): a sleep
// of five minutes ends five minutes after it began even if the lid was closed in between.
// Production: SystemContinuousClock; tests: FakeContinuousClock.
class ContinuousClock : public Clock {
};

} // namespace vantro
