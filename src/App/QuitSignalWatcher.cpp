/*
 * Carries SIGTERM and SIGINT out of signal context into the Qt event loop: onSignal writes to the
 * first socket, the notifier on the second wakes readSignal, and that emits quitRequested().
 */
#include "App/QuitSignalWatcher.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vantro {

namespace {

// Global because a signal handler receives no object; -1 means no pair has been made.
std::array<int, 2> signalSockets { -1, -1 };

void onSignal(int)
{
    // The interrupted code may be about to read errno, which write() can change.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalSockets[0], &byte, 1);
    errno = saved;
}

} // namespace

QuitSignalWatcher::QuitSignalWatcher(QObject* parent)
    : QObject(parent)
{
    if (signalSockets[0] >= 0)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalSockets.data()) != 0) {
        signalSockets = { -1, -1 };
        return;
    }
    struct sigaction action { };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (::sigaction(SIGTERM, &action, nullptr) != 0 || ::sigaction(SIGINT, &action, nullptr) != 0)
        return;
    m_notifier = new QSocketNotifier(signalSockets[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignalWatcher::readSignal);
}

QuitSignalWatcher::~QuitSignalWatcher()
{
    if (!m_notifier)
        return;
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
}

void QuitSignalWatcher::readSignal()
{
    std::array<char, 64> buffer {};
    // The sockets do not block, so the loop ends once the pair is empty. Three signals that arrive
    // before it runs give one quitRequested().
    while (::read(signalSockets[1], buffer.data(), buffer.size()) > 0) { }
    Q_EMIT quitRequested();
}

} // namespace vantro
