#pragma once

#include <chrono>
#include <functional>
#include <sys/types.h>

namespace vantro::test {

// A child process forked from the test process to run one function, for tests that must
// kill a process in the middle of an operation (SIGKILL leaves no chance to clean up, which
// no exception or hook can imitate). The child runs only the given function on a copy of
// the test's memory, then ends with _exit: no destructors, no test framework output. It
// calls ready() once it has reached the point the test waits for.
//
//     ForkedChild writer([&](const std::function<void()>& ready) {
//         ready();
//         for (;;)
//             SecureFile::write(nextVersion(), path);
//     });
//     ASSERT_TRUE(writer.waitUntilReady(5s));
//     writer.kill();
//
// The destructor kills and reaps a child still running.
class ForkedChild {
public:
    using Body = std::function<void(const std::function<void()>& ready)>;

    explicit ForkedChild(const Body& body);
    ForkedChild(const ForkedChild&) = delete;
    ForkedChild& operator=(const ForkedChild&) = delete;
    ~ForkedChild();

    pid_t pid() const { return m_pid; }

    // True once the child has called ready(); false when it ended first or the time passed.
    bool waitUntilReady(std::chrono::milliseconds timeout);

    // Sends SIGKILL and reaps the child; returns its wait status.
    int kill();
    // Reaps the child once it ends by itself; returns its wait status (exit code 0 when the
    // body returned, 1 when it threw).
    int wait();

private:
    pid_t m_pid = -1;
    int m_readyPipe = -1;
    bool m_reaped = false;
};

} // namespace vantro::test
