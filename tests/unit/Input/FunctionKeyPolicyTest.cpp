/*
 * Feeds keyboard events to the policy that decides whether a press of Fn alone counts as the
 * hotkey, and to the monitor that runs this policy on events from a tap. The policy tests call
 * update once per event and compare each decision, or the state left behind. The monitor test
 * swaps the tap for a recording one, then calls the captured handler by hand to play the part of
 * the system. Decisions depend on earlier events, so the order of steps within a sequence is part
 * of each case.
 */
#include "Input/FunctionKeyPolicy.h"
#include "Input/HotkeyMonitor.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vantro {

// Readable decisions in failure messages.
static void PrintTo(HotkeyDecision decision, std::ostream* os)
{
    *os << debugName(decision);
}

namespace {

using Event = HotkeyInputEvent;
using Decision = HotkeyDecision;
namespace Policy = FunctionKeyPolicy;

constexpr quint16 fnKey = 63;
constexpr quint16 companion = 179;
// Zero is an ordinary key code here, not a marker for a missing key.
constexpr quint16 aKey = 0;
constexpr quint16 shiftKey = 56;
constexpr quint64 fn = HotkeyKeys::functionFlag;
constexpr quint64 caps = HotkeyKeys::capsLockFlag;
constexpr quint64 shift = HotkeyKeys::shiftFlag;
// A device-dependent bit (below bit 16) that the policy must not look at.
constexpr quint64 deviceBit = 0x100;

// One event and the decision update must return for it, given the steps before it.
struct Step {
    Event event;
    Decision expected;
};

// Runs from a fresh state, so a sequence has to contain every event it depends on.
struct Sequence {
    const char* name;
    std::vector<Step> steps;
};

// A lone Fn press is suppressed and its release triggers. What happens in between decides whether
// the release still does.
TEST(FunctionKeyPolicyTest, DecidesEveryEventOfTheListedSequences)
{
    const auto pass = Decision::passThrough;
    const auto suppress = Decision::suppress;
    const auto trigger = Decision::triggerAndSuppress;
    // A key-down, or a flags change that adds another modifier, cancels the pending trigger, while
    // a key-up or a flags change with only Fn set keeps it. After a trigger, one companion
    // key-down and its key-up are swallowed. Any other event ends that filter and is judged
    // afresh: in the second sequence the A key-down passes, and so does the companion key-up after
    // it. In the third, Fn pressed in place of the companion key-up starts a new lone press.
    const Sequence sequences[] = {
        { "lone Fn, then the companion key is swallowed and the next event passes",
            { { Event::flagsChanged(fnKey, fn), suppress }, { Event::flagsChanged(fnKey, 0), trigger },
                { Event::keyDown(companion), suppress }, { Event::keyUp(companion), suppress },
                { Event::keyDown(aKey), pass } } },
        { "after a trigger another event ends the filter and is judged normally",
            { { Event::flagsChanged(fnKey, fn), suppress }, { Event::flagsChanged(fnKey, 0), trigger },
                { Event::keyDown(aKey), pass }, { Event::keyUp(companion), pass } } },
        { "a companion key-down followed by something else than its key-up",
            { { Event::flagsChanged(fnKey, fn), suppress }, { Event::flagsChanged(fnKey, 0), trigger },
                { Event::keyDown(companion), suppress }, { Event::flagsChanged(fnKey, fn), suppress },
                { Event::flagsChanged(fnKey, 0), trigger } } },
        { "a key typed while Fn is held cancels the trigger",
            { { Event::flagsChanged(fnKey, fn), suppress }, { Event::keyDown(aKey), pass },
                { Event::keyUp(aKey), pass }, { Event::flagsChanged(fnKey, 0), pass } } },
        { "Fn pressed while Caps Lock is on is not a lone press",
            { { Event::flagsChanged(fnKey, fn | caps), pass }, { Event::flagsChanged(fnKey, caps), pass } } },
        { "Shift added while Fn is held cancels the trigger",
            { { Event::flagsChanged(fnKey, fn), suppress },
                { Event::flagsChanged(shiftKey, fn | shift), pass },
                { Event::flagsChanged(shiftKey, fn), pass }, { Event::flagsChanged(fnKey, 0), pass } } },
        { "a second Fn-down report while Fn is down changes nothing",
            { { Event::flagsChanged(fnKey, fn), suppress }, { Event::flagsChanged(fnKey, fn), pass },
                { Event::flagsChanged(fnKey, 0), trigger } } },
        { "Fn released with a modifier still set",
            { { Event::flagsChanged(fnKey, fn), suppress }, { Event::flagsChanged(fnKey, shift), pass },
                { Event::flagsChanged(fnKey, 0), pass } } },
        { "an Fn release without a press", { { Event::flagsChanged(fnKey, 0), pass } } },
        { "bits below 16 are not looked at",
            { { Event::flagsChanged(fnKey, fn | deviceBit), suppress },
                { Event::flagsChanged(fnKey, deviceBit), trigger } } },
        { "a key-up while Fn is held keeps the candidate",
            { { Event::flagsChanged(fnKey, fn), suppress }, { Event::keyUp(aKey), pass },
                { Event::flagsChanged(fnKey, 0), trigger } } },
        { "another key's flags change with only Fn set keeps the candidate",
            { { Event::flagsChanged(fnKey, fn), suppress }, { Event::flagsChanged(shiftKey, fn), pass },
                { Event::flagsChanged(fnKey, 0), trigger } } },
        { "a key-down before Fn does not matter",
            { { Event::keyDown(aKey), pass }, { Event::flagsChanged(fnKey, fn), suppress },
                { Event::flagsChanged(fnKey, 0), trigger } } },
    };
    for (const auto& sequence : sequences) {
        SCOPED_TRACE(sequence.name);
        // Created inside the outer loop so that nothing carries over from the sequence before.
        Policy::State state;
        for (std::size_t i = 0; i < sequence.steps.size(); ++i) {
            // Adds the step's index to a failure, since one sequence may contain the same event
            // several times.
            SCOPED_TRACE(i);
            EXPECT_EQ(state.update(sequence.steps[i].event), sequence.steps[i].expected);
        }
    }
}

// Looks at the state between events, which decisions alone do not reveal: a cancelled press still
// counts as Fn being down.
TEST(FunctionKeyPolicyTest, KeepsItsStateBetweenEvents)
{
    Policy::State state;
    state.update(Event::flagsChanged(fnKey, fn));
    EXPECT_TRUE(state.functionPressed());
    EXPECT_TRUE(state.standaloneCandidate());
    // Cancels the candidate but leaves Fn pressed, so the coming release is still matched to its
    // press.
    state.update(Event::keyDown(aKey));
    EXPECT_TRUE(state.functionPressed());
    EXPECT_FALSE(state.standaloneCandidate());
    state.update(Event::flagsChanged(fnKey, 0));
    // Releasing after a cancelled press leaves no trace and does not arm the companion filter.
    EXPECT_EQ(state, Policy::State {});

    state.update(Event::flagsChanged(fnKey, fn));
    state.update(Event::flagsChanged(fnKey, 0));
    // A trigger arms the filter, which then moves from waiting for the companion key-down to
    // waiting for its key-up, and back to the default state after that.
    EXPECT_EQ(state.companionFilterState(), Policy::State::CompanionFilterState::awaitingKeyDown);
    state.update(Event::keyDown(companion));
    EXPECT_EQ(state.companionFilterState(), Policy::State::CompanionFilterState::awaitingKeyUp);
    state.update(Event::keyUp(companion));
    EXPECT_EQ(state, Policy::State {});
}

// Stands in for the real tap. It notes the order of start and stop calls and keeps the handler so
// that the test can deliver events itself.
class RecordingTap final : public HotkeyEventTapping {
public:
    bool start(DecisionHandler handler) override
    {
        calls.push_back("start");
        // The parameter hides the member of the same name, so this-> is needed to store it.
        this->handler = std::move(handler);
        return true;
    }
    // Leaves the handler in place, so the test could still call it after a stop.
    void stop() override { calls.push_back("stop"); }

