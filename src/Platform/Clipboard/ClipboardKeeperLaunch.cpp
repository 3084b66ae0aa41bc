/*
 * Starts a helper program with two pipes, one to its standard input for the clipboard's contents
 * and one from its standard output for a single answer byte. The contents are written through a
 * non-blocking descriptor, the pipe is closed to mark the end, and only then is the answer
 * awaited. One deadline, fixed at the start, bounds both the writing and the waiting. Success
 * leaves the helper running; a failure after the spawn kills and reaps it.
 */
#include "Platform/Clipboard/ClipboardKeeperLaunch.h"

#include "Platform/Clipboard/ClipboardKeeperHandOver.h"
#include "Platform/Process/OutlivingSpawnAttributes.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <string_view>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vantro {

namespace {

using Clock = std::chrono::steady_clock;

// Owns one file descriptor and closes it on every return path. Not copyable, since two owners
// would close the same number twice; reset() may be called early and again.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int value)
        : m_value(value)
    {
    }
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_value; }
    void reset()
    {
        if (m_value >= 0)
            ::close(m_value);
        m_value = -1;
    }

private:
    int m_value = -1;
};

// Rounded down and never negative: 0.9 ms left gives 0. This matters because poll() takes a
// negative timeout as waiting forever.
int millisecondsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Writes everything before the deadline; the descriptor is non-blocking.
bool writeAll(int descriptor, std::string_view data, Clock::time_point deadline)
{
    while (!data.empty()) {
        const ssize_t written = ::write(descriptor, data.data(), data.size());
        if (written > 0) {
            data.remove_prefix(static_cast<std::size_t>(written));
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && errno != EAGAIN)
            return false;
        // Reached when the pipe is full. Waits for room only as long as the deadline allows, and
        // gives up if the reading end has been closed.
        pollfd ready { descriptor, POLLOUT, 0 };
        const int left = millisecondsLeft(deadline);
        if (left == 0 || ::poll(&ready, 1, left) <= 0 || (ready.revents & (POLLERR | POLLHUP)))
            return false;
    }
    return true;
}

// Waits for the helper's one-byte answer. With no time left, poll() still looks once without
// waiting, so an answer that is already there counts.
bool readReady(int descriptor, Clock::time_point deadline)
{
    for (;;) {
        pollfd ready { descriptor, POLLIN, 0 };
        const int left = millisecondsLeft(deadline);
        const int polled = ::poll(&ready, 1, left);
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0)
            return false;
        char answer = 0;
        const ssize_t got = ::read(descriptor, &answer, 1);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        // End of file gives 0 here, so a helper that exits without answering fails at once rather
        // than at the deadline.
        return got == 1 && answer == 'K';
    }
}

} // namespace

bool launchClipboardKeeper(
    const QString& program, quint32 owner, const ClipboardContents& contents, std::chrono::milliseconds bound)
{
    if (program.isEmpty() || contents.isEmpty())
        return false;
    const Clock::time_point deadline = Clock::now() + bound;
    int toKeeper[2];
    int fromKeeper[2];
    // Close-on-exec keeps these four descriptors out of the started program; the copies that dup2
    // makes below as its standard input and output stay open.
    if (::pipe2(toKeeper, O_CLOEXEC) != 0)
        return false;
    Descriptor handOverRead(toKeeper[0]);
    Descriptor handOverWrite(toKeeper[1]);
    if (::pipe2(fromKeeper, O_CLOEXEC) != 0)
        return false;
    Descriptor answerRead(fromKeeper[0]);
    Descriptor answerWrite(fromKeeper[1]);

    // A process group of its own, in the application's session.
    const OutlivingSpawnAttributes attributes(true);
    if (!attributes.get())
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, handOverRead.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, answerWrite.get(), STDOUT_FILENO);
    // It outlives the application: holding the application's error output open would keep
    // whoever reads that (a terminal's pipeline, a launcher's log) waiting for its end.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const QByteArray path = QFile::encodeName(program);
    char* const arguments[] = { const_cast<char*>(path.constData()), nullptr };
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, path.constData(), &actions, attributes.get(), arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The helper's ends must be closed here too. While this process held them, it would never see
    // end of file on the answer pipe or a broken pipe on the other, should the helper exit early.
    handOverRead.reset();
    answerWrite.reset();
    if (spawned != 0)
        return false;

    // A keeper that stops reading must not hold the application's end up, nor kill it.
    ::fcntl(handOverWrite.get(), F_SETFL, O_NONBLOCK);
    // Writing to a pipe without a reader raises SIGPIPE, which ends the process by default.
    // Ignored, it makes write() fail with EPIPE, which writeAll() reports as false. The setting is
    // process-wide, so the previous one is put back after the writing.
    const auto previousPipeAction = ::signal(SIGPIPE, SIG_IGN);
    bool written = writeAll(handOverWrite.get(),
        ClipboardKeeperHandOver::head(owner, static_cast<std::uint32_t>(contents.size())), deadline);
    for (const ClipboardTarget& target : contents) {
        if (!written)
            break;
        const QByteArray& type = target.type.isEmpty() ? target.name : target.type;
        // Served as it was read; an element size the bytes do not fit is sent as bytes.
        const quint8 unit = target.format == 16 || target.format == 32 ? target.format / 8 : 1;
        // With format 16, 6 bytes stay 16 and 7 bytes go out as 8. The reader refuses a size that
        // is not a whole number of elements, and with it the whole hand-over.
        const quint8 format = target.bytes.size() % unit == 0 ? quint8(unit * 8) : quint8(8);
        written = writeAll(handOverWrite.get(),
                      ClipboardKeeperHandOver::targetHead(std::string_view(target.name.constData(),
                                                              static_cast<std::size_t>(target.name.size())),
                          std::string_view(type.constData(), static_cast<std::size_t>(type.size())), format,
                          static_cast<std::uint64_t>(target.bytes.size())),
                      deadline)
            && writeAll(handOverWrite.get(),
                std::string_view(target.bytes.constData(), static_cast<std::size_t>(target.bytes.size())),
                deadline);
    }
    // Closing is what marks the end of the stream: ClipboardKeeperHandOver::read() does not return
    // a complete hand-over before it sees that end.
    handOverWrite.reset();
    ::signal(SIGPIPE, previousPipeAction);
    if (written && readReady(answerRead.get(), deadline)) {
        // It runs on by itself; reaped by whoever inherits it once the application is gone.
        return true;
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return false;
}

} // namespace vantro
