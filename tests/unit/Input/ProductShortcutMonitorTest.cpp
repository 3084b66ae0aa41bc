/*
 * Checks how the shortcut monitor hands a shortcut to the matching registrar, tears down the
 * previous registration and drops activations that arrive late. The fakes write to one shared log,
 * so the tests can compare the order of starts and stops across registrars, and they keep the
 * handlers they were given, so a test can fire an activation at a chosen moment. Starts and stops
 * advance a generation number in the monitor, and handlers of an older generation no longer reach
 * the caller. The last test puts the production Fn registrar over a fake event tap.
 */
#include "Input/ProductShortcutMonitor.h"
#include "Input/FunctionKeyMonitor.h"
#include "Input/HotkeyMonitor.h"
#include "Input/ProductFunctionShortcutRegistrar.h"
#include "Support/FakeCallLog.h"
#include "Platform/Keyboard/FakeHotkeyEventTap.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantro {
namespace {

using test::FakeCallLog;
using Key = ProductShortcut::Key;
using Modifier = ProductShortcut::Modifier;
using Entries = std::vector<std::string>;

// Stores the handler even when result is a failure, and stop leaves the stored handlers alone, so
// a test can still fire one whose registration failed or has ended.
class FakeFunctionRegistrar final : public ProductFunctionShortcutRegistering {
public:
    explicit FakeFunctionRegistrar(std::shared_ptr<FakeCallLog> log)
        : m_log(std::move(log))
    {
    }
    ShortcutRegistrationResult start(std::function<void()> handler) override
    {
        m_log->add("function.start");
        handlers.push_back(std::move(handler));
        return result;
    }
    void stop() override { m_log->add("function.stop"); }

    ShortcutRegistrationResult result = ShortcutRegistrationResult::registered();
    std::vector<std::function<void()>> handlers;

private:
    std::shared_ptr<FakeCallLog> m_log;
};

class FakeStandardRegistrar final : public ProductStandardShortcutRegistering {
public:
    explicit FakeStandardRegistrar(std::shared_ptr<FakeCallLog> log)
        : m_log(std::move(log))
    {
    }
    ShortcutRegistrationResult start(const ProductShortcut& shortcut, std::function<void()> handler) override
    {
        // The display name goes into the entry, so the expected logs tell two standard shortcuts
        // apart, such as Ctrl + Space and Alt + K.
        m_log->add("standard.start " + shortcut.displayName().toStdString());
        handlers.push_back(std::move(handler));
        return result;
    }
    void stop() override { m_log->add("standard.stop"); }

