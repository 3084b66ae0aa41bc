#pragma once

#include "Domain/DictationClock.h"
#include "Support/ContinuousClock.h"

namespace vantro {

// The production DictationClock: a continuous clock (the system's CLOCK_BOOTTIME by
// default; tests give a fake one).
class ContinuousDictationClock final : public DictationClock {
public:
    ContinuousDictationClock();
    explicit ContinuousDictationClock(ContinuousClock& clock);

    Clock::Instant now() const override;
    QCoro::Task<> sleepUntil(Clock::Instant deadline, std::stop_token token) override;

private:
    ContinuousClock& m_clock;
};

} // namespace vantro