    DecisionHandler handler;
    std::vector<std::string> calls;
};

// Follows one monitor through start, stop, restart and destruction, with the trigger count carried
// along the whole way.
TEST(HotkeyMonitorTest, StartStopsFirstAndStopForgetsAHeldFnKey)
{
    auto tap = std::make_shared<RecordingTap>();
    auto monitor = std::make_unique<HotkeyMonitor>(tap);
    int triggers = 0;

    ASSERT_TRUE(monitor->start([&] { ++triggers; }));
    // The tap is stopped before it is started even on the very first start, so a repeated start
    // cannot leave an earlier run active.
    EXPECT_EQ(tap->calls, (std::vector<std::string> { "stop", "start" }));

    tap->handler(Event::flagsChanged(fnKey, fn));
    EXPECT_TRUE(monitor->policy().functionPressed());
    monitor->stop();
    // Stopping clears the Fn press, because its release may happen while no events arrive. Without
    // this the first release after a restart would look like the end of a lone press.
    EXPECT_EQ(monitor->policy(), Policy::State {});

    // A release seen after a restart is not the end of a lone press.
    ASSERT_TRUE(monitor->start([&] { ++triggers; }));
    EXPECT_EQ(tap->handler(Event::flagsChanged(fnKey, 0)), Decision::passThrough);
    EXPECT_EQ(triggers, 0);

    tap->handler(Event::flagsChanged(fnKey, fn));
    EXPECT_EQ(tap->handler(Event::flagsChanged(fnKey, 0)), Decision::triggerAndSuppress);
    EXPECT_EQ(triggers, 1);

    // With the monitor gone every event passes and nothing fires.
    const auto handler = tap->handler;
    // The handler was copied first, so it can be called whatever the destructor does to the tap.
    // It must then notice that the monitor is gone rather than use it.
    monitor.reset();
    EXPECT_EQ(handler(Event::flagsChanged(fnKey, fn)), Decision::passThrough);
    EXPECT_EQ(handler(Event::flagsChanged(fnKey, 0)), Decision::passThrough);
    EXPECT_EQ(triggers, 1);
}

} // namespace
} // namespace vantro
