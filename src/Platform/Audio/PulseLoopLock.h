#pragma once

#include "Platform/Audio/LibpulseFunctions.h"

namespace vantro {

// Holds a libpulse threaded main loop's lock for a scope. The lock is recursive, so code
// already running on the loop's thread (a callback) may take it again.
class PulseLoopLock {
public:
    explicit PulseLoopLock(pa_threaded_mainloop* loop)
        : m_loop(loop)
    {
        libpulse().pa_threaded_mainloop_lock(m_loop);
    }
    ~PulseLoopLock() { libpulse().pa_threaded_mainloop_unlock(m_loop); }
    PulseLoopLock(const PulseLoopLock&) = delete;
    PulseLoopLock& operator=(const PulseLoopLock&) = delete;

private:
    pa_threaded_mainloop* m_loop;
};

} // namespace vantro
