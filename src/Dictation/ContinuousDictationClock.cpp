/*
 * Forwards both calls to one continuous clock, so a deadline computed from now() is measured on
 * the clock sleepUntil() waits on; that clock is held by reference and must outlive this object.
 */
#include "Dictation/ContinuousDictationClock.h"

#include "Support/Sleep.h"
#include "Support/SystemContinuousClock.h"

namespace vantro {

ContinuousDictationClock::ContinuousDictationClock()
    : m_clock(SystemContinuousClock::shared())
{
}

ContinuousDictationClock::ContinuousDictationClock(ContinuousClock& clock)
    : m_clock(clock)
{
}

Clock::Instant ContinuousDictationClock::now() const
{
    return m_clock.now();
}

QCoro::Task<> ContinuousDictationClock::sleepUntil(Clock::Instant deadline, std::stop_token token)
{
    return vantro::sleepUntil(deadline, std::move(token), m_clock);
}

} // namespace vantro