    ShortcutRegistrationResult result = ShortcutRegistrationResult::registered();
    std::vector<std::function<void()>> handlers;

private:
    std::shared_ptr<FakeCallLog> m_log;
};

// Takes no handler and reports no result. No expected log contains rightOption.start, as right
// Option shortcuts are refused without starting this listener.
class FakeRightOptionListener final : public ProductRightOptionShortcutListening {
public:
    explicit FakeRightOptionListener(std::shared_ptr<FakeCallLog> log)
        : m_log(std::move(log))
    {
    }
    void start() override { m_log->add("rightOption.start"); }
    void stop() override { m_log->add("rightOption.stop"); }

private:
    std::shared_ptr<FakeCallLog> m_log;
};

ProductShortcut controlSpace()
{
    // The result of make is dereferenced unchecked, here and in the two helpers below, so the
    // combinations used must be ones it accepts.
    return *ProductShortcut::make(Key::standard(49, QStringLiteral("Space")), { Modifier::control });
}

ProductShortcut optionK()
{
    return *ProductShortcut::make(Key::standard(40, QStringLiteral("K")), { Modifier::option });
}

ProductShortcut rightOption()
{
    return *ProductShortcut::make(Key::rightOption(), {});
}

class ProductShortcutMonitorTest : public ::testing::Test {
protected:
    // Members are initialised in the order they are declared, so the log has to come before the
    // fakes that take it, and the fakes before the monitor.
    std::shared_ptr<FakeCallLog> log = std::make_shared<FakeCallLog>();
    std::shared_ptr<FakeFunctionRegistrar> function = std::make_shared<FakeFunctionRegistrar>(log);
    std::shared_ptr<FakeStandardRegistrar> standard = std::make_shared<FakeStandardRegistrar>(log);
    // Held by pointer so a test can destroy the monitor early while the fixture still owns the
    // registrars and the handlers stored in them.
    std::unique_ptr<ProductShortcutMonitor> monitor = std::make_unique<ProductShortcutMonitor>(
        function, standard, std::make_shared<FakeRightOptionListener>(log));
    int activations = 0;
    ProductShortcutMonitoring::Handler count = [this] { ++activations; };
};

TEST_F(ProductShortcutMonitorTest, RoutesEachKindOfShortcutToItsRegistrar)
{
    struct Case {
        const char* name;
        ProductShortcut shortcut;
        ShortcutRegistrationResult expected;
        Entries calls;
        bool active;
    };
    const Case cases[] = {
        { "Fn", ProductShortcut::defaultFn(), ShortcutRegistrationResult::registered(), { "function.start" },
            true },
        { "Ctrl + Space", controlSpace(), ShortcutRegistrationResult::registered(),
            { "standard.start Ctrl + Space" }, true },
        { "right Option", rightOption(),
            ShortcutRegistrationResult::failed(ShortcutRegistrationFailure::unsupported), {}, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Ends the previous case before the log position is taken, so its stop entry falls outside
        // the window that is compared.
        monitor->stop();
        const auto before = log->size();
        EXPECT_EQ(monitor->start(c.shortcut, count), c.expected);
        // Stopping the previous route is not part of this case.
        Entries calls;
        for (const auto& entry : log->since(before)) {
            if (!entry.ends_with(".stop"))
                calls.push_back(entry);
        }
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(monitor->hasActiveRouteForTesting(), c.active);
    }
}

TEST_F(ProductShortcutMonitorTest, AFailedStartStopsTheRegistrarAndLeavesNothingActive)
{
    struct Case {
        const char* name;
        ProductShortcut shortcut;
        ShortcutRegistrationFailure failure;
        Entries calls;
    };
    const Case cases[] = {
        { "standard conflict", controlSpace(), ShortcutRegistrationFailure::conflict,
            { "standard.start Ctrl + Space", "standard.stop" } },
        { "standard unavailable", controlSpace(), ShortcutRegistrationFailure::unavailable,
            { "standard.start Ctrl + Space", "standard.stop" } },
        { "Fn unavailable", ProductShortcut::defaultFn(), ShortcutRegistrationFailure::unavailable,
            { "function.start", "function.stop" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        monitor->stop();
        standard->result = ShortcutRegistrationResult::failed(c.failure);
        function->result = ShortcutRegistrationResult::failed(c.failure);
        const auto before = log->size();
        EXPECT_EQ(monitor->start(c.shortcut, count), ShortcutRegistrationResult::failed(c.failure));
        // The registrar is stopped even though its start failed, so a partly made registration is
        // not left behind. The comparison is exact, which also shows that the other registrar was
        // not asked.
        EXPECT_EQ(log->since(before), c.calls);
        EXPECT_FALSE(monitor->hasActiveRouteForTesting());

        // Nothing active: a stop touches no registrar, and a late activation is dropped.
        const auto afterStart = log->size();
        monitor->stop();
        EXPECT_EQ(log->size(), afterStart);
        // The fake kept the handler although the start failed. Firing it must not count, so what
        // the registrar receives cannot be the caller's handler itself but something that first
        // checks whether its registration still holds.
        if (c.shortcut.key().kind() == Key::Kind::function)
            function->handlers.back()();
        else
            standard->handlers.back()();
        EXPECT_EQ(activations, 0);
    }
}

TEST_F(ProductShortcutMonitorTest, ANewStartRemovesThePreviousRouteFirst)
{
    ASSERT_TRUE(monitor->start(ProductShortcut::defaultFn(), count).isRegistered());
    ASSERT_TRUE(monitor->start(controlSpace(), count).isRegistered());
    ASSERT_TRUE(monitor->start(optionK(), count).isRegistered());
    // A refused right Option shortcut still removes the registered one.
    EXPECT_EQ(monitor->start(rightOption(), count),
        ShortcutRegistrationResult::failed(ShortcutRegistrationFailure::unsupported));
    // Each stop stands before the next start, so two routes are not registered at once. The last
    // standard.stop comes from the refused right Option start, which adds no other entry.
    EXPECT_EQ(log->entries(),
        (Entries { "function.start", "function.stop", "standard.start Ctrl + Space", "standard.stop",
            "standard.start Alt + K", "standard.stop" }));
    EXPECT_FALSE(monitor->hasActiveRouteForTesting());
}

TEST_F(ProductShortcutMonitorTest, OnlyActivationsOfTheCurrentRegistrationReachTheHandler)
{
    ASSERT_TRUE(monitor->start(ProductShortcut::defaultFn(), count).isRegistered());
    // Copied out of the vector, because the next start appends to it and could invalidate a
    // reference.
    const auto first = function->handlers.back();
    first();
    EXPECT_EQ(activations, 1);

    ASSERT_TRUE(monitor->start(ProductShortcut::defaultFn(), count).isRegistered());
    const auto second = function->handlers.back();
    first(); // registered under an older generation
    EXPECT_EQ(activations, 1);
    second();
    EXPECT_EQ(activations, 2);

    monitor->stop();
    second(); // already queued when the monitor stopped
    EXPECT_EQ(activations, 2);

    ASSERT_TRUE(monitor->start(controlSpace(), count).isRegistered());
    const auto third = standard->handlers.back();
    // Destroys the monitor while the fake still holds the handler. Calling it afterwards must
    // neither reach the destroyed object nor count.
    monitor.reset();
    third(); // the monitor is gone
    EXPECT_EQ(activations, 2);
}

TEST_F(ProductShortcutMonitorTest, GenerationAdvancesOnEveryStopStartAndFailedStart)
{
    // A plain stop adds one. A successful start adds two, which fits the stop it begins with plus
    // the new registration: 1 to 3. A failed start adds three, as the cleanup counts too: 3 to 6,
    // and 6 to 9 for the refused right Option.
    EXPECT_EQ(monitor->generationForTesting(), 0u);
    monitor->stop();
    EXPECT_EQ(monitor->generationForTesting(), 1u);
    EXPECT_TRUE(log->entries().empty()) << "a stop with nothing registered changes only the generation";
    monitor->start(controlSpace(), count);
    EXPECT_EQ(monitor->generationForTesting(), 3u);
    standard->result = ShortcutRegistrationResult::failed(ShortcutRegistrationFailure::conflict);
    monitor->start(controlSpace(), count);
    EXPECT_EQ(monitor->generationForTesting(), 6u);
    monitor->start(rightOption(), count);
    EXPECT_EQ(monitor->generationForTesting(), 9u);
}

// The Fn route through the production registrar: a tap that cannot start gives
// `unavailable`; activations come from the Fn policy.
TEST(FunctionKeyMonitorTest, TheFnRouteFiresOnALoneFnPressAndFailsWithoutAReadableKeyboard)
{
    auto tap = std::make_shared<test::FakeHotkeyEventTap>();
    auto fnMonitor = std::make_shared<HotkeyMonitor>(tap);
    auto log = std::make_shared<FakeCallLog>();
    FunctionKeyMonitor monitor(std::make_shared<ProductShortcutMonitor>(
        std::make_shared<ProductFunctionShortcutRegistrar>(fnMonitor),
        std::make_shared<FakeStandardRegistrar>(log), std::make_shared<FakeRightOptionListener>(log)));
    int activations = 0;

    ASSERT_EQ(monitor.start(ProductShortcut::defaultFn(), [&] { ++activations; }),
        ShortcutRegistrationResult::registered());
    ASSERT_TRUE(tap->handler);
    // The first event is swallowed without activating anything. The activation comes with the
    // second, when the flags are back to 0, the earliest point at which a press is known to have
    // been a lone one.
    EXPECT_EQ(tap->handler(HotkeyInputEvent::flagsChanged(63, 0x800000)), HotkeyDecision::suppress);
    EXPECT_EQ(
        tap->handler(HotkeyInputEvent::flagsChanged(63, 0)), HotkeyDecision::triggerAndSuppress);
    EXPECT_EQ(activations, 1);

    monitor.stop();
    EXPECT_FALSE(tap->handler);

    // The tap's refusal has to come back through the layers as a result value, not as an
    // exception.
    tap->available = false;
    EXPECT_EQ(monitor.start(ProductShortcut::defaultFn(), [&] { ++activations; }),
        ShortcutRegistrationResult::failed(ShortcutRegistrationFailure::unavailable));
}

} // namespace
} // namespace vantro
