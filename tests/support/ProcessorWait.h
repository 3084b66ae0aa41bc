#pragma once

#include <QtGlobal>

namespace vantro::test {

// The calling thread's id, as /proc/self/task names it.
qint64 currentThreadId();

// How long the thread `threadId` of this process has waited for a processor while ready to
// run, in milliseconds: time the machine's load took from it, not anything it did or waited
// for. 0 where the kernel does not say.
qint64 processorWaitOf(qint64 threadId);

} // namespace vantro::test
