#pragma once

#include <chrono>
#include <functional>

namespace vantro {

// Runs an operation on the main thread after a delay.
class PasteRestoreScheduling {
public:
    virtual ~PasteRestoreScheduling() = default;
    virtual void schedule(std::chrono::duration<double> after, std::function<void()> operation) = 0;
};

} // namespace vantro
