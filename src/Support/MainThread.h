#pragma once

#include <chrono>
#include <functional>

class QObject;

namespace vantro {

// Whether the caller runs on the thread of the application object (the main, GUI thread).
bool isMainThread();

// Runs `function` on the main thread at the next turn of its event loop, as a queued
// invocation; never runs it inside this call, even on the main thread. Safe from any thread
// (an audio thread, a worker) and never blocks. With a `context`, nothing runs when the
// context has been destroyed by then. Needs a live application object: a post before it
// exists or once its destruction has begun is a fault of whatever posted it (every thread that
// posts is stopped before the application goes), an assertion in debug builds and dropped in
// release builds.
void onMainThread(std::function<void()> function);
void onMainThread(const QObject* context, std::function<void()> function);

// Runs `function` on the main thread and waits for it to end, though never past `deadline`:
// false when the deadline came first (it may still run later, so it must own what it touches).
// On the main thread it runs inside this call. For a thread the main thread never waits for, so
// the two cannot wait for each other.
bool runOnMainThreadWithin(std::function<void()> function, std::chrono::milliseconds timeout);

} // namespace vantro
