/*
 * Runs the audio pump and the maximum-duration timer as spawned tasks that report through the
 * callbacks they are given. The timer's task is stored in the session, and the pump's is returned
 * to the caller.
 */
#include "Dictation/DictationRecordingLimits.h"

#include "Support/Attempt.h"
#include "Support/Spawn.h"

namespace vantro::DictationRecordingLimits {

namespace {

QCoro::Task<> runPump(std::shared_ptr<DictationAudioPump> pump,
    std::shared_ptr<DictationStreamingServing> client,
    std::function<QCoro::Task<>(std::exception_ptr)> failed, std::function<void()> budgetReached,
    std::stop_token token)
{
    QCoro::Task<Attempt<DictationAudioPump::Outcome>> pumping
        = attempt(pump->sendAll(std::move(client), std::move(token)));
    const Attempt<DictationAudioPump::Outcome> outcome = co_await std::move(pumping);
    // The callback finishes before the error is rethrown, so the failure is reported first. The
    // rethrow then makes the task itself fail, which whoever awaits it sees.
    if (outcome.failed()) {
        co_await failed(outcome.error());
        outcome.rethrow();
    }
    if (outcome.value() == DictationAudioPump::Outcome::budgetReached)
        budgetReached();
}

QCoro::Task<> runMaximumDurationTimer(std::shared_ptr<DictationClock> clock, Clock::Instant deadline,
    std::function<QCoro::Task<>()> reached, std::stop_token token)
{
    try {
        co_await clock->sleepUntil(deadline, token);
    } catch (...) {
        // A sleep that ends by an exception, whatever the cause, ends the timer without calling
        // `reached`.
        co_return;
    }
    // The sleep may also return normally after a stop was requested.
    if (token.stop_requested())
        co_return;
    co_await reached();
}

} // namespace

Task<> startAudioPump(std::shared_ptr<DictationAudioPump> pump,
    std::shared_ptr<DictationStreamingServing> client,
    std::function<QCoro::Task<>(std::exception_ptr)> failed, std::function<void()> budgetReached)
{
    return spawn([pump = std::move(pump), client = std::move(client), failed = std::move(failed),
                     budgetReached = std::move(budgetReached)](std::stop_token token) {
        return runPump(pump, client, failed, budgetReached, std::move(token));
    });
}

void armMaximumDuration(DictationSession& session, std::shared_ptr<DictationClock> clock,
    std::chrono::nanoseconds maximumDuration, std::function<QCoro::Task<>()> reached)
{
    const Clock::Instant startedAt = session.captureStartedAt.value_or(clock->now());
    // With a start at 10 s and a maximum of 300 s the deadline is 310 s, however late the timer is
    // armed. Once the budget flag is set, a re-arm cannot push the end back out to that time.
    const Clock::Instant deadline = session.audioBudgetReached ? clock->now() : startedAt + maximumDuration;
    session.replaceMaximumDurationTask(
        spawn([clock = std::move(clock), deadline, reached = std::move(reached)](std::stop_token token) {
            return runMaximumDurationTimer(clock, deadline, reached, std::move(token));
        }));
}

} // namespace vantro::DictationRecordingLimits
