/*
 * Turns a point in time into a stop token: a spawned timer sleeps until the deadline, then stops a
 * source that the session shares.
 */
#include "Dictation/DictationServiceDeadline.h"

#include "Support/Spawn.h"

namespace vantro {

namespace {

QCoro::Task<> runServiceDeadline(std::shared_ptr<DictationClock> clock, Clock::Instant deadline,
    std::shared_ptr<std::stop_source> expiry, std::stop_token token)
{
    try {
        co_await clock->sleepUntil(deadline, token);
    } catch (...) {
        co_return;
    }
    // The sleep may end normally just as the timer is cancelled; a cancelled timer must not expire
    // the wait.
    if (!token.stop_requested())
        expiry->request_stop();
}

} // namespace

std::stop_token armServiceDeadline(
    DictationSession& session, std::shared_ptr<DictationClock> clock, Clock::Instant deadline)
{
    // Stopped by the timer when the deadline passes, or by the session when it goes.
    auto expiry = std::make_shared<std::stop_source>();
    session.serviceWait = expiry;
    // Each timer holds its own source, so the replaced one cannot stop the new token.
    session.serviceDeadlineTask.cancel();
    session.serviceDeadlineTask = spawn([clock = std::move(clock), deadline, expiry](std::stop_token token) {
        return runServiceDeadline(clock, deadline, expiry, std::move(token));
    });
    return expiry->get_token();
}

} // namespace vantro
