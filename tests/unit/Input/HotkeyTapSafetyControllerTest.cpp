/*
 * Checks how the controller reacts when the system disables the hotkey tap: it stops the tap at
 * once and schedules a reinstall after a growing delay. The fixture counts stops and restarts, and
 * the fake scheduler holds each reinstall until a test runs it by hand, so no real time passes. A
 * held reinstall may be out of date by the time it runs, and several tests check that it then does
 * nothing.
 */
#include "Input/HotkeyTapSafetyController.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace vantro {
namespace {

// A scheduler that keeps the actions for the test to run when it chooses, like a clock
// the test advances.
class FakeScheduler {
public:
    struct Entry {
        double delay;
        std::function<void()> action;
    };

    // The returned function captures this object, so the fake must outlive the controller. The
    // fixture ensures that by declaring it first, since members are destroyed in reverse order.
    HotkeyTapSafetyController::Scheduler scheduler()
    {
        return [this](double delay, std::function<void()> action) {
            entries.push_back({ delay, std::move(action) });
        };
    }

    std::vector<double> delays() const
    {
        std::vector<double> result;
        for (const auto& entry : entries)
            result.push_back(entry.delay);
        return result;
    }

    std::vector<Entry> entries;
};

class HotkeyTapSafetyControllerTest : public ::testing::Test {
public:
    void disable()
    {
        controller->handleTapDisabled([this] { ++stops; },
            [this] {
                ++restarts;
                return true;
            });
    }

    FakeScheduler scheduler;
    bool trusted = true;
    std::unique_ptr<HotkeyTapSafetyController> controller
        = std::make_unique<HotkeyTapSafetyController>([this] { return trusted; }, scheduler.scheduler());
    int stops = 0;
    int restarts = 0;
};

// The delay doubles from 0.25 up to 8 over six disables. The seventh still stops the tap but
// schedules nothing.
TEST_F(HotkeyTapSafetyControllerTest, BacksOffOverSixReinstallsAndThenGivesUp)
{
    for (int i = 0; i < 7; ++i)
        disable();
    EXPECT_EQ(stops, 7) << "every disable tears the tap down at once";
    EXPECT_EQ(scheduler.delays(), (std::vector<double> { 0.25, 0.5, 1, 2, 4, 8 }));
    EXPECT_EQ(restarts, 0) << "nothing runs before its delay";
}

// Two disables give 0.25 and 0.5. Each of the two ways of starting over brings the next delay back
// to 0.25.
TEST_F(HotkeyTapSafetyControllerTest, AHealthyEventOrAResetStartsTheBackOffAgain)
{
    disable();
    disable();
    controller->noteHealthyEvent();
    disable();
    controller->reset();
    disable();
    EXPECT_EQ(scheduler.delays(), (std::vector<double> { 0.25, 0.5, 0.25, 0.25 }));
}

TEST_F(HotkeyTapSafetyControllerTest, OnlyTheLatestScheduledReinstallRunsAndOnlyWhileTrusted)
{
    struct Case {
        const char* name;
        std::function<void(HotkeyTapSafetyControllerTest&)> between;
        int expectedRestarts;
    };
    const Case cases[] = {
        { "nothing in between", [](auto&) {}, 1 },
        { "a stop of the tap voids it", [](auto& t) { t.controller->reset(); }, 0 },
        { "trust lost before it runs", [](auto& t) { t.trusted = false; }, 0 },
        { "the controller is gone", [](auto& t) { t.controller.reset(); }, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        trusted = true;
        restarts = 0;
        scheduler.entries.clear();
        // Each row needs a new controller, because one row destroys it and another resets it.
        controller = std::make_unique<HotkeyTapSafetyController>(
            [this] { return trusted; }, scheduler.scheduler());
        disable();
        ASSERT_EQ(scheduler.entries.size(), 1u);
        c.between(*this);
        // Changes the situation after scheduling but before the action runs, which is when a
        // pending reinstall can become void.
        scheduler.entries[0].action();
        EXPECT_EQ(restarts, c.expectedRestarts);
    }
}

TEST_F(HotkeyTapSafetyControllerTest, ANewerDisableVoidsTheEarlierReinstall)
{
    disable();
    disable();
    ASSERT_EQ(scheduler.entries.size(), 2u);
    // Running the older action must have no effect, or two disables in a row would restart the tap
    // twice.
    scheduler.entries[0].action();
    EXPECT_EQ(restarts, 0);
    scheduler.entries[1].action();
    EXPECT_EQ(restarts, 1);
}

TEST_F(HotkeyTapSafetyControllerTest, WithoutTrustTheTapIsTornDownAndNotReinstalled)
{
    // Trust is checked at the disable itself as well as when the reinstall runs.
    trusted = false;
    disable();
    EXPECT_EQ(stops, 1);
    EXPECT_TRUE(scheduler.entries.empty());
    // Nor did the untrusted disable use up a step of the back-off.
    trusted = true;
    disable();
    EXPECT_EQ(scheduler.delays(), (std::vector<double> { 0.25 }));
}

} // namespace
} // namespace vantro
