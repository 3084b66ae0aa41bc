#pragma once

#include <functional>

class QObject;

namespace vantro {

// Whether the caller runs on the thread of the application object (the main, GUI thread).
bool isMainThread();

// Runs `function` on the main thread at the next turn of its event loop, as a queued
// invocation; never runs it inside this call, even on the main thread. Safe from any thread
// (an audio thread, a worker) and never blocks. With a `context`, nothing runs when the
// context has been destroyed by then.
void onMainThread(std::function<void()> function);
void onMainThread(const QObject* context, std::function<void()> function);

// Runs what is queued for the main thread, and what that queues in turn, without waiting for
// anything new. Main thread. For the end of the application, once its event loop has ended and
// its objects are gone: work that was still waiting then (a read on a worker, a sleep) was told
// to stop as its owner went, and the resumes that end it are queued here; without this turn
// they are dropped with the application object and the waiting coroutines never free their
// frames.
void runQueuedMainThreadWork();

} // namespace vantro
