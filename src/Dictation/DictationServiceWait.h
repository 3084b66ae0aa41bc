#pragma once

#include "Streaming/RealtimeDictationError.h"
#include "Support/CancellationError.h"
#include "Support/Task.h"

#include <QCoro/QCoroTask>

#include <stop_token>
#include <type_traits>

namespace vantro {

// Waits for `answer`, a call to the streaming service, while `wait` runs (the engine stops it
// at the call's deadline, and when the dictation goes). Returns what the answer returns and
// throws what it throws. An answer that has not come once `wait` stopped counts as the
// service being unavailable (RealtimeDictationError, serviceUnavailable), exactly as a lost
// connection would; one that came in the same turn as the deadline still counts. The call
// itself goes on: the engine's teardown cancels the client.
template <typename T> QCoro::Task<T> awaitServiceAnswer(Task<T> answer, std::stop_token wait)
{
    bool stopped = false;
    try {
        QCoro::Task<T> waiting = answer.result(wait);
        if constexpr (std::is_void_v<T>) {
            co_await std::move(waiting);
            co_return;
        } else {
            co_return co_await std::move(waiting);
        }
    } catch (const CancellationError&) {
        // Either the answer itself was a cancellation, or the wait was stopped.
        if (!wait.stop_requested())
            throw;
        stopped = true;
    }
    Q_ASSERT(stopped);
    if (!answer.isFinished())
        throw RealtimeDictationError(RealtimeDictationError::Code::serviceUnavailable);
    QCoro::Task<T> answered = answer.result();
    if constexpr (std::is_void_v<T>)
        co_await std::move(answered);
    else
        co_return co_await std::move(answered);
}

} // namespace vantro
