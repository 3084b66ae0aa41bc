#pragma once

#include "Dictation/DictationSession.h"
#include "Domain/DictationTargetHandling.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace vantro {

// The two orderly ends of a dictation's session (the third, its destruction in the middle
// of anything, is the session's own). Either way the engine takes out what must still be
// told, destroys the session (which stops its timers and its pump) and only then tells the
// collaborators, so an operation resuming meanwhile finds its dictation gone.
namespace DictationSessionEnding {

// What a cancelled session still held.
struct Leftovers {
    std::shared_ptr<DictationAudioCapturing> capture;
    std::shared_ptr<DictationStreamingServing> client;
    std::optional<DictationTarget> target;
};

// Takes the capture, the client and the target out of `session` (null: nothing).
Leftovers takeForCancel(DictationSession* session);
// Cancels the capture, then the client, then discards the target, each awaited in turn.
// Uses nothing but what it is given, so it may go on after the engine was destroyed.
QCoro::Task<> cancel(Leftovers leftovers, std::shared_ptr<DictationTargetHandling> targetHandler);

// Prepares a completed session (null: nothing) for its destruction: its pump has finished
// and its capture and client have ended their work, so they are let go without a call.
// Returns the target, which is to be discarded once the session is gone.
std::optional<DictationTarget> releaseCompleted(DictationSession* session);

} // namespace DictationSessionEnding

} // namespace vantro
