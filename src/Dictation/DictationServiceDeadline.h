#pragma once

#include "Dictation/DictationSession.h"
#include "Domain/DictationClock.h"
#include "Support/Clock.h"

#include <memory>
#include <stop_token>

namespace vantro {

// Starts the deadline of `session`'s wait for the streaming service (replacing the one that
// runs): the returned token stops when `deadline` passes on `clock`, or when the session
// goes. Pass the token to awaitServiceAnswer(); cancel the session's serviceDeadlineTask
// once the answer came.
std::stop_token armServiceDeadline(
    DictationSession& session, std::shared_ptr<DictationClock> clock, Clock::Instant deadline);

} // namespace vantro
