// The lifetime rules of Support/Task.h, shown working: a coroutine that outlives its owner
// must not touch it. Run under AddressSanitizer, a coroutine that did would fail here.
#include "Support/CancellationError.h"
#include "Support/FakeClock.h"
#include "Support/SharedTask.h"
#include "Support/Sleep.h"
#include "Support/Spawn.h"

#include "support/EventLoop.h"
#include "support/Gate.h"

#include <QObject>
#include <QPointer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace std::chrono_literals;

namespace vantro {
namespace {

using test::Gate;
using test::runOneTurn;
using test::runUntilFinished;

// What the coroutines saw after their wait: whether the owner was still there.
struct Observations {
    int ownerGone = 0;
    int ownerTouched = 0;
};

// A QObject owner that starts work on itself and guards it with a QPointer only.
class GuardedOwner : public QObject {
public:
    GuardedOwner(Gate& gate, Observations& observations)
        : m_gate(gate)
        , m_observations(observations)
    {
    }

    Task<> start()
    {
        return spawn([self = QPointer(this), &gate = m_gate, &seen = m_observations](
                         std::stop_token token) -> QCoro::Task<> {
            co_await gate.wait(token);
            if (!self) {
                ++seen.ownerGone;
                co_return;
            }
            self->m_values.push_back(1);
            ++seen.ownerTouched;
        });
    }

private:
    Gate& m_gate;
    Observations& m_observations;
    std::vector<int> m_values;
};

// An owner that cancels its coroutines in its destructor; the coroutine still checks its
// pointer after the await, since a cancelled coroutine resumes after the destructor.
class CancellingOwner : public QObject {
public:
    CancellingOwner(FakeMonotonicClock& clock, Observations& observations)
        : m_clock(clock)
        , m_observations(observations)
    {
    }

    ~CancellingOwner() override { m_poll.cancel(); }

    Task<> start()
    {
        m_poll = spawn([self = QPointer(this), &clock = m_clock, &seen = m_observations](
                           std::stop_token token) -> QCoro::Task<> {
            for (;;) {
                try {
                    co_await sleepFor(1s, token, clock);
                } catch (const CancellationError&) {
                    if (!self)
                        ++seen.ownerGone;
                    throw;
                }
                if (!self)
                    co_return;
                ++self->m_polls;
                ++seen.ownerTouched;
            }
        });
        return m_poll;
    }

private:
    FakeMonotonicClock& m_clock;
    Observations& m_observations;
    Task<> m_poll;
    int m_polls = 0;
};

// A plain owner shared by std::shared_ptr; its coroutines hold a std::weak_ptr.
class WeakOwner : public std::enable_shared_from_this<WeakOwner> {
public:
    Task<> start(Gate& gate, Observations& seen)
    {
        return spawn([weak = weak_from_this(), &gate, &seen](std::stop_token token) -> QCoro::Task<> {
            co_await gate.wait(token);
            const auto self = weak.lock();
            if (!self) {
                ++seen.ownerGone;
                co_return;
            }
            self->m_values.push_back(1);
            ++seen.ownerTouched;
        });
    }

private:
    std::vector<int> m_values;
};

TEST(LifetimeTest, AQPointerGuardedCoroutineLeavesItsDeadOwnerAlone)
{
    Gate gate;
    Observations seen;
    auto owner = std::make_unique<GuardedOwner>(gate, seen);
    auto alive = owner->start();
    auto orphaned = owner->start();

    gate.releaseOne();
    EXPECT_EQ(seen.ownerTouched, 1);
    owner.reset();
    gate.open();

    runUntilFinished(alive);
    runUntilFinished(orphaned);
    EXPECT_EQ(seen.ownerTouched, 1);
    EXPECT_EQ(seen.ownerGone, 1);
}

TEST(LifetimeTest, AnOwnerThatCancelsInItsDestructorEndsItsSleepingCoroutineWithinOneTurn)
{
    FakeMonotonicClock clock;
    Observations seen;
    auto owner = std::make_unique<CancellingOwner>(clock, seen);
    auto poll = owner->start();
    clock.advance(2s);
    EXPECT_EQ(seen.ownerTouched, 2);

    owner.reset();
    runOneTurn();
    ASSERT_TRUE(poll.isFinished());
    EXPECT_THROW(runUntilFinished(poll), CancellationError);
    EXPECT_EQ(seen.ownerGone, 1);
    clock.advance(5s);
    EXPECT_EQ(seen.ownerTouched, 2);
    EXPECT_EQ(clock.pendingAlarmCount(), 0u);
}

TEST(LifetimeTest, AWeakPtrGuardedCoroutineLeavesItsDeadOwnerAlone)
{
    Gate gate;
    Observations seen;
    auto owner = std::make_shared<WeakOwner>();
    auto task = owner->start(gate, seen);
    owner.reset();
    gate.open();
    runUntilFinished(task);
    EXPECT_EQ(seen.ownerGone, 1);
    EXPECT_EQ(seen.ownerTouched, 0);
}

TEST(LifetimeTest, JoinersOfASharedTaskWhoseOwnerDiedEndWithCancellation)
{
    struct Owner {
        SharedTask<int> refresh;
    };
    Gate gate;
    auto owner = std::make_unique<Owner>();
    auto work = [&gate](std::stop_token token) -> QCoro::Task<int> {
        co_await gate.wait(token);
        co_return 1;
    };
    auto first = owner->refresh.join(work);
    auto second = owner->refresh.join(work);
    owner.reset();
    EXPECT_THROW(runUntilFinished(std::move(first)), CancellationError);
    EXPECT_THROW(runUntilFinished(std::move(second)), CancellationError);
}

} // namespace
} // namespace vantro
