#pragma once

#include "Support/MainThread.h"

#include <QCoro/QCoroTask>

#include <utility>

namespace vantro {

// Runs `receive(arguments...)`, a call that returns a QCoro::Task<>, on the main thread:
// awaited at once when the caller is already there; otherwise queued to the main thread's
// event loop, and this returns at once while the queued call runs on its own. For a report
// a collaborator may make from any thread.
template <typename Receive, typename... Arguments>
QCoro::Task<> deliverOnMainThread(Receive receive, Arguments... arguments)
{
    if (!isMainThread()) {
        onMainThread([receive, arguments...] { receive(arguments...); });
        co_return;
    }
    co_await receive(std::move(arguments)...);
}

} // namespace vantro
