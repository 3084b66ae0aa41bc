/*
 * Checks attempt(), which awaits a task and returns an Attempt holding its value or its exception
 * instead of throwing. An optional predicate tells whether the result is still wanted; if not, the
 * outcome counts as stale and cancelled, whatever the task produced. The parameterised test holds
 * a task at a gate, may make it outdated, then opens the gate and compares the outcome with a
 * table. The remaining tests cover exception identity and void tasks.
 */
#include "Support/Attempt.h"
#include "Support/CancellationError.h"

#include "support/EventLoop.h"
#include "support/Gate.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace vantro {
namespace {

using test::Gate;
using test::runUntilFinished;

class DomainError : public std::runtime_error {
public:
    DomainError()
        : std::runtime_error("rejected")
    {
    }
};

enum class Ending { value, domainError, cancellation };

// Waits at the gate, so the outcome arrives after an event-loop turn, then ends as asked.
QCoro::Task<int> work(Gate& gate, Ending ending)
{
    // The gate is held by reference, so it must outlive the task.
    co_await gate.wait();
    switch (ending) {
    case Ending::value:
        co_return 42;
    case Ending::domainError:
        throw DomainError();
    case Ending::cancellation:
        throw CancellationError();
    }
    co_return 0;
}

// One row of the table: the first three fields set up the run, the last four are the expected
// answers.
struct Case {
    std::string name;
    Ending ending;
    bool currentAfterwards; // whether the work it belongs to is still the same when it ends
    bool failed;
    bool stale;
    bool cancelled;
    bool domainError;
};

class AttemptTest : public ::testing::TestWithParam<Case> { };

TEST_P(AttemptTest, KeepsWhatTheTaskEndedWithAndTheCurrencyOfItsResult)
{
    const Case& given = GetParam();
    Gate gate;
    int generation = 1;
    const int started = generation;
    QCoro::Task<int> task = work(gate, given.ending);
    // The predicate reads `generation` by reference, so a change made after this call still
    // counts. In a stale row it goes from 1 to 2 while `started` stays 1, and the predicate
    // returns false.
    QCoro::Task<Attempt<int>> attempting = attempt(std::move(task), [&] { return generation == started; });
    if (!given.currentAfterwards)
        ++generation; // the work moved on while the task was out
    // Opened only after the generation may have changed, so the task cannot end while it is still
    // current in a stale row.
    gate.open();
    Attempt<int> outcome = runUntilFinished(std::move(attempting));

    EXPECT_EQ(outcome.failed(), given.failed);
    EXPECT_EQ(outcome.stale(), given.stale);
    EXPECT_EQ(outcome.cancelled(), given.cancelled);
    EXPECT_EQ(outcome.error<DomainError>() != nullptr, given.domainError);
    EXPECT_EQ(outcome.error() != nullptr, given.failed);
    if (!given.failed) {
        EXPECT_EQ(outcome.value(), 42);
        EXPECT_NO_THROW(outcome.rethrow());
    } else if (given.cancelled) {
        // Stale rows come here as well: even a task that returned 42 has its value withheld behind
        // a CancellationError.
        EXPECT_THROW(outcome.value(), CancellationError);
        EXPECT_THROW(outcome.rethrow(), CancellationError);
    } else {
        EXPECT_THROW(outcome.value(), DomainError);
        EXPECT_THROW(outcome.rethrow(), DomainError);
    }
}

// In the last row the task throws DomainError, yet `domainError` is false because staleness
// replaces the original error.
INSTANTIATE_TEST_SUITE_P(Endings, AttemptTest,
    ::testing::Values( //
        Case { "Value", Ending::value, true, false, false, false, false },
        Case { "DomainError", Ending::domainError, true, true, false, false, true },
        Case { "Cancellation", Ending::cancellation, true, true, false, true, false },
        Case { "StaleValue", Ending::value, false, true, true, true, false },
        Case { "StaleDomainError", Ending::domainError, false, true, true, true, false }),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(AttemptErrorTest, PassesTheSameExceptionObjectOnUnchanged)
{
    Gate gate;
    // Opening the gate before anyone waits means wait() must not block afterwards.
    gate.open();
    QCoro::Task<int> task = work(gate, Ending::cancellation);
    const Attempt<int> outcome = runUntilFinished(attempt(std::move(task)));
    const CancellationError* kept = outcome.error<CancellationError>();
    ASSERT_NE(kept, nullptr);
    try {
        outcome.rethrow();
        ADD_FAILURE() << "rethrow() did not throw";
    } catch (const CancellationError& rethrown) {
        // Comparing addresses proves that the stored exception itself is rethrown; a copy would
        // have another address.
        EXPECT_EQ(&rethrown, kept);
    }
}

TEST(AttemptErrorTest, AVoidTaskSucceedsOrFails)
{
    const auto voidWork = [](bool fail) -> QCoro::Task<> {
        if (fail)
            throw DomainError();
        // This makes the lambda a coroutine, so DomainError is kept in the task and surfaces when
        // attempt() awaits it, not at the call to voidWork().
        co_return;
    };
    EXPECT_FALSE(runUntilFinished(attempt(voidWork(false))).failed());
    const Attempt<void> failing = runUntilFinished(attempt(voidWork(true)));
    EXPECT_NE(failing.error<DomainError>(), nullptr);
    EXPECT_EQ(failing.error<CancellationError>(), nullptr);
    // A null exception pointer is valid input and yields a null result.
    EXPECT_EQ(exceptionAs<DomainError>(nullptr), nullptr);
}

} // namespace
} // namespace vantro
