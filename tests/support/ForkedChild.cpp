/*
 * Forks a child that runs one function and reports its progress to the parent through a pipe. The
 * child writes a single byte when ready; the parent waits for that byte or for the pipe to close.
 * The child must be reaped exactly once, by wait(), kill() or the destructor, and m_reaped keeps
 * track of that.
 */
#include "ForkedChild.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace vantro::test {

ForkedChild::ForkedChild(const Body& body)
{
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        throw std::runtime_error("ForkedChild: pipe failed");
    m_pid = ::fork();
    if (m_pid < 0) {
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        throw std::runtime_error("ForkedChild: fork failed");
    }
    if (m_pid == 0) {
        ::close(pipeEnds[0]);
        const int readyEnd = pipeEnds[1];
        bool signalled = false;
        const std::function<void()> ready = [&] {
            // At most one byte is ever sent, so a body may call ready() in a loop.
            if (signalled)
                return;
            signalled = true;
            const char byte = 'r';
            while (::write(readyEnd, &byte, 1) < 0 && errno == EINTR) { }
        };
        int status = 0;
        // An exception must not leave this block, or the child would carry on in its copy of the
        // test's code.
        try {
            body(ready);
        } catch (...) {
            status = 1;
        }
        ::_exit(status);
    }
    ::close(pipeEnds[1]);
    // With the parent's write end closed, the child's end is the one whose closing gives end of
    // file.
    m_readyPipe = pipeEnds[0];
}

ForkedChild::~ForkedChild()
{
    if (!m_reaped)
        kill();
    if (m_readyPipe >= 0)
        ::close(m_readyPipe);
}

bool ForkedChild::waitUntilReady(std::chrono::milliseconds timeout)
{
    pollfd descriptor { m_readyPipe, POLLIN, 0 };
    int result = 0;
    do {
        result = ::poll(&descriptor, 1, static_cast<int>(timeout.count()));
    } while (result < 0 && errno == EINTR);
    if (result <= 0)
        return false;
    char byte = 0;
    // A child that ended without calling ready() closes the pipe: read gives 0.
    return ::read(m_readyPipe, &byte, 1) == 1;
}

int ForkedChild::kill()
{
    // Once reaped, the pid may belong to another process, so signalling it again is refused.
    if (m_reaped)
        throw std::logic_error("ForkedChild: the child was already reaped");
    ::kill(m_pid, SIGKILL);
    return wait();
}

int ForkedChild::wait()
{
    if (m_reaped)
        throw std::logic_error("ForkedChild: the child was already reaped");
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0) {
        if (errno != EINTR)
            throw std::runtime_error("ForkedChild: waitpid failed");
    }
    m_reaped = true;
    // This is the raw waitpid status; WIFEXITED, WEXITSTATUS and the like take it apart.
    return status;
}

} // namespace vantro::test
