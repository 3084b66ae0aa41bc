#pragma once

#include <memory>

namespace vantro {

class Worker;

// The thread on which the application's keyboard questions to the X server wait (the paste
// keys' verdict, the state of the shortcut's keys): one per process, so a paste adds no
// thread of its own. Its thread starts with the first job. Main thread.
std::shared_ptr<Worker> x11KeyboardWorker();

} // namespace vantro
