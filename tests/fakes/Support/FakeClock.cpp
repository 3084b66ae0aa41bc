/*
 * Keeps fake time and a sorted queue of alarms, and fires them synchronously as time is advanced.
 * The queue owns the callbacks, while the handle given to the sleeper holds only a key and disarms
 * its alarm when destroyed.
 */
#include "Support/FakeClock.h"

#include <QtGlobal>

namespace vantro::detail {

namespace {

class FakeAlarm final : public Clock::Alarm {
public:
    FakeAlarm(std::weak_ptr<FakeTimeline> timeline, std::pair<Clock::Instant, std::uint64_t> key)
        : m_timeline(std::move(timeline))
        , m_key(key)
    {
    }

    // After the alarm has fired its key is no longer queued, so cancelling erases nothing.
    ~FakeAlarm() override
    {
        if (const auto timeline = m_timeline.lock())
            timeline->cancel(m_key);
    }

private:
    std::weak_ptr<FakeTimeline> m_timeline;
    std::pair<Clock::Instant, std::uint64_t> m_key;
};

} // namespace

std::unique_ptr<Clock::Alarm> FakeTimeline::schedule(
    const std::shared_ptr<FakeTimeline>& self, Clock::Instant deadline, std::function<void()> fire)
{
    const auto key = std::pair(deadline, m_nextSequence++);
    m_alarms.emplace(key, std::move(fire));
    return std::make_unique<FakeAlarm>(self, key);
}

void FakeTimeline::advance(const std::shared_ptr<FakeTimeline>& self, Clock::Duration by)
{
    Q_ASSERT_X(by >= Clock::Duration::zero(), "FakeClock::advance", "a monotonic clock never goes back");
    // A callback may destroy the clock that owns the referenced pointer; this copy keeps the
    // timeline alive until the loop ends.
    const auto keepAlive = self;
    const auto target = now() + std::max(by, Clock::Duration::zero());
    while (!m_alarms.empty() && m_alarms.begin()->first.first <= target) {
        auto due = m_alarms.extract(m_alarms.begin());
        // An overdue alarm fires without turning time back. Advancing from 5 by 10 fires an alarm
        // for 3 at 5 and one for 8 at 8, then ends at 15.
        if (due.key().first > now())
            setNow(due.key().first);
        // The alarm is out of the queue before it fires, so its sleeper may destroy it, and
        // anything it schedules within the span is fired by this same loop.
        due.mapped()();
    }
    if (target > now())
        setNow(target);
}

std::optional<Clock::Instant> FakeTimeline::nextDeadline() const
{
    if (m_alarms.empty())
        return std::nullopt;
    return m_alarms.begin()->first.first;
}

} // namespace vantro::detail
