#pragma once

#include "Support/ContinuousClock.h"
#include "Support/MonotonicClock.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace vantro {

namespace detail {

// Time and pending alarms of a fake clock, shared with its alarms so an alarm that outlives
// the clock stays harmless.
class FakeTimeline {
public:
    Clock::Instant now() const { return Clock::Instant(Clock::Duration(m_now.load())); }

    std::unique_ptr<Clock::Alarm> schedule(
        const std::shared_ptr<FakeTimeline>& self, Clock::Instant deadline, std::function<void()> fire);
    void cancel(std::pair<Clock::Instant, std::uint64_t> key) { m_alarms.erase(key); }
    void advance(const std::shared_ptr<FakeTimeline>& self, Clock::Duration by);

    std::size_t pendingAlarmCount() const { return m_alarms.size(); }
    std::optional<Clock::Instant> nextDeadline() const;

private:
    void setNow(Clock::Instant instant) { m_now.store(instant.time_since_epoch().count()); }

    std::atomic<Clock::Duration::rep> m_now { 0 };
    std::uint64_t m_nextSequence = 0;
    // Ordered by deadline, then by the order of scheduling.
    std::map<std::pair<Clock::Instant, std::uint64_t>, std::function<void()>> m_alarms;
};

} // namespace detail

// A clock that stands still until a test advances it. advance() fires every alarm that falls
// due, in deadline order (equal deadlines in scheduling order), each at its own deadline, and
// the sleeper behind the alarm runs inside advance() until its next suspension; a sleep that
// sleeps again within the advanced span is fired in the same call. So after advance() returns,
// everything due has happened, without running the event loop.
//
// Starts at the reading 0. now() is safe from any thread; the rest is main thread only.
template <typename Interface> class FakeClock final : public Interface {
public:
    explicit FakeClock(Clock::Instant start = Clock::Instant())
    {
        if (start != Clock::Instant())
            m_timeline->advance(m_timeline, start.time_since_epoch());
    }

    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    Clock::Instant now() const override { return m_timeline->now(); }

    std::unique_ptr<Clock::Alarm> schedule(Clock::Instant deadline, std::function<void()> fire) override
    {
        return m_timeline->schedule(m_timeline, deadline, std::move(fire));
    }

    // Moves the clock forward by `by` (not negative) and fires what falls due.
    void advance(Clock::Duration by) { m_timeline->advance(m_timeline, by); }

    // Alarms scheduled and not yet fired or disarmed: how many sleepers wait on this clock.
    std::size_t pendingAlarmCount() const { return m_timeline->pendingAlarmCount(); }

    // The earliest pending deadline, if any.
    std::optional<Clock::Instant> nextDeadline() const { return m_timeline->nextDeadline(); }

private:
    std::shared_ptr<detail::FakeTimeline> m_timeline = std::make_shared<detail::FakeTimeline>();
};

using FakeMonotonicClock = FakeClock<MonotonicClock>;
using FakeContinuousClock = FakeClock<ContinuousClock>;

} // namespace vantro
